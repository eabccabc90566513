// Preprocessing and command parsing: script text in, argument blocks out.
#include "engine/script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/work_memory.h"
#include "media/file_source.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/memory_files.h"

namespace {

using CMemoryFiles = CMemoryFilesOf<std::string>;

// Scripts end their lines with CR LF; tests write "\n".
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The fields that differ from their defaults, in a fixed order.
std::string Describe(const ScriptArgs& a) {
  std::string s = "op=" + std::to_string(a.opcode);
  auto number = [&](const char* name, int32_t v, int32_t def) {
    if (v != def) s += std::string(" ") + name + "=" + std::to_string(v);
  };
  auto text = [&](const char* name, const char* v) {
    if (!*v) return;
    s += std::string(" ") + name + "='";
    for (const char* p = v; *p; ++p) s += (*p == '\n') ? std::string("\\n") : std::string(1, *p);
    s += "'";
  };
  number("t1", a.target1, -1);
  number("t2", a.target2, -1);
  number("v", a.value, -1);
  text("label", a.label);
  text("s1", a.string1);
  text("s2", a.string2);
  text("text", a.text);
  if (a.pair1 != -1 || a.pair2 != -1) {
    s += " pair=" + std::to_string(a.pair1) + "," + std::to_string(a.pair2);
  }
  if (a.box[0] || a.box[1] || a.box[2] || a.box[3]) {
    s += " box=" + std::to_string(a.box[0]) + "," + std::to_string(a.box[1]) + "," +
         std::to_string(a.box[2]) + "," + std::to_string(a.box[3]);
  }
  return s;
}

class CNotes : public IScriptObserver {
 public:
  void OnLabel(uint32_t, const char*, int32_t, bool) override {}
  void OnNote(ScriptNote note, uint32_t offset) override { notes.push_back({note, offset}); }
  bool Has(ScriptNote note) const {
    for (const auto& n : notes) {
      if (n.first == note) return true;
    }
    return false;
  }
  std::vector<std::pair<ScriptNote, uint32_t>> notes;
};

class ScriptParseTest : public ::testing::Test {
 protected:
  ScriptParseTest() {
    script.SetFatalHandler([this] { ++fatalCount; });
    script.SetObserver(&notes);
  }

  // Loads the text as the main script and parses its first command.
  std::string First(const std::string& source) {
    files.files["t.scx"] = source;
    if (!script.LoadMainScript("t.scx")) return "load failed";
    if (!script.Advance(1, true)) return "no command";
    return Describe(script.Args());
  }

