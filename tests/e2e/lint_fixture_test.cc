// velmora-lint on small games: one without faults, one with a fault planted
// per line, loose and packed; and tables of small scripts for the warnings
// that depend on how a line is read.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "media/archive_builder.h"
#include "platform/platform.h"
#include "tests/e2e/game_harness.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// UTF-8 with LF as kept in the repository -> Shift-JIS with CR LF, with
// "\x{NN}" for bytes no UTF-8 text converts to.
std::string ToScriptBytes(const std::string& utf8) {
  // Text is gathered in `run` and converted a stretch at a time, so a multi-byte UTF-8 character
  // reaches the converter whole. The loop may test single bytes, because a backslash, a brace or a
  // newline cannot occur inside a multi-byte UTF-8 sequence.
  std::string out;
  std::string run;
  auto flush = [&]() {
    out += platform::Utf8ToShiftJis(run);
    run.clear();
  };
  for (size_t i = 0; i < utf8.size(); ++i) {
    // The escape is six bytes long: for "\x{81}" the digits stand at i + 3 and i + 4 and the
    // closing brace at i + 5. The size check guards that last index. Text that lacks the brace
    // there is kept as ordinary text.
    if (utf8.compare(i, 3, "\\x{") == 0 && i + 5 < utf8.size() && utf8[i + 5] == '}') {
      // The text before the escape has to be converted and appended first, or the raw byte would
      // land ahead of it. The byte itself goes straight to `out`, past the converter, which is how
      // a fixture gets bytes that are invalid in Shift-JIS.
      flush();
      out += static_cast<char>(std::stoi(utf8.substr(i + 3, 2), nullptr, 16));
      // Together with the loop's own increment this passes the six bytes of the escape.
      i += 5;
    } else if (utf8[i] == '\n') {
      flush();
      out += "\r\n";
    } else {
      run += utf8[i];
    }
  }
  // Text after the last newline or escape is still waiting in `run`; a script without a final line
  // end would lose its last line here.
  flush();
  return out;
}

// Copies a fixture game into `dir`, converting its scripts and packing its
// "sys" folder into sys.arc.
void BuildGame(const std::string& fixture, const fs::path& dir) {
  fs::path source = fs::path(VELMORA_SOURCE_DIR) / "tests/fixtures/lint" / fixture;
  // The iterator yields a folder before what it holds, so each subfolder exists by the time its
  // files are written.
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
    // Other files, such as pictures, are copied byte for byte; the conversion would damage binary
    // data.
    if (entry.path().extension() == ".scx") content = ToScriptBytes(content);
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before the packing below reads it.
    std::ofstream(target, std::ios::binary) << content;
  }
  if (fs::exists(dir / "sys")) {
    // The archive is built from relative names, so the working directory has to be the game's
    // folder meanwhile. It belongs to the whole process and is put back before the assertion,
    // which returns from this function on failure.
    fs::path previous = fs::current_path();
    fs::current_path(dir);
    CArchiveBuilder builder;
    ArchiveBuildResult result = builder.BuildArchive("sys", "sys.arc", "sys");
    fs::current_path(previous);
    ASSERT_TRUE(result.written);
    // With the loose folder gone, its scripts can be found only through sys.arc, which is what
    // makes findings of the form "sys.arc(sys/menu.scx):2:" possible.
    fs::remove_all(dir / "sys");
  }
}

struct LintRun {
  int exitCode = -1;
  std::string output;  // stdout only
};

// The commands discard stderr: the findings are on stdout.
LintRun RunLintCommand(const std::string& command) {
  // The parentheses keep a compound such as "cd DIR && velmora-lint" together as one shell
  // command.
  const ProgramRun r = RunShell("(" + command + ")");
  return {r.status, r.output};
}

LintRun RunLint(const std::string& args) {
  // `args` is handed to the shell without quotes, so it can carry several words, options as well
  // as a path.
  return RunLintCommand(std::string(VELMORA_BINARY_DIR) + "/velmora-lint " + args + " 2>/dev/null");
}

TEST(LintFixtureTest, CleanGamePrintsNothing) {
  CTempDir dir;
  BuildGame("clean", dir.path());
  // BuildGame skips the packing when a fixture has no "sys" folder. This check makes sure that the
  // silent run below really covered an archive.
  ASSERT_TRUE(fs::exists(dir.path() / "sys.arc"));
  LintRun run = RunLint(dir.path().string());
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.exitCode, 0);
}

