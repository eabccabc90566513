// The file layer once confined: reads beneath the game directory or the
// write place, writes beneath the write place, nothing else; and only
// regular files opened for reading, confined or not. Every case runs with
// the kernel resolving beneath the root and with the portable walk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The file layer takes names in Shift-JIS, while the paths of the temporary tree are UTF-8.
std::string Sjis(const std::string& utf8) { return platform::Utf8ToShiftJis(utf8); }

// What a read of the name gives: its bytes, or "<none>".
std::string ReadAll(const std::string& sjisName) {
  const platform::FileHandle f = platform::OpenFile(sjisName.c_str(), platform::FileAccess::Read);
  if (f == platform::kInvalidFile) return "<none>";
  std::string bytes(256, '\0');
  const int64_t n = platform::ReadFile(f, bytes.data(), bytes.size());
  platform::CloseFile(f);
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

//   root/game/   the game directory, the current one
//   root/save/   the write place
//   root/outside/secret.txt, victim.txt
class FilesConfined : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    root_.Write("game/Scx/Init.scx", "script");
    root_.Write("game/bg/a.bmp", "picture");
    root_.Write("save/sys.dat", "system");
    root_.Write("save/sub/keep", "");
    root_.Write("outside/secret.txt", "secret");
    root_.Write("outside/victim.txt", "victim");
    // A relative link target counts from the directory holding the link, so this one stays inside
    // the game directory while "../outside/secret.txt" climbs out of it.
    fs::create_symlink("bg/a.bmp", Game() / "inlink");
    fs::create_symlink("../outside/secret.txt", Game() / "outlink");
    fs::create_symlink(Outside() / "secret.txt", Game() / "abslink");
    fs::create_symlink("../outside", Game() / "outdir");
    ASSERT_EQ(::mkfifo((Game() / "pipe").c_str(), 0644), 0);
    fs::create_symlink("../outside/victim.txt", Save() / "savelink");
    fs::create_symlink("sys.dat", Save() / "inner");
    // The first step of this link stays inside the write place and the second leaves it, so
    // checking one step would not be enough.
    fs::create_symlink("savelink", Save() / "hop");
    // Relative names in the cases count from the current directory, which therefore has to be the
    // game directory.
    fs::current_path(Game());
    Confine(Save());
  }
  // The confinement holds for the whole process, so it is lifted here for the tests that follow.
  // Leaving the game directory comes next, before the tree goes away.
  void TearDown() override {
    EXPECT_TRUE(platform::ConfineFiles({}));
    fs::current_path(root_.path());
  }

  // May be called again within a test: the new pair of places then replaces the old one. A failed
  // ASSERT leaves this helper, not the test that called it.
  void Confine(const fs::path& writeDir) {
    std::string error;
    ASSERT_TRUE(platform::ConfineFiles({Game().string(), writeDir.string(), GetParam()}, &error)) << error;
  }
  fs::path Game() const { return root_.path() / "game"; }
  fs::path Save() const { return root_.path() / "save"; }
  fs::path Outside() const { return root_.path() / "outside"; }
  // The directory part is converted and the name is appended as given, so a name may hold "..\\"
  // to try to climb out.
  std::string InSave(const std::string& name) const { return Sjis(Save().string()) + "\\" + name; }
  std::string InGame(const std::string& name) const { return Sjis(Game().string()) + "\\" + name; }
  // Gives the names and contents in one string, so a changed, added or removed file shows up in a
  // single comparison. The names are sorted because directory_iterator promises no order.
  std::string Outsides() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Outside())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string& n : names) all += n + "=" + root_.Read("outside/" + n) + ";";
    return all;
  }

  CTempDir root_{true};
};