  CMemoryFiles files;
  CRecordingMessageBox box;
  CWorkMemory memory;
  CScript script{&memory, &files, &box};
  CNotes notes;
  int fatalCount = 0;
};

TEST_F(ScriptParseTest, GroupsAndFreeText) {
  memory.Set("name", "Taro");
  memory.Set("A", "7");
  struct Case {
    const char* source;
    const char* expected;
  } cases[] = {
      // Targets: object names (upper-cased first), numbers, words that are no number.
      {"/READ <BG>", "op=43 t1=1"},
      {"/READ <bg>", "op=43 t1=1"},
      {"/READ <12>", "op=43 t1=12"},
      {"/READ <abc>", "op=43 t1=0"},
      {"/SOUNDPLAY <VOICE>", "op=78 t1=0"},
      {"/INIT <BACKLOG>", "op=12 t1=22"},
      {"/INIT <BG> <CHR_1>", "op=12 t1=1 t2=2"},
      {"/INIT <BG> <CHR_1> <12>", "op=12 t1=1 t2=12"},
      {"/INIT <-1> <5>", "op=12 t1=5"},
      // Pairs and alignments.
      {"/SETPOS (400,0)", "op=63 pair=400,0"},
      {"/SETPOS (-5,+7)", "op=63 pair=-5,7"},
      {"/SETPOS (CENTER)", "op=63 pair=2,-999"},
      {"/SETPOS (right)", "op=63 pair=3,-999"},
      {"/SETPOS (400)", "op=63 pair=400,-1"},
      {"/SETPOS (,5,6)", "op=63 pair=5,6"},
      {"/SETPOS (1,2,3)", "op=63 text='3' pair=1,2"},
      {"/SETPOS (400,)", "op=63 pair=400,0"},
      // Boxes keep digits and signs only; missing values stay 0.
      {"/CREATE {0,0,800,600}", "op=10 box=0,0,800,600"},
      {"/CREATE {x1,Y2,3,4}", "op=10 box=1,2,3,4"},
      {"/CREATE {1,2}", "op=10 box=1,2,0,0"},
      // Strings: blanks become single spaces, commas and marks go, case stays.
      {"/SET 'a\tb, c!d' \"Val\"", "op=77 s1='Val' s2='a b c d'"},
      {"/SET \"a&b<c>\"", "op=77 s1='abc'"},
      {"/READ <BG> \"bg\\\x82\xA0.bmp\"", "op=43 t1=1 s1='bg\\\x82\xA0.bmp'"},
      // An empty pair of quotes does not end the string: it runs to the next quote.
      {"/SET \"\" 'x'", "op=77 s1=' x'"},
      // Label words are upper-cased and keep two-byte characters.
      {"/CALL @start", "op=67 label='START'"},
      {"/CALL @\x83\x89\x83\x78\x83\x8B", "op=67 label='\x83\x89\x83\x78\x83\x8B'"},
      // Bracket expressions are evaluated while parsing; a blank cuts them.
      {"/WAIT [2+3*4]", "op=34 v=14"},
      {"/WAIT [1 +5]", "op=34 v=1"},
      {"/WAIT [ 5]", "op=34 v=0"},
      {"/WAIT [$A+1]", "op=34 v=8"},
      // Free text: classes 7-10 only, no ASCII blanks, no stray marks.
      {"/MES a b", "op=4 text='ab'"},
      {"/MES x=y!z:w?v", "op=4 text='xyzwv'"},
      {"/MES \x82\xA0\x82\xA2", "op=4 text='\x82\xA0\x82\xA2'"},
      {"/MES hello ; a comment", "op=4 text='hello'"},
      {"/mes lower", "op=4 text='lower'"},
      {"/MES,after", "op=4 text='after'"},
      // "$" references: the variable's text, the rest running on; a missing
      // variable or a flag number leaves the name without its "$".
      {"/MES $nameSan", "op=4 text='TaroSan'"},
      {"/MES $NAME", "op=4 text='Taro'"},
      {"/MES $nothere", "op=4 text='nothere'"},
      {"/MES $12", "op=4 text='12'"},
      {"/MES a$", "op=4 text='a'"},
      {"/SET \"$name\" '$nope'", "op=77 s1='Taro' s2='$nope'"},
      // Groups still open at the end of the text take what they have.
      {"/READ <BG", "op=43 t1=1"},
      {"/SET \"abc", "op=77 s1='abc'"},
      {"/WAIT [3", "op=34 v=3"},
      // Everything together, in any order.
      {"/MES [5] 'NAME' \"v.ogg\" <MESWIN> Hello",
       "op=4 t1=9 v=5 s1='v.ogg' s2='NAME' text='Hello'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(First(Crlf(c.source)), c.expected) << c.source;
    EXPECT_EQ(fatalCount, 0) << c.source;
  }
}

TEST_F(ScriptParseTest, FreeTextOverLines) {
  struct Case {
    const char* source;
    const char* expected;
  } cases[] = {
      {"/MES\nline1\nline2\n", "op=4 text='line1\\nline2'"},
      {"/MES\nline1\n\nline2\n", "op=4 text='line1\\n\\nline2'"},
      {"/MES\n\n\n\nfirst\n", "op=4 text='first'"},
            // Blank lines after the text still count; only the last break goes.
      {"/MES first\n\n\n", "op=4 text='first\\n\\n'"},
      {"/MES a ; note\nb\n", "op=4 text='a\\nb'"},
      {"/MES a\n#LABEL\nb\n", "op=4 text='a\\n\\nb'"},
      // A "$" value also takes the pending line break first.
      {"/MES a\n$name\n", "op=4 text='a\\nTaro'"},
  };
  memory.Set("name", "Taro");
  for (const Case& c : cases) EXPECT_EQ(First(Crlf(c.source)), c.expected) << c.source;
}

TEST_F(ScriptParseTest, PreprocessRewritesInPlace) {
  const std::string source = Crlf("/MES a\tb;c d\n#Lab x\n/END\n") + "\x82/x";
  ASSERT_EQ(First(source), "op=4 text='ab\\n'");
  std::string expected("/MES\0a\0b\0\0\0\0\r\0\0\0\0\0\0\0\r\0/END\r\0\x82/x", 31);
  ASSERT_EQ(script.TextSize(), source.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(script.Text()), script.TextSize()), expected);
  // The "/" after a lead byte is its trail, not a command.
  EXPECT_EQ(script.CommandCount(), 2);
  EXPECT_EQ(script.CommandOffset(0), 0);
  EXPECT_EQ(script.CommandOffset(1), 22);
  EXPECT_EQ(script.CommandOffset(2), -1);
  const CScript::Label* label = script.GetLabel(0);
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(label->name, "LAB");
  EXPECT_EQ(label->index, 1);
  EXPECT_EQ(script.GetLabel(1)->index, -1);
}

TEST_F(ScriptParseTest, UnknownCommandsAreFatal) {
  struct Case {
    const char* source;
    const char* name;  // as read
  } cases[] = {
      {"/MES[1]", "MES1"},       // a group glued to the name joins it
      {"/MES<BG>", "MESBG"},
      {"/READ\x82\xA0X", "READX"},  // two-byte characters are dropped
      {"/NOSUCH a", "NOSUCH"},
  };
  for (const Case& c : cases) {
    box.shown.clear();
    fatalCount = 0;
    files.files["scx\\a.scx"] = c.source;
    ASSERT_TRUE(script.LoadMainScript("scx\\a.scx"));
    EXPECT_TRUE(script.Advance(1, true)) << c.source;
    EXPECT_EQ(script.Args().opcode, ScriptArgs::kUnknownOpcode) << c.source;
    EXPECT_STREQ(script.CommandName(), c.name);
    EXPECT_EQ(fatalCount, 1) << c.source;
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.CaptionUtf8(0), "謎のコマンド");
    EXPECT_EQ(box.TextUtf8(0), "scx\\a.scx の \n/" + std::string(c.name) + " ってなんすか？");
    EXPECT_EQ(box.shown[0].style & platform::MB_ICONMASK, platform::MB_ICONINFORMATION);
  }
}