TEST(LintFixtureTest, FaultyGameReportsEveryPlantedFault) {
  CTempDir dir;
  BuildGame("faulty", dir.path());
  // Findings begin with the game directory as it was given on the command line, here the full path
  // of the temporary folder.
  const std::string p = dir.path().string() + "/";
  const std::string init = p + "scx/init_system.scx:";
  // The output is compared as one string, so the order of files and lines and the exact wording
  // are all part of the test. A line inserted into a fixture script shifts the numbers of the
  // later findings in that script.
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
      init + "14: warning: label line adds a line break to the text of MES on line 13; put a command that takes "
             "no text before the label\n" +
      init + "15: warning: byte sequence is not valid Shift-JIS (0x81); scripts are Shift-JIS\n" +
      init + "16: warning: double-quoted string longer than 127 bytes will be truncated\n" +
      init + "17: warning: mask 'obj\\mask_D00.bmp' not found\n" +
      init + "20: warning: image 'bg\\room.bmp': cannot be decoded (its header, size or pixel rows are not what "
             "the engine reads): the engine shows nothing in its place\n" +
      init + "21: warning: empty double-quoted string does not end at once: the byte after the opener is content\n" +
      init + "21: warning: double-quoted string is still open at the end of the text\n" +
      init + "21: warning: double-quoted string swallows a line break (is its closer missing?)\n" +
      p + "scx/labels.scx:65: error: more than 64 labels in one file: label 'L64' is not stored, and jumps to it "
          "fail\n" +
      p + "sys.arc(sys/menu.scx):2: warning: image 'bg\\gone.bmp' not found\n";
  LintRun run = RunLint(dir.path().string());
  EXPECT_EQ(run.output, expected);
  // Errors are among the findings, hence status 1. A run with nothing but warnings ends with 0, as
  // CheckScriptCases expects.
  EXPECT_EQ(run.exitCode, 1);

  // --quiet keeps the errors only; run from inside the game, names carry no prefix.
  std::string command = "cd '" + dir.path().string() + "' && " + VELMORA_BINARY_DIR + "/velmora-lint --quiet 2>/dev/null";
  // No directory is passed, so the tool checks the one that the "cd" before it entered.
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
  // The pipe has been read to its end by now, so the tool could write all its output before being
  // waited for. pclose returns a wait status, not the exit code, so it needs WEXITSTATUS.
  int status = pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::istringstream lines(output);
  std::string line;
  int errors = 0;
  while (std::getline(lines, line)) {
    EXPECT_NE(line.find(": error: "), std::string::npos) << line;
    // rfind with position 0 tests just the start of the line, so this fails only if the line
    // begins with the game's path.
    EXPECT_EQ(line.rfind(p, 0), std::string::npos) << line;
    ++errors;
  }
  EXPECT_EQ(errors, 6);
}

// The tool's stdout and exit status, started in `cwd` with `args`.
LintRun RunLintIn(const fs::path& cwd, const std::string& args) {
  // A relative path in `args` is resolved against `cwd`, since the shell changes directory before
  // it starts the tool.
  return RunLintCommand("cd '" + cwd.string() + "' && " + VELMORA_BINARY_DIR + "/velmora-lint " + args + " 2>/dev/null");
}

