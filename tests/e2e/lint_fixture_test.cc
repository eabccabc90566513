// velmora-lint on small games: one without faults, one with a fault planted
// per line, loose and packed.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "media/archive_builder.h"
#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// UTF-8 with LF as kept in the repository -> Shift-JIS with CR LF, with
// "\x{NN}" for bytes no UTF-8 text converts to.
std::string ToScriptBytes(const std::string& utf8) {
  std::string out;
  std::string run;
  auto flush = [&]() {
    out += platform::Utf8ToShiftJis(run);
    run.clear();
  };
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8.compare(i, 3, "\\x{") == 0 && i + 5 < utf8.size() && utf8[i + 5] == '}') {
      flush();
      out += static_cast<char>(std::stoi(utf8.substr(i + 3, 2), nullptr, 16));
      i += 5;
    } else if (utf8[i] == '\n') {
      flush();
      out += "\r\n";
    } else {
      run += utf8[i];
    }
  }
  flush();
  return out;
}

// Copies a fixture game into `dir`, converting its scripts and packing its
// "sys" folder into sys.arc.
void BuildGame(const std::string& fixture, const fs::path& dir) {
  fs::path source = fs::path(VELMORA_SOURCE_DIR) / "tests/fixtures/lint" / fixture;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    fs::path target = dir / fs::relative(entry.path(), source);
    if (entry.is_directory()) {
      fs::create_directories(target);
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string content = bytes.str();
    if (entry.path().extension() == ".scx") content = ToScriptBytes(content);
    std::ofstream(target, std::ios::binary) << content;
  }
  if (fs::exists(dir / "sys")) {
    fs::path previous = fs::current_path();
    fs::current_path(dir);
    CArchiveBuilder builder;
    ArchiveBuildResult result = builder.BuildArchive("sys", "sys.arc", "sys");
    fs::current_path(previous);
    ASSERT_TRUE(result.written);
    fs::remove_all(dir / "sys");
  }
}

struct LintRun {
  int exitCode = -1;
  std::string output;  // stdout only
};

LintRun RunLint(const std::string& args) {
  LintRun run;
  std::string command = std::string(VELMORA_BINARY_DIR) + "/velmora-lint " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, n);
  int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(LintFixtureTest, CleanGamePrintsNothing) {
  CTempDir dir;
  BuildGame("clean", dir.path());
  ASSERT_TRUE(fs::exists(dir.path() / "sys.arc"));
  LintRun run = RunLint(dir.path().string());
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.exitCode, 0);
}

TEST(LintFixtureTest, FaultyGameReportsEveryPlantedFault) {
  CTempDir dir;
  BuildGame("faulty", dir.path());
  const std::string p = dir.path().string() + "/";
  const std::string init = p + "scx/init_system.scx:";
  const std::string expected =
      init + "2: error: unknown command 'MES1'\n" +
      init + "3: error: unknown command 'NOSUCH'\n" +
      init + "4: error: label 'NOWHERE' not found\n" +
      init + "5: error: script file 'scx\\missing.scx' not found\n" +
      init + "6: error: label 'NOTTHERE' not found in 'sys\\menu.scx'\n" +
      init + "7: warning: blank inside a bracket expression: it is evaluated only up to the blank\n" +
      init + "8: warning: image 'bg\\nothing.bmp' not found\n" +
      init + "9: warning: sound 7 of BGM not found (bgm/m07.wav or bgm/m07.ogg)\n" +
      init + "10: warning: sound 3 of SE not found (se/se_003.wav)\n" +
      init + "11: warning: half-width katakana is read as the first byte of a two-byte character (0xB1); "
             "scripts are Shift-JIS\n" +
      init + "14: warning: duplicate label 'TWICE' (first at line 12); jumps reach the first\n" +
      init + "15: warning: byte sequence is not valid Shift-JIS (0x81); scripts are Shift-JIS\n" +
      init + "16: warning: double-quoted string longer than 127 bytes will be truncated\n" +
      init + "17: warning: mask 'obj\\mask_D00.bmp' not found\n" +
      init + "21: warning: empty double-quoted string does not end at once: the byte after the opener is content\n" +
      init + "21: warning: double-quoted string is still open at the end of the text\n" +
      init + "21: warning: double-quoted string swallows a line break (is its closer missing?)\n" +
      p + "scx/labels.scx:65: error: more than 64 labels in one file: label 'L64' is not stored, and jumps to it "
          "fail\n" +
      p + "sys.arc(sys/menu.scx):2: warning: image 'bg\\gone.bmp' not found\n";
  LintRun run = RunLint(dir.path().string());
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(run.exitCode, 1);

  // --quiet keeps the errors only; run from inside the game, names carry no prefix.
  std::string command = "cd '" + dir.path().string() + "' && " + VELMORA_BINARY_DIR + "/velmora-lint --quiet 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
  int status = pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::istringstream lines(output);
  std::string line;
  int errors = 0;
  while (std::getline(lines, line)) {
    EXPECT_NE(line.find(": error: "), std::string::npos) << line;
    EXPECT_EQ(line.rfind(p, 0), std::string::npos) << line;
    ++errors;
  }
  EXPECT_EQ(errors, 6);
}

TEST(LintFixtureTest, MissingDirectory) {
  LintRun run = RunLint("/nonexistent/velmora/game");
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.exitCode, 2);
}

}  // namespace
