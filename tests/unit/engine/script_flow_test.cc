// Moving through scripts: labels, label calls, nested files, load failures,
// the script state record, and the skips of IF blocks.
#include "engine/script.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <string>

#include "engine/command.h"
#include "engine/game_system.h"
#include "engine/system_store.h"
#include "engine/work_memory.h"
#include "media/file_source.h"
#include "platform/byte_io.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/memory_files.h"

namespace {

using CMemoryFiles = CMemoryFilesOf<std::string>;

std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class ScriptFlowTest : public ::testing::Test {
 protected:
  ScriptFlowTest() { script.SetFatalHandler([this] { ++fatalCount; }); }

  void Add(const std::string& name, const std::string& source) { files.files[name] = Crlf(source); }
  // The free text of the command the cursor stands on.
  std::string Text() const { return script.Args().text; }
  std::string Step() { return script.Advance(1, true) ? Text() : "<end>"; }

  CMemoryFiles files;
  CRecordingMessageBox box;
  CWorkMemory memory;
  CScript script{&memory, &files, &box};
  int fatalCount = 0;
};

TEST_F(ScriptFlowTest, LabelsAtTheEdgesAndInBetween) {
  Add("a.scx",
      "#top\n"
      "/MES one\n"
      "#Middle ; a comment after the name\n"
      "/MES two\n"
      "/MES three\n"
      "#end\n");
  ASSERT_TRUE(script.LoadMainScript("a.scx"));
  struct Case {
    const char* label;
    int32_t cursor;        // where the jump leaves the cursor
    const char* parsed;    // the command parsed by the jump ("" = none)
    const char* next;      // what Advance(1) reaches next
  } cases[] = {
      {"TOP", -1, "", "one\n"},
      {"MIDDLE", 0, "one\n", "two"},
      {"END", 2, "three\n", "<end>"},
  };
  // "one" is followed by the label line, which counts as a blank line.
  for (const Case& c : cases) {
    // Leave something in the argument block to see whether the jump parses.
    ASSERT_TRUE(script.GotoCommand(1));
    ASSERT_TRUE(script.GotoLabel(c.label)) << c.label;
    EXPECT_EQ(script.CurrentFrame().cursor, c.cursor) << c.label;
    // Without a parse the block still holds the command jumped from.
    EXPECT_EQ(Text(), *c.parsed ? c.parsed : "two") << c.label;
    EXPECT_EQ(Step(), c.next) << c.label;
  }
  EXPECT_EQ(fatalCount, 0);
  // Names are matched exactly: only the word of a command is upper-cased.
  EXPECT_FALSE(script.GotoLabel("top"));
  EXPECT_EQ(fatalCount, 1);

  // The label word of a command reaches the upper-cased name.
  Add("b.scx", "#loop\n/JUMP @loop\n");
  ASSERT_TRUE(script.LoadMainScript("b.scx"));
  ASSERT_TRUE(script.Advance(1, true));
  EXPECT_STREQ(script.Args().label, "LOOP");
  EXPECT_TRUE(script.GotoLabel(script.Args().label));
  EXPECT_EQ(script.CurrentFrame().cursor, -1);
}

TEST_F(ScriptFlowTest, MissingLabelIsFatal) {
  Add("scx\\a.scx", "/MES one\n");
  ASSERT_TRUE(script.LoadMainScript("scx\\a.scx"));
  ASSERT_TRUE(script.Advance(1, true));
  EXPECT_FALSE(script.GotoLabel("NOWHERE"));
  EXPECT_FALSE(script.CallLabel("NOWHERE"));
  EXPECT_EQ(fatalCount, 2);
  ASSERT_EQ(box.shown.size(), 2u);
  EXPECT_EQ(box.CaptionUtf8(0), "謎のラベル");
  EXPECT_EQ(box.TextUtf8(0), "scx\\a.scx に \n#NOWHERE　なんていうラベルねーぞｺﾞﾙｧ");
  EXPECT_EQ(box.shown[0].text,
            "scx\\a.scx \x82\xC9 \n#NOWHERE\x81\x40\x82\xC8\x82\xF1\x82\xC4\x82\xA2\x82\xA4\x83\x89"
            "\x83\x78\x83\x8B\x82\xCB\x81\x5B\x82\xBC\xBA\xDE\xD9\xA7");
  // Nothing moved and no call is pending.
  EXPECT_EQ(script.CurrentFrame().cursor, 0);
  EXPECT_EQ(script.CurrentFrame().callDepth, 0);
}

TEST_F(ScriptFlowTest, LabelCallsReturnToTheCallingCommand) {
  Add("a.scx",
      "/CALC [$N=$N+1] first\n"
      "/MES after\n"
      "/END\n"
      "#SUB\n"
      "/MES inside\n"
      "/RETURN\n");
  ASSERT_TRUE(script.LoadMainScript("a.scx"));
  ASSERT_EQ(Step(), "first");
  EXPECT_EQ(memory.Get("N"), 1);
  ASSERT_TRUE(script.CallLabel("SUB"));
  EXPECT_EQ(Step(), "inside");
  ASSERT_TRUE(script.ReturnFromLabel());
  // The calling command is parsed again, with its expression.
  EXPECT_EQ(Text(), "first");
  EXPECT_EQ(memory.Get("N"), 2);
  EXPECT_EQ(Step(), "after");
  EXPECT_FALSE(script.ReturnFromLabel());

  // Eight calls may be pending; a ninth is refused and does not move.
  for (int i = 0; i < ScriptFrame::kCallStackSize; ++i) ASSERT_TRUE(script.CallLabel("SUB")) << i;
  ASSERT_TRUE(script.GotoCommand(1));
  EXPECT_FALSE(script.CallLabel("SUB"));
  EXPECT_EQ(script.CurrentFrame().cursor, 1);
  EXPECT_EQ(script.CurrentFrame().callDepth, 8);
  EXPECT_EQ(fatalCount, 0);
}

TEST_F(ScriptFlowTest, NestedScripts) {
  Add("main.scx", "/MES m0\n/CALL \"sub.scx\" m1\n/MES m2\n");
  Add("sub.scx", "#S\n/MES s0\n/END\n");
  ASSERT_TRUE(script.LoadMainScript("main.scx"));
  EXPECT_EQ(script.FrameIndex(), 0);
  EXPECT_EQ(script.CurrentFrame().reserved, -1);
  EXPECT_EQ(Step(), "m0");
  EXPECT_EQ(Step(), "m1");
  ASSERT_TRUE(script.CallScript("sub.scx"));
  EXPECT_EQ(script.FrameIndex(), 1);
  EXPECT_STREQ(script.CurrentFrame().fileName, "sub.scx");
  EXPECT_EQ(script.GetLabel(0)->index, 0);  // the callee's labels
  EXPECT_EQ(Step(), "s0");
  ASSERT_TRUE(script.ReturnFromScript());
  // The caller's file comes back standing on its CALL, with its own tables.
  EXPECT_EQ(script.FrameIndex(), 0);
  EXPECT_EQ(Text(), "m1");
  EXPECT_EQ(script.GetLabel(0)->index, -1);
  EXPECT_EQ(Step(), "m2");
  EXPECT_FALSE(script.ReturnFromScript());
  EXPECT_EQ(script.FrameIndex(), -1);

  // Ten files may be nested; the eleventh is refused without a load.
  ASSERT_TRUE(script.LoadMainScript("main.scx"));
  for (int i = 1; i < CScript::kFrameCount; ++i) ASSERT_TRUE(script.CallScript("sub.scx")) << i;
  int loads = files.loads;
  EXPECT_FALSE(script.CallScript("sub.scx"));
  EXPECT_EQ(files.loads, loads);
  EXPECT_EQ(script.FrameIndex(), CScript::kFrameCount - 1);

  // A jump to a main script drops every nested file and pending call.
  ASSERT_TRUE(script.CallLabel("S"));
  ASSERT_TRUE(script.LoadMainScript("main.scx"));
  EXPECT_EQ(script.FrameIndex(), 0);
  EXPECT_EQ(script.CurrentFrame().callDepth, 0);
  EXPECT_EQ(script.CurrentFrame().cursor, -1);
  EXPECT_TRUE(box.shown.empty());
}

TEST_F(ScriptFlowTest, LoadFailures) {
  Add("main.scx", "#L\n/MES m0\n/MES m1\n");
  struct Case {
    const char* name;
    bool boxShown;
  } cases[] = {
      {"missing.scx", true},
      {"", false},
      {nullptr, false},
      // Longer than the frame keeps: it could not be reloaded, so it is refused.
      {"scx\\a_name_that_is_much_longer_than_sixty_three_bytes_of_file_name.scx", true},
  };
  for (const Case& c : cases) {
    if (c.name && *c.name) files.files[c.name] = "/MES x";
    files.files.erase("missing.scx");
    box.shown.clear();
    ASSERT_TRUE(script.LoadMainScript("main.scx"));
    EXPECT_FALSE(script.LoadMainScript(c.name));
    ASSERT_EQ(box.shown.size(), c.boxShown ? 1u : 0u);
    if (!c.boxShown) continue;
    EXPECT_EQ(box.CaptionUtf8(0), "読み込み失敗");
    EXPECT_EQ(box.shown[0].text, c.name);
    // A failed load leaves no text and empty tables.
    EXPECT_FALSE(script.HasText());
    EXPECT_EQ(script.CommandCount(), 0);
    EXPECT_EQ(script.FindLabel("L"), -1);
    EXPECT_STREQ(script.CurrentFrame().fileName, "");
    EXPECT_EQ(script.CurrentFrame().size, 0u);
    EXPECT_FALSE(script.Advance(1, true));
    EXPECT_FALSE(script.GotoCommand(0));
  }

  // A sub-script that cannot be loaded: the caller goes on at its CALL.
  box.shown.clear();
  ASSERT_TRUE(script.LoadMainScript("main.scx"));
  ASSERT_EQ(Step(), "m0");
  EXPECT_FALSE(script.CallScript("missing.scx"));
  EXPECT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(script.FrameIndex(), 0);
  EXPECT_EQ(Text(), "m0");
  EXPECT_EQ(Step(), "m1");
  EXPECT_EQ(script.FindLabel("L"), 0);
}

TEST_F(ScriptFlowTest, ZeroCommands) {
  for (const char* source : {"", "; only a comment\n#LABEL\n", "text before any command\n"}) {
    Add("z.scx", source);
    ASSERT_TRUE(script.LoadMainScript("z.scx")) << source;
    EXPECT_EQ(script.CommandCount(), 0);
    EXPECT_FALSE(script.Advance(1, true));
    EXPECT_EQ(script.CurrentFrame().cursor, -1);
  }
  // The label of a script without commands names index 0: a jump to it
  // leaves the cursor before the first command, and there is nothing next.
  Add("z.scx", "#LABEL\n");
  ASSERT_TRUE(script.LoadMainScript("z.scx"));
  EXPECT_TRUE(script.GotoLabel("LABEL"));
  EXPECT_EQ(script.CurrentFrame().cursor, -1);
  EXPECT_FALSE(script.Advance(1, true));
  EXPECT_EQ(fatalCount, 0);
}

TEST_F(ScriptFlowTest, TableLimits) {
  // 65 labels: the last one is not stored, so a jump to it is the missing-label error.
  std::string source;
  for (int i = 0; i <= CScript::kLabelCount; ++i) source += "#L" + std::to_string(i) + "\n/MES x\n";
  Add("labels.scx", source);
  ASSERT_TRUE(script.LoadMainScript("labels.scx"));
  EXPECT_TRUE(script.GotoLabel("L63"));
  EXPECT_EQ(script.CurrentFrame().cursor, 62);
  EXPECT_FALSE(script.GotoLabel("L64"));
  EXPECT_EQ(fatalCount, 1);

  // Duplicate names: the first wins.
  Add("dup.scx", "/MES a\n#D\n/MES b\n#D\n/MES c\n");
  ASSERT_TRUE(script.LoadMainScript("dup.scx"));
  ASSERT_TRUE(script.GotoLabel("D"));
  EXPECT_EQ(Step(), "b\n");

  // A label name over 15 bytes is kept cut; the word is cut the same way.
  Add("long.scx", "/MES a\n#A_VERY_LONG_LABEL_NAME\n/MES b\n");
  ASSERT_TRUE(script.LoadMainScript("long.scx"));
  EXPECT_STREQ(script.GetLabel(0)->name, "A_VERY_LONG_LAB");
  ASSERT_TRUE(script.GotoLabel("A_VERY_LONG_LABEL_NAME"));
  EXPECT_EQ(Step(), "b");

  // More commands than the table holds: the rest are not indexed.
  std::string many;
  many.reserve((CScript::kMaxCommands + 2) * 3);
  for (uint32_t i = 0; i < CScript::kMaxCommands + 2; ++i) many += "/IF";
  files.files["many.scx"] = many;
  ASSERT_TRUE(script.LoadMainScript("many.scx"));
  EXPECT_EQ(script.CommandCount(), static_cast<int32_t>(CScript::kMaxCommands));
  ASSERT_TRUE(script.GotoCommand(CScript::kMaxCommands - 1));
  EXPECT_FALSE(script.Advance(1, true));
  EXPECT_FALSE(script.GotoCommand(CScript::kMaxCommands));
}

TEST_F(ScriptFlowTest, AdvanceAndGotoCommand) {
  Add("a.scx", "/MES c0\n/MES c1\n/MES c2\n");
  ASSERT_TRUE(script.LoadMainScript("a.scx"));
  EXPECT_FALSE(script.Advance(-1, true));
  EXPECT_EQ(script.CurrentFrame().cursor, -1);
  EXPECT_EQ(Step(), "c0");
  EXPECT_TRUE(script.Advance(2, true));
  EXPECT_EQ(Text(), "c2");
  EXPECT_EQ(script.CurrentFrame().position, 18u);
  EXPECT_FALSE(script.Advance(1, true));
  EXPECT_EQ(script.CurrentFrame().cursor, 2);  // a failed step does not move
  EXPECT_TRUE(script.Advance(-2, true));
  EXPECT_EQ(Text(), "c0");
  EXPECT_FALSE(script.Advance(INT32_MAX, true));
  EXPECT_FALSE(script.Advance(INT32_MIN, true));
  EXPECT_TRUE(script.GotoCommand(-1));
  EXPECT_EQ(script.CurrentFrame().position, 0u);
  EXPECT_EQ(Step(), "c0");
}

TEST_F(ScriptFlowTest, SaveAndRestoreThreeDeepStack) {
  Add("main.scx", "/MES m0\n/CALL \"scx\\sub1.scx\" m1\n/MES m2\n");
  Add("scx\\sub1.scx", "/MES a0\n/CALL \"sub2.scx\" a1\n/MES a2\n");
  Add("sub2.scx", "/MES b0\n/CALL @L b1\n/MES b2\n#L\n/MES b3\n/RETURN\n");
  ASSERT_TRUE(script.LoadMainScript("main.scx"));
  ASSERT_TRUE(script.Advance(2, true));
  ASSERT_TRUE(script.CallScript("scx\\sub1.scx"));
  ASSERT_TRUE(script.Advance(2, true));
  ASSERT_TRUE(script.CallScript("sub2.scx"));
  ASSERT_TRUE(script.Advance(2, true));
  ASSERT_TRUE(script.CallLabel("L"));
  ASSERT_EQ(Step(), "b3");

  size_t size = 0;
  std::unique_ptr<uint8_t[]> record = script.SaveState(&size);
  ASSERT_EQ(size, CScript::kStateSize);
  // The layout: frame index, then ten 120-byte frames.
  CByteReader in(record.get(), size);
  EXPECT_EQ(in.I32(), 2);
  in.Seek(4 + 2 * ScriptFrame::kRecordSize);
  EXPECT_EQ(in.I32(), -1);  // reserved
  char name[ScriptFrame::kFileNameSize];
  in.Text(name, sizeof(name));
  EXPECT_STREQ(name, "sub2.scx");
  EXPECT_EQ(in.I32(), 3);   // cursor
  EXPECT_EQ(in.U32(), static_cast<uint32_t>(script.CommandOffset(3)));
  EXPECT_EQ(in.U32(), script.TextSize());
  EXPECT_EQ(in.I32(), 5);   // commands
  EXPECT_EQ(in.I32(), 1);   // callStack[0]: the CALL @L
  in.Seek(4 + 3 * ScriptFrame::kRecordSize - 4);
  EXPECT_EQ(in.I32(), 1);   // callDepth
  EXPECT_TRUE(in.ok());

  CScript restored(&memory, &files, &box);
  ASSERT_EQ(restored.RestoreState(record.get(), size), CScript::kStateSize);
  EXPECT_EQ(restored.FrameIndex(), 2);
  EXPECT_STREQ(restored.Args().text, "b3");  // its current command parsed again
  ASSERT_TRUE(restored.Advance(1, true));
  EXPECT_EQ(restored.Args().opcode, 69);  // RETURN
  ASSERT_TRUE(restored.ReturnFromLabel());
  EXPECT_STREQ(restored.Args().text, "b1");
  ASSERT_TRUE(restored.ReturnFromScript());
  EXPECT_STREQ(restored.Args().text, "a1");
  ASSERT_TRUE(restored.Advance(1, true));
  EXPECT_STREQ(restored.Args().text, "a2");
  ASSERT_TRUE(restored.ReturnFromScript());
  EXPECT_STREQ(restored.Args().text, "m1");
  EXPECT_STREQ(restored.CurrentFrame().fileName, "main.scx");

  // Saving the restored stack at the same point gives the same bytes.
  CScript again(&memory, &files, &box);
  ASSERT_EQ(again.RestoreState(record.get(), size), CScript::kStateSize);
  size_t againSize = 0;
  auto againRecord = again.SaveState(&againSize);
  ASSERT_EQ(againSize, size);
  EXPECT_EQ(std::memcmp(againRecord.get(), record.get(), size), 0);
  EXPECT_TRUE(box.shown.empty());
}

TEST_F(ScriptFlowTest, MalformedStateRecordsChangeNothing) {
  Add("a.scx", "/MES a0\n/MES a1\n");
  ASSERT_TRUE(script.LoadMainScript("a.scx"));
  ASSERT_EQ(Step(), "a0");
  size_t size = 0;
  auto good = script.SaveState(&size);
  auto patched = [&](size_t offset, int32_t value) {
    std::string bytes(reinterpret_cast<const char*>(good.get()), size);
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
    return bytes;
  };
  const size_t callDepth0 = 4 + ScriptFrame::kRecordSize - 4;
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"short", std::string(reinterpret_cast<const char*>(good.get()), size - 1)},
      {"frame index -1", patched(0, -1)},
      {"frame index 10", patched(0, 10)},
      {"call depth 9", patched(callDepth0, 9)},
      {"call depth -1", patched(callDepth0, -1)},
      {"unused frame's call depth", patched(callDepth0 + 5 * ScriptFrame::kRecordSize, 1000)},
  };
  Add("b.scx", "/MES b0\n");
  for (const Case& c : cases) {
    CScript other(&memory, &files, &box);
    ASSERT_TRUE(other.LoadMainScript("b.scx"));
    ASSERT_TRUE(other.Advance(1, true));
    EXPECT_EQ(other.RestoreState(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), 0u)
        << c.what;
    EXPECT_STREQ(other.CurrentFrame().fileName, "b.scx") << c.what;
    EXPECT_STREQ(other.Args().text, "b0") << c.what;
  }

  // A saved cursor beyond the file (the file changed since): nothing is
  // parsed and the next step fails, without reading outside the table.
  std::string far = patched(4 + 68, 500);
  CScript other(&memory, &files, &box);
  EXPECT_EQ(other.RestoreState(reinterpret_cast<const uint8_t*>(far.data()), far.size()), CScript::kStateSize);
  EXPECT_FALSE(other.Advance(1, true));
  EXPECT_TRUE(other.Advance(-500, true));
  EXPECT_STREQ(other.Args().text, "a0");
}