TEST(LintFixtureTest, NamesAreLookedUpInTheGameWhereverTheToolStarts) {
  CTempDir dir;
  const fs::path game = dir.path() / "game";
  // The shell's "cd" needs this folder to exist. The other starting points are the temporary
  // folder and a folder of the built game.
  fs::create_directories(dir.path() / "elsewhere");
  BuildGame("clean", game);
  struct Case {
    fs::path cwd;
    std::string argument;
  } cases[] = {
      {dir.path(), "game"},
      {dir.path(), "./game/"},
      {game / "scx", ".."},
      {dir.path() / "elsewhere", "../game"},
  };
  // Each case names the same clean game from a different starting point. A file name looked up
  // from the starting directory instead of the game could show up as a "not found" finding and
  // break the empty output.
  for (const Case& c : cases) {
    LintRun run = RunLintIn(c.cwd, c.argument);
    EXPECT_EQ(run.output, "") << c.cwd << " " << c.argument;
    EXPECT_EQ(run.exitCode, 0) << c.cwd << " " << c.argument;
  }

  // A faulty game gives the same findings from its parent as by its full
  // name, under the name it was given.
  const fs::path faulty = dir.path() / "faulty";
  BuildGame("faulty", faulty);
  LintRun full = RunLint(faulty.string());
  std::string expected;
  std::istringstream lines(full.output);
  for (std::string line; std::getline(lines, line);) {
    // This guards the substr below, which cuts the full path and its slash off each line and puts
    // the short name in front: "/tmp/x/faulty/scx/a.scx:2: ..." becomes "faulty/scx/a.scx:2: ...".
    ASSERT_EQ(line.rfind(faulty.string() + "/", 0), 0u) << line;
    expected += "faulty/" + line.substr(faulty.string().size() + 1) + "\n";
  }
  LintRun fromParent = RunLintIn(dir.path(), "faulty");
  EXPECT_EQ(fromParent.output, expected);
  EXPECT_EQ(fromParent.exitCode, 1);
}

// Appends the low 16 bits with the low byte first, the order of both BMP and TGA: 0x1234 becomes
// 34 12. Higher bits are dropped.
void Put16(std::string& b, uint32_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8 & 0xFF);
}
// The low half goes first, so the four bytes are little-endian too: 54 becomes 36 00 00 00.
void Put32(std::string& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A w x h BMP, every pixel `pixel` (its bytes in file order), rows padded;
// `compression` and three colour masks after the header when masks is set.
std::string Bmp(int w, int h, int depth, const std::string& pixel, uint32_t compression = 0,
                const std::vector<uint32_t>& masks = {}) {
  std::string row;
  for (int x = 0; x < w; ++x) row += pixel;
  // BMP rows fill whole groups of four bytes. Three 24-bit pixels take 9 bytes, and (9 + 3) / 4 *
  // 4 gives 12, so three zero bytes are added.
  row.resize((row.size() + 3) / 4 * 4, '\0');
  // The file header takes 14 bytes and the information header 40; each mask adds four. Three masks
  // thus move the pixels from offset 54 to 66.
  const uint32_t offset = 54 + static_cast<uint32_t>(masks.size()) * 4;
  std::string b = "BM";
  // The size of the whole file: a 3 x 2 picture of 24 bits has two rows of 12 bytes after the 54,
  // so 78.
  Put32(b, offset + static_cast<uint32_t>(row.size()) * h);
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(h));
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(depth));
  Put32(b, compression);
  // The five fields left in the 40-byte header, which may be zero: image size, two resolutions and
  // two colour counts. Leaving one out would shift everything after it.
  for (int i = 0; i < 5; ++i) Put32(b, 0);
  for (uint32_t m : masks) Put32(b, m);
  for (int y = 0; y < h; ++y) b += row;
  return b;
}

// A w x h TGA of image type `type`, every pixel `pixel`, with an
// identification field and the descriptor byte.
std::string Tga(int w, int h, int depth, const std::string& pixel, uint8_t type = 2, uint8_t descriptor = 0,
                const std::string& id = "") {
  std::string b;
  // The length of the identification field has a single byte in the header, so `id` may hold at
  // most 255 bytes.
  b += static_cast<char>(id.size());
  b += '\0';
  b += static_cast<char>(type);
  // Five bytes of colour map description and four of image origin, all zero. With them the header
  // comes to the fixed 18 bytes.
  b.append(9, '\0');
  Put16(b, static_cast<uint32_t>(w));
  Put16(b, static_cast<uint32_t>(h));
  b += static_cast<char>(depth);
  b += static_cast<char>(descriptor);
  b += id;
  // An empty `pixel` adds nothing here, so the caller gets just the header and can append pixel
  // data of its own, as the RLE picture does.
  for (int i = 0; i < w * h; ++i) b += pixel;
  return b;
}

// Each case is one script of a small game; the findings for it, as
// "LINE: warning: MESSAGE", in order. One run of the tool checks them all.
struct ScriptCase {
  // Becomes the file name of the script and the key under which its findings are collected, so it
  // must be unique within one table. Both pointers are borrowed: the strings have to outlive the
  // case.
  const char* name;
  const char* script;  // UTF-8 with LF, converted as the fixtures are
  std::vector<std::string> findings;
};