TEST(ScriptFatalTest, DefaultEndsTheProcessWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CMemoryFiles files;
  files.files["a.scx"] = "/NOSUCH";
  CWorkMemory memory;
  EXPECT_EXIT(
      {
        CScript script(&memory, &files, nullptr);
        ASSERT_TRUE(script.LoadMainScript("a.scx"));
        ASSERT_TRUE(script.Advance(1, true));
        std::fprintf(stderr, "still running");
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST_F(ScriptParseTest, BoundsTruncateOnCharacterBoundaries) {
  struct Case {
    std::string source;
    ScriptNote note;
    std::string field;  // which field to check
    size_t length;
  } cases[] = {
      {"/SET \"" + std::string(200, 'a') + "\"", ScriptNote::StringTruncated, "s1", 127},
      {"/SET '" + std::string(126, 'a') + "\x82\xA0'", ScriptNote::StringTruncated, "s2", 126},
      {"/CALL @" + std::string(40, 'L'), ScriptNote::LabelWordTruncated, "label", 31},
      {"/MES " + std::string(1500, 'x'), ScriptNote::TextTruncated, "text", 1023},
      {"/MES " + std::string(1022, 'x') + "\x82\xA0yz", ScriptNote::TextTruncated, "text", 1022},
      {"/SET \"" + std::string(300, 'b') + "\"", ScriptNote::TokenTruncated, "s1", 127},
  };
  for (const Case& c : cases) {
    notes.notes.clear();
    files.files["t.scx"] = c.source;
    ASSERT_TRUE(script.LoadMainScript("t.scx"));
    ASSERT_TRUE(script.Advance(1, true));
    const ScriptArgs& a = script.Args();
    const char* field = c.field == "s1" ? a.string1 : c.field == "s2" ? a.string2 : c.field == "label" ? a.label : a.text;
    EXPECT_EQ(std::strlen(field), c.length) << c.source.substr(0, 20);
    EXPECT_TRUE(notes.Has(c.note)) << c.source.substr(0, 20);
  }

  // A bracket expression keeps 1019 bytes: the digit that would make it 1 is cut.
  notes.notes.clear();
  EXPECT_EQ(First("/WAIT [" + std::string(1100, '0') + "1]"), "op=34 v=0");
  EXPECT_TRUE(notes.Has(ScriptNote::ExpressionTruncated));
  EXPECT_EQ(std::strlen(script.ExpressionText()), CScript::kExpressionSize - 1);
}

TEST_F(ScriptParseTest, NotesForSilentSurprises) {
  struct Case {
    const char* source;
    ScriptNote note;
  } cases[] = {
      {"/WAIT [1 +5]", ScriptNote::ExpressionCutByBlank},
      {"/WAIT [5\n]", ScriptNote::GroupSpansLine},
      {"/READ <BG", ScriptNote::GroupNotClosed},
      {"/SET \"abc\n/END", ScriptNote::GroupSpansLine},
      {"/SET \"abc", ScriptNote::GroupNotClosed},
      {"/WAIT [3", ScriptNote::GroupNotClosed},
      {"/SET \"\" 'x'", ScriptNote::EmptyGroupRunsOn},
  };
  for (const Case& c : cases) {
    notes.notes.clear();
    First(Crlf(c.source));
    EXPECT_TRUE(notes.Has(c.note)) << c.source;
  }
  // A clean command notes nothing.
  notes.notes.clear();
  First(Crlf("/MES [5] 'N' \"v\" <BG> (1,2) {1,2,3,4} @L text [3 ]"));
  EXPECT_TRUE(notes.notes.empty());
}

TEST_F(ScriptParseTest, ArgumentsOnlyWhenAsked) {
  files.files["t.scx"] = "/WAIT [$A=5] <BG>";
  ASSERT_TRUE(script.LoadMainScript("t.scx"));
  ASSERT_TRUE(script.Advance(1, false));
  EXPECT_EQ(Describe(script.Args()), "op=34");
  EXPECT_EQ(memory.Get("A"), 0);  // not evaluated either
  ASSERT_TRUE(script.GotoCommand(0));
  EXPECT_EQ(Describe(script.Args()), "op=34 t1=1 v=5");
  EXPECT_EQ(memory.Get("A"), 5);
}

}  // namespace