// A name may use ".." as long as it ends up inside: "bg\\..\\Scx\\Init.scx" goes down and back up,
// while "bg\\..\\..\\outside\\secret.txt" climbs one level above the game directory and is
// refused.
TEST_P(FilesConfined, ReadsOnlyBeneathTheGameDirectoryOrTheWritePlace) {
  struct Case {
    std::string name;
    std::string bytes;  // "<none>": refused or missing
  } cases[] = {
      {"Scx\\Init.scx", "script"},
      {"scx\\INIT.SCX", "script"},  // case matched beneath the root
      {"bg\\..\\Scx\\Init.scx", "script"},
      {"inlink", "picture"},
      {InGame("bg\\a.bmp"), "picture"},
      {InSave("sys.dat"), "system"},
      {InSave("inner"), "system"},
      {"..\\outside\\secret.txt", "<none>"},
      {"bg\\..\\..\\outside\\secret.txt", "<none>"},
      {InSave("..\\outside\\secret.txt"), "<none>"},
      {Sjis((Outside() / "secret.txt").string()), "<none>"},
      {"\\etc\\passwd", "<none>"},
      {"C:\\secret.txt", "<none>"},
      {"c:secret.txt", "<none>"},
      {"outlink", "<none>"},
      {"abslink", "<none>"},
      {"outdir\\secret.txt", "<none>"},
      {InSave("savelink"), "<none>"},
      {"pipe", "<none>"},  // a FIFO is never opened, so this cannot block
      {"bg", "<none>"},
      {"missing.txt", "<none>"},
  };
  for (const Case& c : cases) {
    // A successful read must print nothing. For the other names the output is captured but not
    // judged.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadAll(c.name), c.bytes) << c.name;
    // Opening for attributes must give the same answer as reading, or it would tell of files that
    // may not be read. For refused names CloseFile is handed kInvalidFile.
    const platform::FileHandle a = platform::OpenFile(c.name.c_str(), platform::FileAccess::Attributes);
    EXPECT_EQ(a != platform::kInvalidFile, c.bytes != "<none>") << c.name;
    platform::CloseFile(a);
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.bytes != "<none>") {
      EXPECT_EQ(err, "") << c.name;
    }
  }
}

TEST_P(FilesConfined, WritesOnlyBeneathTheWritePlace) {
  const std::string game = Sjis(Game().string());
  struct Case {
    std::string name;
    bool written;
  } cases[] = {
      {InSave("new.dat"), true},
      {InSave("sub\\..\\new2.dat"), true},
      {InSave("SYS.DAT"), true},  // the existing file, matched without case
      {InSave("..\\outside\\made.dat"), false},
      {InSave("..\\game\\made.dat"), false},
      {"made.dat", false},  // the game directory, when it is not the write place
      {InGame("made.dat"), false},
      {"C:\\made.dat", false},
      {"\\tmp\\made.dat", false},
      {InSave("savelink"), false},
      {InSave("hop"), false},  // a link to a link that leads out
  };
  for (const Case& c : cases) {
    // Both ways of writing are tried on each name and must agree. An allowed file first becomes
    // "new" and then "again", which is the content expected after the loop.
    EXPECT_EQ(platform::ReplaceFileAtomically(c.name.c_str(), "new", 3), c.written) << c.name;
    const platform::FileHandle w = platform::OpenFile(c.name.c_str(), platform::FileAccess::Write);
    EXPECT_EQ(w != platform::kInvalidFile, c.written) << c.name;
    if (w != platform::kInvalidFile) {
      EXPECT_EQ(platform::WriteFile(w, "again", 5), 5);
    }
    platform::CloseFile(w);
  }
  // The write to "SYS.DAT" ended up in the existing sys.dat.
  EXPECT_EQ(root_.Read("save/sys.dat"), "again");
  EXPECT_EQ(root_.Read("save/new.dat"), "again");
  EXPECT_EQ(Outsides(), "secret.txt=secret;victim.txt=victim;");
  EXPECT_FALSE(fs::exists(Game() / "made.dat"));
  EXPECT_FALSE(fs::exists(root_.path() / "made.dat"));
  // The refused link is neither followed nor replaced by a regular file.
  EXPECT_TRUE(fs::is_symlink(Save() / "savelink"));

  // A link that stays inside is followed, and stays a link.
  EXPECT_TRUE(platform::ReplaceFileAtomically(InSave("inner").c_str(), "linked", 6));
  // Renaming a new file onto the link's own name would have turned the link into a regular file;
  // the new content has to go to sys.dat, its target.
  EXPECT_TRUE(fs::is_symlink(Save() / "inner"));
  EXPECT_EQ(root_.Read("save/sys.dat"), "linked");

  // Removing, making directories and probing follow the same rule.
  EXPECT_FALSE(platform::RemoveFile("bg\\a.bmp"));
  EXPECT_TRUE(fs::exists(Game() / "bg/a.bmp"));
  EXPECT_FALSE(platform::RemoveFile(InSave("..\\outside\\secret.txt").c_str()));
  EXPECT_TRUE(platform::RemoveFile(InSave("new.dat").c_str()));
  EXPECT_TRUE(platform::MakeDirectory(InSave("shots").c_str()));
  EXPECT_TRUE(fs::is_directory(Save() / "shots"));
  EXPECT_FALSE(platform::MakeDirectory(InSave("..\\made").c_str()));
  EXPECT_FALSE(platform::MakeDirectory("made"));
  EXPECT_FALSE(fs::exists(root_.path() / "made"));
  EXPECT_FALSE(fs::exists(Game() / "made"));
  // The write place and the directories above it exist: nothing to make.
  EXPECT_TRUE(platform::MakeDirectory(Sjis(Save().string()).c_str()));
  EXPECT_TRUE(platform::MakeDirectory("/"));
  EXPECT_TRUE(platform::CanCreateFilesIn(Sjis(Save().string()).c_str()));
  // The current directory is the game directory, which is not the write place here.
  EXPECT_FALSE(platform::CanCreateFilesIn("."));
  EXPECT_EQ(Outsides(), "secret.txt=secret;victim.txt=victim;");
}