// Runs the tool once over a game of one script per case and checks each
// script's findings.
void CheckScriptCases(const std::vector<ScriptCase>& cases,
                      const std::map<std::string, std::string>& pictures = {}) {
  CTempDir dir;
  fs::create_directories(dir.path() / "scx");
  fs::create_directories(dir.path() / "bg");
  // A real picture for scripts that name bg\button.bmp, which would otherwise draw a warning about
  // a missing image.
  std::ofstream(dir.path() / "bg" / "button.bmp", std::ios::binary) << Bmp(2, 2, 24, "\x10\x20\x30");
  for (const auto& [name, bytes] : pictures) std::ofstream(dir.path() / "bg" / name, std::ios::binary) << bytes;
  for (const ScriptCase& c : cases) {
    std::ofstream(dir.path() / "scx" / (std::string(c.name) + ".scx"), std::ios::binary) << ToScriptBytes(c.script);
  }
  LintRun run = RunLint(dir.path().string());
  // The tables are for warnings alone: an error in any script would turn the status to 1.
  EXPECT_EQ(run.exitCode, 0);

  std::map<std::string, std::vector<std::string>> found;
  const std::string prefix = dir.path().string() + "/scx/";
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    // The five characters of ".scx:" separate the script's name from the finding:
    // "PREFIXand.scx:2: warning: ..." is stored under "and" as "2: warning: ...".
    const size_t dot = line.find(".scx:");
    ASSERT_TRUE(line.rfind(prefix, 0) == 0 && dot != std::string::npos) << line;
    found[line.substr(prefix.size(), dot - prefix.size())].push_back(line.substr(dot + 5));
  }
  for (const ScriptCase& c : cases) {
    // Indexing the map makes an empty list for a script without output, which then equals the
    // empty `findings` of a case that must not fire.
    EXPECT_EQ(found[c.name], c.findings) << c.name << ":\n" << c.script;
  }
}

TEST(LintFixtureTest, LinesThatAddLineBreaksToText) {
  const std::string caption = " adds a line break to the text of ";
  const std::string comment = "warning: comment line" + caption;
  const std::string comment2 = "; put the comment before the command";
  const std::string label = "warning: label line" + caption;
  const std::string label2 = "; put a command that takes no text before the label";
  const std::string blank = "warning: blank line" + caption;
  const std::string blank2 = "; remove it";
  // Several quiet cases differ from a firing one in a single point. "last_line_of_file" ends its
  // comment with a newline and fires, while "no_line_end_after_comment" has none and so adds no
  // line break. In "comment_before_text" the comment comes before the text has begun.
  CheckScriptCases({
      // Fires.
      {"caption_comment",
       "/CREATEBUTTON <BTN_1> {0,0,220,40} (290,360) 戻る\n; 戻るボタン\n/KEYWAIT\n",
       {"2: " + comment + "CREATEBUTTON on line 1" + comment2}},
      {"string_label",
       "/STRING <CHR_1> 夕凪の約束\n#WAIT\n/KEYWAIT\n/JUMP @WAIT\n",
       {"2: " + label + "STRING on line 1" + label2}},
      {"message_comment",
       "/MES [1] '美咲'\nおはよう。\n今日は早いね。\n; 朝の場面\n/MESWAIT\n",
       {"4: " + comment + "MES on line 1" + comment2}},
      {"comment_between_text_lines",
       "/MES [1]\n一行目\n; 注釈\n二行目\n/MESWAIT\n",
       {"3: " + comment + "MES on line 1" + comment2}},
      {"every_line_counts",
       "/SETQUESTION <SEL_1> 海へ行く\n\n; 選択肢\n;\n/QUESTION [1]\n",
       {"2: " + blank + "SETQUESTION on line 1" + blank2, "3: " + comment + "SETQUESTION on line 1" + comment2,
        "4: " + comment + "SETQUESTION on line 1" + comment2}},
      {"addtext_extext",
       "/ADDTEXT 一行\n; a\n/EXTEXT <CHR_1> 'ＭＳ ゴシック' [24] 題\n  ; b\n/SETPOS <CHR_1> (0,0)\n",
       {"2: " + comment + "ADDTEXT on line 1" + comment2, "4: " + comment + "EXTEXT on line 3" + comment2}},
      {"last_line_of_file", "/STRING <CHR_1> 終わり\n; 最後の行\n",
       {"2: " + comment + "STRING on line 1" + comment2}},
      // Does not fire: the engine adds no line break, or the text is not used.
      {"comment_before", "; 戻るボタン\n/CREATEBUTTON <BTN_1> {0,0,220,40} (290,360) 戻る\n/KEYWAIT\n", {}},
      {"no_text_command", "/SETPOS <BG> (0,0)\n; 注釈\n#L\n/KEYWAIT\n", {}},
      {"empty_text", "/MES [1] '美咲'\n; 注釈\n/MESWAIT\n", {}},
      {"comment_before_text", "/MES [1] '美咲'\n; 注釈\n\nこんにちは。\n/MESWAIT\n", {}},
      {"blank_line_inside_text", "/MES [1]\n一行目\n\n三行目\n/MESWAIT\n", {}},
      {"picture_button", "/CREATEBUTTON <BTN_1> \"bg\\button.bmp\" (0,0) 戻る\n; 注釈\n/KEYWAIT\n", {}},
      {"unused_text", "/COMENT 覚え書き\n; 注釈\n/KEYWAIT\n", {}},
      {"next_command_on_same_line", "/STRING <CHR_1> 題 /SETPOS <CHR_1> (0,0)\n; 注釈\n/KEYWAIT\n", {}},
      {"no_line_end_after_comment", "/STRING <CHR_1> 終わり\n; 最後の行", {}},
  });
}

