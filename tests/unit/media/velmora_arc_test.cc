// Runs the velmora-arc tool as game authors do and checks what it writes
// against the engine's own archive code.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "media/archive_builder.h"
#include "media/archive_table.h"
#include "platform/platform.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/media/archive_fixture.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;
  std::string out, err;
};

// The tool with arguments (already shell-quoted where needed), from the
// current directory.
RunResult Tool(const std::string& args) {
  RunResult r;
  std::string cmd = std::string("'") + VELMORA_BINARY_DIR "/velmora-arc' " + args + " >tool.out 2>tool.err";
  int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  auto slurp = [](const char* name) {
    std::string s;
    if (std::FILE* f = std::fopen(name, "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
      std::fclose(f);
    }
    return s;
  };
  r.out = slurp("tool.out");
  r.err = slurp("tool.err");
  fs::remove("tool.out");
  fs::remove("tool.err");
  return r;
}

int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

class VelmoraArcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(VELMORA_BINARY_DIR "/velmora-arc")) << "build the velmora-arc target first";
  }
  CTempDir dir{true};
};

TEST_F(VelmoraArcTest, PackListVerifyExtractAndCatRoundTrip) {
  std::mt19937 rng(3);
  std::string noise(10000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  std::string script;
  for (int i = 0; i < 200; ++i) script += "/MES " + std::to_string(i) + " \"\x82\xA0\x82\xA2\"\r\n";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"init_system.scx", script}, {"noise.bin", noise}, {"empty.txt", ""}, {"日本.txt", "nihon"}};
  for (const auto& [name, bytes] : files) dir.Write("game/scx/" + name, bytes);
  dir.Write("game/scx/sub/skip.txt", "subdirectories are not packed");

  RunResult pack = Tool("pack game/scx");
  ASSERT_EQ(pack.status, 0) << pack.err;
  ASSERT_TRUE(fs::exists("game/scx.arc"));

  // Exactly what the ARCHIVE command writes from inside the game directory.
  fs::current_path("game");
  CArchiveBuilder builder;
  ASSERT_TRUE(builder.BuildArchive("scx", "engine.arc").written);
  fs::current_path("..");
  EXPECT_EQ(dir.Read("game/scx.arc"), dir.Read("game/engine.arc"));

  RunResult list = Tool("list game/scx.arc");
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(Lines(list.out), 1 + 4);
  EXPECT_NE(list.out.find("scx\\日本.txt"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("scx\\init_system.scx"), std::string::npos);
  EXPECT_EQ(list.out.find("skip.txt"), std::string::npos);

  RunResult verify = Tool("verify game/scx.arc");
  EXPECT_EQ(verify.status, 0) << verify.err;

  RunResult extract = Tool("extract game/scx.arc -C out");
  ASSERT_EQ(extract.status, 0) << extract.err;
  CArchiveTable table;
  ASSERT_TRUE(table.AddArchive("game\\scx.arc"));
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(dir.Read("out/scx/" + name), bytes) << name;
    RunResult cat = Tool("cat game/scx.arc 'scx\\" + name + "'");
    EXPECT_EQ(cat.status, 0) << cat.err;
    EXPECT_EQ(cat.out, bytes) << name;
    uint32_t n = 0;
    auto b = table.LoadFile(platform::Utf8ToShiftJis("scx\\" + name).c_str(), &n);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.get()), n), bytes) << name;
  }

  RunResult output = Tool("pack game/scx -o other.arc");
  EXPECT_EQ(output.status, 0) << output.err;
  EXPECT_EQ(dir.Read("other.arc"), dir.Read("game/scx.arc"));
}

TEST_F(VelmoraArcTest, ExtractRefusesNamesThatLeaveTheDirectory) {
  const char* bad[] = {"..\\x", "/abs", "\\abs", "C:\\x", "scx\\..\\..\\x", "..", ""};
  std::vector<FixtureMember> members;
  for (const char* n : bad) members.push_back({n, "escaped"});
  members.push_back({"ok\\f.txt", "kept"});
  dir.Write("evil.arc", MakeArchive(members));
  fs::create_directory("out");

  RunResult r = Tool("extract evil.arc -C out");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.err), 7) << r.err;
  EXPECT_NE(r.err.find("evil.arc: ..\\x: refused"), std::string::npos) << r.err;
  EXPECT_EQ(dir.Read("out/ok/f.txt"), "kept");
  EXPECT_FALSE(fs::exists("x"));
  EXPECT_FALSE(fs::exists("/abs"));
  // Only the good member was written.
  int written = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    if (e.is_regular_file()) ++written;
  EXPECT_EQ(written, 2);  // evil.arc and out/ok/f.txt

  // A link planted in the output directory does not carry writes out.
  fs::create_directory("elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", "out/ok2");
  dir.Write("link.arc", MakeArchive({{"ok2\\f.txt", "through a link"}}));
  r = Tool("extract link.arc -C out");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists("elsewhere/f.txt"));
}

TEST_F(VelmoraArcTest, VerifyAndErrorsNameTheFileAndTheFault) {
  dir.Write("d/a.txt", std::string(5000, 'a') + "tail");
  dir.Write("d/b.txt", "second member");
  ASSERT_EQ(Tool("pack d").status, 0);
  std::string whole = dir.Read("d.arc");

  dir.Write("cut.arc", whole.substr(0, whole.size() - 5));
  RunResult r = Tool("verify cut.arc");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "velmora-arc: cut.arc: d\\b.txt: member data lies outside the file\n");

  FixtureMember cut = PackedMember("d\\a.txt", std::string(5000, 'a') + "tail");
  cut.data.resize(cut.data.size() - 1);
  dir.Write("short.arc", MakeArchive({cut}));
  r = Tool("verify short.arc");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("short.arc: d\\a.txt: member is truncated (decodes to"), std::string::npos) << r.err;

  struct Case {
    std::string args;
    std::string err;
  } cases[] = {
      {"list missing.arc", "velmora-arc: missing.arc: cannot open file\n"},
      {"list d/a.txt", "velmora-arc: d/a.txt: not an ARCX archive\n"},
      {"cat d.arc 'd\\none'", "velmora-arc: d.arc: d\\none: no such member\n"},
      {"pack nothere", "velmora-arc: nothere: not a directory\n"},
  };
  for (const auto& c : cases) {
    RunResult e = Tool(c.args);
    EXPECT_EQ(e.status, 1) << c.args;
    EXPECT_EQ(e.err, c.err) << c.args;
  }
  EXPECT_EQ(Tool("frobnicate").status, 1);
}

}  // namespace