TEST_P(FilesConfined, TheGameDirectoryAsWritePlaceTakesRelativeNames) {
  Confine(Game());
  // The existing directory is matched without case, giving Scx, while the new file keeps the
  // spelling it was given.
  EXPECT_TRUE(platform::ReplaceFileAtomically("SCX\\new.scx", "x", 1));
  EXPECT_EQ(root_.Read("game/Scx/new.scx"), "x");
  EXPECT_TRUE(platform::MakeDirectory("."));
  EXPECT_TRUE(platform::CanCreateFilesIn("."));
  EXPECT_FALSE(platform::ReplaceFileAtomically("outlink", "x", 1));
  // The earlier write place is no longer one: a second confinement does not add to the first.
  EXPECT_FALSE(platform::ReplaceFileAtomically(InSave("sys.dat").c_str(), "x", 1));
  EXPECT_EQ(root_.Read("save/sys.dat"), "system");
  EXPECT_EQ(Outsides(), "secret.txt=secret;victim.txt=victim;");
  EXPECT_EQ(platform::ResolvePath("scx\\init.scx"), "Scx/Init.scx");
  // A refused name resolves to an empty string, not to a path the caller might go on to open.
  EXPECT_EQ(platform::ResolvePath("..\\outside\\secret.txt"), "");
}

TEST_P(FilesConfined, ListingTellsRegularFilesFromWhatMayNotBeOpened) {
  for (bool confined : {true, false}) {
    if (!confined) {
      // Empty directories lift the confinement, so the second round lists the same folder
      // unconfined.
      ASSERT_TRUE(platform::ConfineFiles({"", "", GetParam()}));
    }
    std::vector<platform::DirectoryItem> items;
    ASSERT_TRUE(platform::ListDirectory("", &items)) << confined;
    std::string kinds;
    for (const auto& item : items)
      kinds += item.name + (item.isDirectory ? "/" : item.isRegular ? "" : "?") + " ";
    // A slash marks a directory and a question mark what is neither directory nor regular file.
    // Links that lead out get the question mark in both rounds, while inlink counts as the file it
    // points to. The order ignores case, which puts Scx after pipe.
    EXPECT_EQ(kinds, "abslink? bg/ inlink outdir? outlink? pipe? Scx/ ") << confined;
  }
  // The loop ended unconfined, so the confinement must be back before refusals can be expected.
  Confine(Save());
  std::vector<platform::DirectoryItem> items;
  EXPECT_FALSE(platform::ListDirectory("..\\outside", &items));
  EXPECT_FALSE(platform::ListDirectory("outdir", &items));
  EXPECT_TRUE(platform::ListDirectory(Sjis(Save().string()).c_str(), &items));
}

TEST_P(FilesConfined, ARefusalIsOneLineNamingTheFile) {
  // A name of its own, so that no earlier case has reported it already.
  const std::string name = "..\\outside\\once-" + std::to_string(GetParam()) + ".txt";
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadAll(name), "<none>");
  const std::string err = testing::internal::GetCapturedStderr();
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // message begins with the given text.
  EXPECT_EQ(err.rfind("velmora: refused to read \"" + name + "\": ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // Control bytes from a game's name never reach the terminal raw.
  testing::internal::CaptureStderr();
  // The leading backslash makes the name absolute and so refused. The parameter at the end gives
  // each run a new name, since a name already reported stays silent.
  EXPECT_EQ(ReadAll("\\\x1B]0;title\x07" + std::to_string(GetParam())), "<none>");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("\\x1B]0;title\\x07"), std::string::npos);
}

// The parameter is passed to ConfineFiles as its third field and picks the resolver: true runs as
// Kernel, false as Walk.
INSTANTIATE_TEST_SUITE_P(Resolvers, FilesConfined, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Kernel" : "Walk"; });

TEST(Files, AFifoIsNeverOpenedEvenUnconfined) {
  CTempDir dir(true);
  ASSERT_EQ(::mkfifo((dir.path() / "Voice.ogg").c_str(), 0644), 0);
  // The name differs from Voice.ogg only in case, which the lookup ignores, so the refusal is due
  // to the kind of file and not to a missing one.
  EXPECT_EQ(platform::OpenFile("voice.ogg", platform::FileAccess::Read), platform::kInvalidFile);
  EXPECT_EQ(platform::OpenFile("voice.ogg", platform::FileAccess::Attributes), platform::kInvalidFile);
}

}  // namespace