TEST(LintFixtureTest, ComparisonsAndLogicWithoutParentheses) {
  // A comparison takes everything after it in its group as its right side. With $20 and $love both
  // 0, "$20==1&&$love>0" reads as 0==(1&&0), which is true although neither condition holds.
  // Likewise "$n>0&&$n<10" becomes $n>(0&&...), so 50 passes the range.
  const std::string comparison = "warning: comparison and && / || without parentheses: this reads as ";
  // The quiet cases include mixtures whose two readings agree: "$a==1&&1" reads as $a==(1&&1),
  // which has the same value as ($a==1)&&1.
  CheckScriptCases({
      // Fires.
      {"and", "#L\n/JUMP [$20==1&&$love>0] @L\n",
       {"2: " + comparison + "$20==(1&&($love>0)); write ($20==1)&&($love>0)"}},
      {"range", "#L\n/JUMP [$n>0&&$n<10] @L\n", {"2: " + comparison + "$n>(0&&($n<10)); write ($n>0)&&($n<10)"}},
      {"or", "#L\n/CALL [$answer==1||$answer==2] @L\n",
       {"2: " + comparison + "$answer==(1||($answer==2)); write ($answer==1)||($answer==2)"}},
      {"and_before_or", "#L\n/JUMP [$a&&$b||$c] @L\n",
       {"2: warning: && and || without parentheses: this reads as $a&&($b||$c); write ($a&&$b)||$c"}},
      {"inside_parentheses", "/CALC [($a==1||$b)*2]\n",
       {"1: " + comparison + "($a==(1||$b))*2; write (($a==1)||$b)*2"}},
      {"assignment", "/CALC [$ok=$a==1||$b==2]\n",
       {"1: " + comparison + "$ok=$a==(1||($b==2)); write $ok=($a==1)||($b==2)"}},
      {"chained_comparison_and", "#L\n/JUMP [$a==$b==1&&$c] @L\n",
       {"2: " + comparison + "$a==($b==(1&&$c)); write (($a==$b)==1)&&$c"}},
      // A ")" right after a product is an operand of 0 to the evaluator: "+0" keeps the product.
      {"product_before_parenthesis", "#L\n/JUMP [$x==$y*2&&$z] @L\n",
       {"2: " + comparison + "$x==($y*2&&$z); write ($x==$y*2+0)&&$z"}},
      // Written out, the reading would not fit the evaluator's 64 tokens.
      {"long", "#L\n/JUMP [$a==1&&$b==2||$c==3&&$d==4||$e==5&&$f==6||$g==7&&$h==8] @L\n",
       {"2: warning: comparison and && / || without parentheses: each takes the whole rest of its group as its "
        "right side; write (($a==1)&&($b==2))||(($c==3)&&($d==4))||(($e==5)&&($f==6))||(($g==7)&&($h==8))"}},
      // Does not fire: written out, or read the same either way.
      {"parenthesised", "#L\n/JUMP [($20==1)&&($love>0)] @L\n", {}},
      {"comparison_after_logic", "#L\n/JUMP [$a&&$b==1] @L\n/JUMP [$a||$b<2] @L\n/JUMP [$a||$b&&$c] @L\n", {}},
      {"one_kind", "#L\n/JUMP [$a&&$b&&$c] @L\n/JUMP [$a<$b<$c] @L\n/JUMP [$a==1] @L\n", {}},
      {"same_value", "#L\n/JUMP [$a==1&&1] @L\n", {}},
      {"arithmetic", "/CALC [$a=$b+2*3-1]\n", {}},
  });
}