// A false IF whose event target "exec" matches skips twice: past its ELSE
// branch too, but never past the ENDIF that already closed the block.
TEST(IfBlockTest, AFalseConditionWithAMatchingEventSkipsAtMostToTheBlocksEnd) {
  struct Case {
    const char* what;
    const char* block;
    const char* ran;  // the variables set, in order
  } cases[] = {
      {"no ELSE: goes on after the ENDIF", "/IF <5> [0]\n/SET 'a' \"1\"\n/ENDIF\n", "cd"},
      {"with an ELSE: neither branch runs",
       "/IF <5> [0]\n/SET 'a' \"1\"\n/ELSE\n/SET 'b' \"1\"\n/ENDIF\n", "cd"},
      {"a nested block in the skipped branch",
       "/IF <5> [0]\n/IF [1]\n/SET 'a' \"1\"\n/ENDIF\n/ENDIF\n", "cd"},
      {"another event: the ELSE branch runs",
       "/IF <6> [0]\n/SET 'a' \"1\"\n/ELSE\n/SET 'b' \"1\"\n/ENDIF\n", "bcd"},
      {"a true condition skips once", "/IF <5> [1]\n/SET 'a' \"1\"\n/ELSE\n/SET 'b' \"1\"\n/ENDIF\n",
       "bcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMemoryFiles files;
    CRecordingMessageBox box;
    CSystemStore store;
    GameServices services;
    services.files = &files;
    services.messageBox = &box;
    services.store = &store;
    CGameSystem game(services);
    files.files["main.scx"] =
        Crlf(std::string("/SET 'exec' \"5\"\n") + c.block + "/SET 'c' \"1\"\n/SET 'd' \"1\"\n");
    ASSERT_TRUE(game.script->LoadMainScript("main.scx"));
    for (int i = 0; i < 20 && game.Execute() != kResultEnd; ++i) {
    }
    std::string ran;
    for (const char* name : {"a", "b", "c", "d"})
      if (game.work.Get(name) == 1) ran += name;
    EXPECT_EQ(ran, c.ran);
  }
}

}  // namespace
