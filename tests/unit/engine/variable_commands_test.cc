#include "engine/variable_commands.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "engine/alias_table.h"
#include "engine/work_memory.h"

namespace {

class VariableCommandsTest : public ::testing::Test {
 protected:
  // Runs the command through the opcode table, as the run loop will.
  int Run(int32_t opcode, const ScriptArgs& args) {
    const VariableCommand* command = FindVariableCommand(opcode);
    EXPECT_NE(command, nullptr) << opcode;
    if (!command) return -1;
    return command->handler(ctx, args);
  }
  static ScriptArgs Args(const char* name = "", const char* string = "", int32_t value = -1,
                         int32_t target = -1) {
    ScriptArgs a;
    std::strncpy(a.string2, name, sizeof(a.string2) - 1);
    std::strncpy(a.string1, string, sizeof(a.string1) - 1);
    a.value = value;
    a.target1 = target;
    return a;
  }
  static ScriptArgs Pair(int32_t first, int32_t second, int32_t value = -1) {
    ScriptArgs a;
    a.pair1 = first;
    a.pair2 = second;
    a.value = value;
    return a;
  }

  CWorkMemory memory;
  CAliasTables aliases;
  CVariableContext ctx{&memory, &aliases};
};

TEST_F(VariableCommandsTest, OpcodeTable) {
  struct Case {
    int32_t opcode;
    const char* name;
  } cases[] = {
      {70, "SETFLAG"}, {71, "RESETFLAG"}, {74, "CALC"},      {75, "ADD"},      {76, "SUB"},
      {77, "SET"},     {148, "ALIASINIT"}, {149, "ALIASSET"}, {150, "ALIASGET"},
  };
  for (const Case& c : cases) {
    const VariableCommand* command = FindVariableCommand(c.opcode);
    ASSERT_NE(command, nullptr) << c.opcode;
    EXPECT_STREQ(command->name, c.name);
    EXPECT_EQ(command->handler(ctx, ScriptArgs{}), 0) << c.name;
  }
  for (int32_t opcode : {-1, 0, 72, 73, 78, 147, 151, ScriptArgs::kUnknownOpcode}) {
    EXPECT_EQ(FindVariableCommand(opcode), nullptr) << opcode;
  }
}

TEST_F(VariableCommandsTest, FlagCommands) {
  struct Case {
    int32_t opcode;
    int32_t pair1, pair2, value;
    bool startSet;      // every flag set before the command
    int changedFirst;   // flags [changedFirst, changedLast) flip
    int changedLast;
    bool allClear;      // every flag clear afterwards
  } cases[] = {
      {kOpSetFlag, -1, -1, 5, false, 5, 6, false},
      {kOpResetFlag, -1, -1, 5, true, 5, 6, false},
      {kOpSetFlag, 2, -1, 7, false, 7, 8, false},  // half a pair is no pair
      {kOpSetFlag, -1, 9, 7, false, 7, 8, false},
      {kOpSetFlag, 3, 7, 0, false, 3, 7, false},
      {kOpResetFlag, 3, 7, 0, true, 3, 7, false},
      {kOpSetFlag, 0, 999, -1, true, 0, 0, true},
      {kOpResetFlag, 0, 999, -1, true, 0, 0, true},
      {kOpSetFlag, 7, 3, -1, false, 0, 0, false},
      {kOpSetFlag, 5, 5, -1, false, 0, 0, false},
      {kOpSetFlag, 2040, 100000, -1, false, 2040, 2048, false},
      {kOpResetFlag, -5, 3, -1, true, 0, 3, false},
      {kOpSetFlag, INT32_MIN, INT32_MAX, -1, false, 0, 2048, false},
      {kOpSetFlag, -1, -1, 2048, false, 0, 0, false},
      {kOpSetFlag, -1, -1, -1, false, 0, 0, false},
      {kOpSetFlag, 0, 1000, -1, false, 0, 1000, false},
  };
  for (const Case& c : cases) {
    memory.Reset();
    if (c.startSet) {
      for (int n = 0; n < CWorkMemory::kFlagCount; ++n) memory.SetFlag(n);
    }
    memory.Set("v", "4");
    EXPECT_EQ(Run(c.opcode, Pair(c.pair1, c.pair2, c.value)), 0);
    for (int n = 0; n < CWorkMemory::kFlagCount; ++n) {
      bool flipped = n >= c.changedFirst && n < c.changedLast;
      bool expected = c.allClear ? false : (flipped ? !c.startSet : c.startSet);
      ASSERT_EQ(memory.GetFlag(n), expected)
          << "opcode " << c.opcode << " pair (" << c.pair1 << ", " << c.pair2 << ") value " << c.value
          << " flag " << n;
    }
    EXPECT_EQ(memory.Get("v"), 4);
  }
}

TEST_F(VariableCommandsTest, SetAddSub) {
  Run(kOpSet, Args("se", "4"));
  EXPECT_EQ(memory.Get("se"), 4);
  // ADD of a longer name reaches the stored shorter one.
  Run(kOpAdd, Args("select", "", 3));
  EXPECT_EQ(memory.Get("se"), 7);
  EXPECT_STREQ(memory.GetName(1), "");
  Run(kOpSub, Args("se", "", 10));
  EXPECT_STREQ(memory.GetText(0), "-3");

  // A new name starts from 0.
  Run(kOpAdd, Args("count", "", 2));
  EXPECT_EQ(memory.Get("count"), 2);

  // Arithmetic wraps at 32 bits.
  Run(kOpSet, Args("big", "2147483647"));
  Run(kOpAdd, Args("big", "", 1));
  EXPECT_STREQ(memory.GetText(memory.Lookup("big")), "-2147483648");
  Run(kOpSub, Args("big", "", 1));
  EXPECT_STREQ(memory.GetText(memory.Lookup("big")), "2147483647");

  // SET keeps the text as given; without one the variable becomes empty.
  Run(kOpSet, Args("name", "\x82\xA0\x82\xA2"));
  EXPECT_STREQ(memory.GetText(memory.Lookup("name")), "\x82\xA0\x82\xA2");
  Run(kOpSet, Args("name"));
  EXPECT_STREQ(memory.GetText(memory.Lookup("name")), "");
  EXPECT_EQ(memory.Get("name"), 0);

  // Digit names reach flags.
  Run(kOpSet, Args("12", "1"));
  EXPECT_TRUE(memory.GetFlag(12));
  Run(kOpSub, Args("12", "", 1));
  EXPECT_FALSE(memory.GetFlag(12));

  // CALC changes nothing.
  std::string before(CWorkMemory::kImageSize, '\0'), after(CWorkMemory::kImageSize, '\0');
  memory.SaveImage(reinterpret_cast<uint8_t*>(before.data()));
  Run(kOpCalc, Args("se", "99", 99));
  memory.SaveImage(reinterpret_cast<uint8_t*>(after.data()));
  EXPECT_EQ(before, after);
}

TEST_F(VariableCommandsTest, AliasCommands) {
  // Table 1 by number; "ret" holds the first number stored under a name.
  Run(kOpAliasSet, Args("Hero", "Taro", 11, 1));
  Run(kOpAliasSet, Args("HERO", "Jiro", 22, 1));
  Run(kOpAliasGet, Args("hero", "", -1, 1));
  EXPECT_STREQ(memory.GetText(memory.Lookup("ret")), "11");
  EXPECT_STREQ(aliases.namePlates().GetValue("hero"), "Taro");
  Run(kOpAliasGet, Args("nobody", "", -1, 1));
  EXPECT_EQ(memory.Get("ret"), 0);

  // No target means table 0.
  Run(kOpAliasSet, Args("BG", "cg\\bg", -1));
  EXPECT_STREQ(aliases.aliases().GetValue("bg"), "cg\\bg");
  Run(kOpAliasGet, Args("bg"));
  EXPECT_STREQ(memory.GetText(memory.Lookup("ret")), "-1");  // an unset number reads back as -1

  // Key bindings: number is the key code.
  Run(kOpAliasSet, Args("save", "sys\\save.scx", 0x70, 2));
  EXPECT_STREQ(aliases.keyBindings().FindValueByNumber(0x70), "sys\\save.scx");

  // A full table stores nothing more.
  for (int i = 0; i < CAliasTables::kNamePlateCapacity - 3; ++i) {
    Run(kOpAliasSet, Args(("n" + std::to_string(i)).c_str(), "x", i, 1));
  }
  Run(kOpAliasSet, Args("last", "x", 500, 1));
  Run(kOpAliasSet, Args("overflow", "x", 600, 1));
  EXPECT_EQ(aliases.namePlates().Find("overflow"), nullptr);
  Run(kOpAliasGet, Args("last", "", -1, 1));
  EXPECT_EQ(memory.Get("ret"), 500);

  // A table number outside 0..2 is ignored by all three commands.
  memory.Set("ret", "77");
  Run(kOpAliasSet, Args("odd", "x", 1, 3));
  Run(kOpAliasGet, Args("hero", "", -1, 3));
  Run(kOpAliasInit, Args("", "", -1, 3));
  EXPECT_EQ(memory.Get("ret"), 77);
  for (int t = 0; t < CAliasTables::kTableCount; ++t) EXPECT_EQ(aliases.Get(t)->Find("odd"), nullptr);
  EXPECT_NE(aliases.namePlates().Find("hero"), nullptr);

  // ALIASINIT clears only the table it names.
  Run(kOpAliasInit, Args("", "", -1, 1));
  EXPECT_EQ(aliases.namePlates().Find("hero"), nullptr);
  EXPECT_NE(aliases.aliases().Find("bg"), nullptr);
  Run(kOpAliasInit, Args());
  EXPECT_EQ(aliases.aliases().Find("bg"), nullptr);
  EXPECT_NE(aliases.keyBindings().Find("save"), nullptr);
}

TEST_F(VariableCommandsTest, MissingStoresAreHarmless) {
  CVariableContext empty;
  for (int32_t opcode : {70, 71, 74, 75, 76, 77, 148, 149, 150}) {
    EXPECT_EQ(FindVariableCommand(opcode)->handler(empty, Args("x", "1", 1, 0)), 0) << opcode;
  }
}

}  // namespace