TEST(LintFixtureTest, AProductRightBeforeAClosingParenthesis) {
  // The example inside the message is fixed text, so it says (2*3) whatever product the script
  // holds. The advised "+0" makes the group end on a sum, so the product keeps its 6.
  const std::string product =
      "warning: a product right before \")\" gives 0: the \")\" counts as 0 in it, so (2*3) is 0; write (2*3+0)";
  CheckScriptCases({
      {"group_of_a_product", "/CALC [$a=(2*3)]\n", {"1: " + product}},
      {"product_last_in_a_group", "/CALC [$a=(1+2*$b)+1]\n", {"1: " + product}},
      {"nested", "/CALC [$a=((1+$b*2))]\n", {"1: " + product}},
      // Does not fire: the group ends on a sum, or the product is outside it.
      {"sum_inside", "/CALC [$a=(1+2)*3]\n/CALC [$b=(2*3+0)]\n/CALC [$c=2*(1+1)]\n", {}},
      {"comparison_after_product", "/CALC [$a=($b*2==4)]\n", {}},
  });
}

TEST(LintFixtureTest, PicturesTheEngineShowsOtherwiseThanAViewer) {
  // The length is given because `clear` ends in a zero byte: built from the plain literal, the
  // string would stop after three bytes and lose its alpha.
  const std::string opaque = std::string("\x10\x20\x30\xFF", 4), clear = std::string("\x10\x20\x30\x00", 4);
  const std::string rgb = "\x10\x20\x30";
  // Type 10 is run-length encoded true colour. The empty pixel yields a bare header, to which the
  // one packet is added. In 0x83 the high bit marks a run and the low seven bits hold the count
  // less one, so 3 stands for four pixels.
  std::string rleTga = Tga(4, 1, 24, "", 10);
  rleTga += "\x83" + rgb;  // one run of four pixels
  // Most entries differ from a plain picture in one property. The two with masks hold the same
  // pixels: red at 0x00FF0000 matches the byte order blue, green, red, alpha, while red at
  // 0x000000FF swaps red and blue.
  const std::map<std::string, std::string> pictures = {
      {"plain.bmp", Bmp(3, 2, 24, rgb)},
      {"alpha.bmp", Bmp(2, 2, 32, opaque)},
      {"masks_standard.bmp", Bmp(2, 2, 32, opaque, 3, {0x00FF0000, 0x0000FF00, 0x000000FF})},
      {"plain.tga", Tga(2, 2, 32, opaque)},
      {"masks.bmp", Bmp(2, 2, 32, opaque, 3, {0x000000FF, 0x0000FF00, 0x00FF0000})},
      {"clear.bmp", Bmp(2, 2, 32, clear)},
      {"clear.tga", Tga(2, 2, 32, clear)},
      {"grey.bmp", Bmp(2, 2, 8, "\x01")},
      {"high.tga", Tga(2, 2, 16, "\x1F\x7C")},
      {"paletted.tga", Tga(2, 2, 8, "\x01", 1)},
      {"rle.tga", rleTga},
      {"top.tga", Tga(2, 2, 24, rgb, 2, 0x20)},
      {"mirrored.tga", Tga(2, 2, 24, rgb, 2, 0x10)},
      {"id.tga", Tga(2, 2, 24, rgb, 2, 0, "abc")},
      {"empty.bmp", ""},
  };
  auto read = [](const std::string& name) { return "/READ <BG> \"bg\\" + name + "\"\n/READ <BG> \"bg\\" + name + "\"\n"; };
  auto finding = [](const std::string& name, const std::string& what) {
    return "1: warning: image 'bg\\" + name + "': " + what;
  };
  const std::string nothing = ": the engine draws only uncompressed 24- and 32-bit pixels, so it draws nothing "
                              "(transparent)";
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      // Shown alike.
      {"plain.bmp", {}},
      {"alpha.bmp", {}},
      {"masks_standard.bmp", {}},
      {"plain.tga", {}},
      // Shown otherwise; each told once, where it is first read.
      {"masks.bmp", {finding("masks.bmp", "32-bit BMP with colour masks red 0x000000FF, green 0x0000FF00, blue "
                                          "0x00FF0000: the engine reads every pixel as blue, green, red, alpha "
                                          "bytes, so its colours are wrong")}},
      {"clear.bmp", {finding("clear.bmp", "32-bit picture whose alpha is 0 everywhere: the engine draws it fully "
                                          "transparent, where an image viewer shows it opaque")}},
      {"clear.tga", {finding("clear.tga", "32-bit picture whose alpha is 0 everywhere: the engine draws it fully "
                                          "transparent, where an image viewer shows it opaque")}},
      {"grey.bmp", {finding("grey.bmp", "paletted 8-bit BMP" + nothing)}},
      {"high.tga", {finding("high.tga", "16-bit TGA" + nothing)}},
      {"paletted.tga", {finding("paletted.tga", "paletted 8-bit TGA" + nothing)}},
      {"rle.tga", {finding("rle.tga", "cannot be decoded (RLE-compressed TGA; the engine reads only uncompressed "
                                      "pixels): the engine shows nothing in its place")}},
      {"top.tga", {finding("top.tga", "TGA stored from the top row down: the engine shows it upside down")}},
      {"mirrored.tga", {finding("mirrored.tga", "TGA stored right to left: the engine shows it mirrored")}},
      {"id.tga", {finding("id.tga", "TGA with 3 bytes before its pixels (an identification field): the engine "
                                    "takes them for pixels, so the picture is shifted by 3 bytes")}},
      {"empty.bmp", {finding("empty.bmp", "cannot be decoded (its header, size or pixel rows are not what the "
                                          "engine reads): the engine shows nothing in its place")}},
  };
  // One script per picture, named after it, reading it twice.
  std::vector<std::string> names, sources;
  for (const auto& [name, findings] : expected) {
    // The extension is kept in the name, "clear.bmp" giving "clear_bmp", because pairs such as
    // clear.bmp and clear.tga would otherwise share one script file.
    names.push_back(name.substr(0, name.find('.')) + "_" + name.substr(name.find('.') + 1));
    sources.push_back(read(name));
  }
  std::vector<ScriptCase> cases;
  // The cases hold pointers into `names` and `sources`, so they are made in a second loop, once
  // both vectors are full. A push_back that reallocates moves the strings, and pointers taken
  // earlier could dangle.
  for (size_t i = 0; i < expected.size(); ++i) cases.push_back({names[i].c_str(), sources[i].c_str(), expected[i].second});
  CheckScriptCases(cases, pictures);
}

TEST(LintFixtureTest, MissingDirectory) {
  LintRun run = RunLint("/nonexistent/velmora/game");
  EXPECT_EQ(run.output, "");
  // A directory that does not exist has a status of its own, apart from the 1 of a game with
  // errors, and leaves stdout empty.
  EXPECT_EQ(run.exitCode, 2);
}

}  // namespace

// A folder that holds no script is no game: a wrong path must not pass as a
// clean game.
TEST(LintFixtureTest, AFolderWithoutScriptsIsAnError) {
  CTempDir dir;
  // The folder exists and is not empty, yet has no script, which sets it apart from the missing
  // directory above.
  dir.Write("bg/room.bmp", "x");
  LintRun run = RunLint(dir.path().string());
  // This counts as an error finding: it is printed on stdout and gives status 1, not 2. The text
  // is searched for, not compared whole, so the rest of the line is left open.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("error: no scripts here"), std::string::npos) << run.output;
}
