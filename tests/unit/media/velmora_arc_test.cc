// Runs the velmora-arc tool as game authors do and checks what it writes
// against the engine's own archive code.
#include <gtest/gtest.h>
#include <sys/stat.h>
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
  // Runs through the shell, so quotes and $(...) in args work. Output goes to files in the current
  // directory, which has to be the test's temporary one.
  std::string cmd = std::string("'") + VELMORA_BINARY_DIR "/velmora-arc' " + args + " >tool.out 2>tool.err";
  int raw = std::system(cmd.c_str());
  // The status is -1 when the tool did not exit normally, for example after a signal, so a crash
  // cannot pass for exit code 1.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // Reads raw bytes, including zero bytes, since the output of cat is compared with binary
  // members. A file that cannot be opened reads as empty.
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
  // The output files must be gone before returning, as a later test counts the regular files in
  // the directory.
  fs::remove("tool.out");
  fs::remove("tool.err");
  return r;
}

int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

int Count(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// True when the text holds no byte a terminal would take as a command.
bool NoControlBytes(const std::string& s) {
  // The cast matters: where char is signed, UTF-8 bytes above 0x7F would be negative and count as
  // below 0x20. Newline is allowed because it ends the tool's lines.
  return std::none_of(s.begin(), s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\n') || u == 0x7F;
  });
}

int RegularFilesUnder(const fs::path& root) {
  int n = 0;
  // A directory that was not created counts as no files; iterating it would throw.
  if (fs::exists(root))
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) ++n;
  return n;
}

class VelmoraArcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(VELMORA_BINARY_DIR "/velmora-arc")) << "build the velmora-arc target first";
  }
  CTempDir dir{true};
};

TEST_F(VelmoraArcTest, PackListVerifyExtractAndCatRoundTrip) {
  // A fixed seed gives the same bytes in each run. Random bytes hardly compress while the repeated
  // script does, and the empty file and the Japanese name cover two more edges.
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
  // Members are read back in three ways: extracted, printed by cat, and loaded by the engine's
  // table. A fault in packing can so be told from one in a single reader.
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(dir.Read("out/scx/" + name), bytes) << name;
    RunResult cat = Tool("cat game/scx.arc 'scx\\" + name + "'");
    EXPECT_EQ(cat.status, 0) << cat.err;
    EXPECT_EQ(cat.out, bytes) << name;
    uint32_t n = 0;
    // The archive holds Shift-JIS names, so the engine needs the converted name, while the tool
    // takes and prints UTF-8.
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
  // The good member comes last, so a tool that gave up at the first refusal would fail this test.
  members.push_back({"ok\\f.txt", "kept"});
  dir.Write("evil.arc", MakeArchive(members));
  fs::create_directory("out");

  RunResult r = Tool("extract evil.arc -C out");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.err), 7) << r.err;
  EXPECT_NE(r.err.find("evil.arc: ..\\x: refused"), std::string::npos) << r.err;
  EXPECT_EQ(dir.Read("out/ok/f.txt"), "kept");
  // From out, both ..\x and scx\..\..\x would land here, next to the out directory.
  EXPECT_FALSE(fs::exists("x"));
  EXPECT_FALSE(fs::exists("/abs"));
  // Only the good member was written.
  int written = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    if (e.is_regular_file()) ++written;
  EXPECT_EQ(written, 2);  // evil.arc and out/ok/f.txt

  // A link planted in the output directory does not carry writes out.
  fs::create_directory("elsewhere");
  // The member name itself looks harmless: ok2\f.txt leaves the directory through the link on disk
  // alone, so checking the name is not enough.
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

  // The last five bytes belong to b.txt, whose data ends the file. a.txt stays whole, so exactly
  // one error line is expected.
  dir.Write("cut.arc", whole.substr(0, whole.size() - 5));
  RunResult r = Tool("verify cut.arc");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "velmora-arc: cut.arc: d\\b.txt: member data lies outside the file\n");

  FixtureMember cut = PackedMember("d\\a.txt", std::string(5000, 'a') + "tail");
  // One byte less in the packed data, then archived again: unlike in cut.arc, the data lies inside
  // the file but decodes to fewer than the 5004 bytes promised.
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
    // The whole error text is compared, so a second line or a missing newline fails as well.
    EXPECT_EQ(e.err, c.err) << c.args;
  }
  EXPECT_EQ(Tool("frobnicate").status, 1);
}

TEST_F(VelmoraArcTest, ExtractStopsBeyondTheOutputLimit) {
  // 70 entries sharing one stream of 1 MiB of zeros: 70 MiB from about
  // 125 KB, past the default of 64 MiB.
  dir.Write("big.arc", MakeArchive(SharingMembers(PackedMember("z\\big", std::string(1 << 20, '\0')), 70)));
  // Ten entries of 64 KiB sharing one stream: 640 KiB, under the default.
  dir.Write("small.arc", MakeArchive(SharingMembers(PackedMember("s\\m", std::string(64 << 10, 'x')), 10)));

  // 70 times 1048576 is 73400320, so a limit one less must refuse. K means 1024: 640K is 655360,
  // exactly what ten members of 65536 bytes need, and reaching the limit is allowed.
  struct Case {
    std::string args;
    int status;
    std::string err;  // expected part of the one error line
    int written;
  } cases[] = {
      {"extract big.arc -C out", 1,
       "big.arc: members unpack to 73400320 bytes, more than the limit of 67108864 bytes (--max-size raises it); "
       "nothing extracted",
       0},
      {"extract big.arc -C out --max-size 73400319", 1, "more than the limit of 73400319", 0},
      {"extract small.arc -C out --max-size 100K", 1, "members unpack to 655360 bytes", 0},
      {"extract small.arc -C out --max-size 640K", 0, "", 10},  // exactly the limit
      {"extract small.arc -C out", 0, "", 10},
      {"extract small.arc -C out --max-size lots", 1, "velmora-arc: ", 0},
  };
  for (const auto& c : cases) {
    // Clears the files of the case before, which would otherwise be counted.
    fs::remove_all("out");
    RunResult r = Tool(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    // A refused run must write nothing, so the sum has to be checked before the first member goes
    // out.
    EXPECT_EQ(RegularFilesUnder("out"), c.written) << c.args;
    if (c.status != 0) {
      EXPECT_EQ(Lines(r.err), 1) << c.args << "\n" << r.err;
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
    } else {
      EXPECT_EQ(r.err, "") << c.args;
      EXPECT_TRUE(dir.Read("out/s/m9") == std::string(64 << 10, 'x')) << c.args;
    }
  }
}

TEST_F(VelmoraArcTest, VerifyReportsMembersWhoseDataOverlap) {
  // Member data starts here, after a header and four entries. The four-byte members a, b and c
  // then lie at base, base + 4 and base + 8. A case needs exactly four members for this to hold.
  const uint32_t base = kArchiveHeaderSize + kArchiveEntrySize * 4;
  auto into = [](std::string name, uint32_t offset, uint32_t size) {
    FixtureMember m(std::move(name), "");
    m.dataOffset = offset;
    m.storedSize = size;
    m.unpackedSize = size;
    return m;
  };
  struct Case {
    const char* what;
    std::vector<FixtureMember> members;
    std::vector<std::string> reports;
  } cases[] = {
      {"back to back",
       {{"d\\a", "aaaa"}, {"d\\b", "bbbb"}, {"d\\c", "cccc"}, into("d\\e", base + 12, 0)},
       {}},
      {"the same range twice",
       {{"d\\a", "aaaa"}, {"d\\b", "bbbb"}, {"d\\c", "cccc"}, into("d\\d", base + 4, 4)},
       {"d\\d: data overlaps that of d\\b"}},
      {"straddling two members",
       {{"d\\a", "aaaa"}, {"d\\b", "bbbb"}, {"d\\c", "cccc"}, into("d\\d", base + 2, 4)},
       {"d\\d: data overlaps that of d\\a", "d\\b: data overlaps that of d\\d"}},
      {"an empty member inside another",
       {{"d\\a", "aaaa"}, {"d\\b", "bbbb"}, {"d\\c", "cccc"}, into("d\\e", base + 1, 0)},
       {}},
  };
  // In the straddling case d covers bytes 2 to 5 and cuts into a at 2 and 3 and into b at 4 and 5.
  // Ordered by offset the members are a, d, b, so two reports appear, each naming the one before.
  // Empty members hold no byte and overlap nothing.
  for (const auto& c : cases) {
    dir.Write("o.arc", MakeArchive(c.members));
    RunResult r = Tool("verify o.arc");
    EXPECT_EQ(r.status, c.reports.empty() ? 0 : 1) << c.what << "\n" << r.err;
    EXPECT_EQ(Lines(r.err), static_cast<int>(c.reports.size())) << c.what << "\n" << r.err;
    for (const auto& line : c.reports)
      EXPECT_NE(r.err.find("velmora-arc: o.arc: " + line + "\n"), std::string::npos) << c.what << "\n" << r.err;
  }

  // Every entry after the first of a shared stream is named once.
  dir.Write("shared.arc", MakeArchive(SharingMembers(PackedMember("z\\f", std::string(5000, 'q')), 50)));
  RunResult r = Tool("verify shared.arc");
  EXPECT_EQ(r.status, 1);
  // The reports name the first member, f0, and not the neighbour before, so 50 members give 49
  // lines.
  EXPECT_EQ(Count(r.err, ": data overlaps that of z\\f0\n"), 49) << r.err;
  EXPECT_EQ(Lines(r.err), 49);
  // list and extract still serve such an archive within the limit.
  EXPECT_EQ(Tool("list shared.arc").status, 0);
  EXPECT_EQ(Tool("extract shared.arc -C out").status, 0);
  EXPECT_TRUE(dir.Read("out/z/f49") == std::string(5000, 'q'));
}

TEST_F(VelmoraArcTest, ControlBytesInNamesArePrintedEscapedAndNotExtracted) {
  struct Case {
    std::string name;
    std::string shown;  // as list prints it
  } cases[] = {
      {"d\\\x1B]0;owned\x07.txt", "d\\\\x1B]0;owned\\x07.txt"},
      {"d\\\x1B[2J", "d\\\\x1B[2J"},
      {"d\\del\x7F", "d\\del\\x7F"},
      {"d\\tab\tnl\n", "d\\tab\\x09nl\\x0A"},
      // A lead byte just before the control byte must not swallow it.
      {"d\\\x82\x1B", "\\x1B"},
  };
  std::vector<FixtureMember> members;
  for (const auto& c : cases) members.push_back({c.name, "payload"});
  members.push_back({"d\\ok.txt", "kept"});
  dir.Write("ctl.arc", MakeArchive(members));

  RunResult list = Tool("list ctl.arc");
  EXPECT_EQ(list.status, 0);
  EXPECT_TRUE(NoControlBytes(list.out)) << list.out;
  for (const auto& c : cases) EXPECT_NE(list.out.find(c.shown), std::string::npos) << c.shown << "\n" << list.out;

  // Listing such names succeeds, but extracting refuses the five of them and returns 1, while the
  // good member is still written.
  RunResult extract = Tool("extract ctl.arc -C out");
  EXPECT_EQ(extract.status, 1);
  EXPECT_TRUE(NoControlBytes(extract.err)) << extract.err;
  EXPECT_EQ(Count(extract.err, ": refused: the name holds control characters\n"), 5) << extract.err;
  // A raw newline from the fourth name would add a sixth line.
  EXPECT_EQ(Lines(extract.err), 5);
  EXPECT_NE(extract.err.find("velmora-arc: ctl.arc: d\\\\x1B]0;owned\\x07.txt: refused"), std::string::npos);
  EXPECT_EQ(RegularFilesUnder("out"), 1);
  EXPECT_EQ(dir.Read("out/d/ok.txt"), "kept");

  // Names the user gives come back escaped too.
  RunResult cat = Tool("cat ctl.arc \"$(printf 'd\\\\\\033[31m')\"");
  EXPECT_EQ(cat.status, 1);
  EXPECT_EQ(cat.err, "velmora-arc: ctl.arc: d\\\\x1B[31m: no such member\n");
}

TEST_F(VelmoraArcTest, PackSkipsPipesAndLinksThatLeaveTheDirectory) {
  dir.Write("secret.txt", "not for the archive");
  dir.Write("game/d/a.txt", "packed");
  ASSERT_EQ(::mkfifo("game/d/pipe", 0600), 0);
  // The link resolves from game/d, so two steps up reach secret.txt. The link named inside points
  // at a regular file next to it and is packed as a second member.
  fs::create_symlink("../../secret.txt", "game/d/outside");
  fs::create_symlink("/dev/null", "game/d/null");
  fs::create_symlink("a.txt", "game/d/inside");

  // A pack that opened the pipe would wait for a writer for ever.
  RunResult r = Tool("pack game/d");
  // Skipped entries make the exit status 1, but the archive is still written with the other two.
  EXPECT_EQ(r.status, 1) << r.err;
  for (const char* name : {"pipe", "outside", "null"})
    EXPECT_NE(r.err.find(std::string("velmora-arc: d\\") + name + ": skipped: not a regular file inside the directory\n"),
              std::string::npos)
        << name << "\n" << r.err;
  EXPECT_EQ(Lines(r.err), 3) << r.err;

  CArchive a;
  ASSERT_TRUE(a.OpenArchive("game/d.arc"));
  EXPECT_EQ(a.count, 2);
  EXPECT_NE(a.FindEntry("d\\a.txt"), -1);
  EXPECT_NE(a.FindEntry("d\\inside"), -1);
  EXPECT_EQ(dir.Read("game/d.arc").find("not for the archive"), std::string::npos);
}

}  // namespace
