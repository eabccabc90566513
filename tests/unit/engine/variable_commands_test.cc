/*
 * Runs the variable command family by opcode against a real game system, then reads the work
 * memory and the alias tables to see what changed. Two helpers fill ScriptArgs, and Run finds the
 * handler in the family's table and calls it with a new context on the fixture's game. Results are
 * read through `memory`, a reference into that game, and through the alias tables it was given.
 * State builds up across the calls within one test, so slot numbers and table counts depend on
 * their order.
 */
#include "engine/variable_commands.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "engine/alias_table.h"
#include "engine/command.h"
#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/script_args.h"
#include "engine/work_memory.h"

namespace {

class VariableCommandsTest : public ::testing::Test {
 protected:
  // The family's handler of an opcode, or null.
  static CommandHandler Find(int32_t opcode) {
    for (const CommandEntry& e : VariableCommands()) {
      if (e.opcode == opcode) return e.handler;
    }
    return nullptr;
  }
  // Runs the command through the family's table, as the run loop does.
  static int RunOn(CGameSystem& game, int32_t opcode, ScriptArgs args) {
    CommandHandler handler = Find(opcode);
    // EXPECT_NE records the failure but goes on, so the return below is what keeps a null handler
    // from being called.
    EXPECT_NE(handler, nullptr) << opcode;
    if (!handler) return -1;
    args.opcode = opcode;
    CommandContext ctx{game, args, nullptr, nullptr};
    return handler(ctx);
  }
  int Run(int32_t opcode, const ScriptArgs& args) { return RunOn(game, opcode, args); }
  // The name travels in string2 and the text in string1, the reverse of the parameter order. A
  // target of -1 stands for no target, which the alias commands take as table 0.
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

  // Declared before game because game's initialiser takes its address; memory comes last because
  // it binds to a member of game.
  CAliasTables aliases;
  CGameSystem game{[this] {
    GameServices services;
    services.aliases = &aliases;
    return services;
  }()};
  CWorkMemory& memory = game.work;
};

TEST_F(VariableCommandsTest, OpcodeTable) {
  // Literal numbers, so a changed opcode in the table fails here even if its op:: constant moves
  // with it.
  for (int32_t opcode : {70, 71, 74, 75, 76, 77, 148, 149, 150}) {
    EXPECT_EQ(Run(opcode, ScriptArgs{}), kResultNext) << opcode;
  }
  // Among these are the direct neighbours of the runs 70-71, 74-77 and 148-150; an opcode outside
  // the family must have no handler at all.
  for (int32_t opcode : {-1, 0, 72, 73, 78, 147, 151, ScriptArgs::kUnknownOpcode}) {
    EXPECT_EQ(Find(opcode), nullptr) << opcode;
  }
}

TEST_F(VariableCommandsTest, FlagCommands) {
  struct Case {
    int32_t opcode;
    int32_t pair1, pair2, value;
    bool startSet;      // every flag set before the command
    // The range is half open, as the pair itself is: SETFLAG 3, 7 changes flags 3 to 6. Equal
    // bounds mean that nothing flips. Bounds outside the table are clipped, so 2040, 100000 ends
    // at flag 2047 and -5, 3 starts at 0.
    int changedFirst;   // flags [changedFirst, changedLast) flip
    int changedLast;
    // The pair 0, 999 clears the whole table for either opcode, flags past 999 included, whereas
    // 0, 1000 is an ordinary range that SETFLAG fills up to 999.
    bool allClear;      // every flag clear afterwards
  } cases[] = {
      {op::SETFLAG, -1, -1, 5, false, 5, 6, false},
      {op::RESETFLAG, -1, -1, 5, true, 5, 6, false},
      {op::SETFLAG, 2, -1, 7, false, 7, 8, false},  // half a pair is no pair
      {op::SETFLAG, -1, 9, 7, false, 7, 8, false},
      {op::SETFLAG, 3, 7, 0, false, 3, 7, false},
      {op::RESETFLAG, 3, 7, 0, true, 3, 7, false},
      {op::SETFLAG, 0, 999, -1, true, 0, 0, true},
      {op::RESETFLAG, 0, 999, -1, true, 0, 0, true},
      {op::SETFLAG, 7, 3, -1, false, 0, 0, false},
      {op::SETFLAG, 5, 5, -1, false, 0, 0, false},
      {op::SETFLAG, 2040, 100000, -1, false, 2040, 2048, false},
      {op::RESETFLAG, -5, 3, -1, true, 0, 3, false},
      {op::SETFLAG, INT32_MIN, INT32_MAX, -1, false, 0, 2048, false},
      {op::SETFLAG, -1, -1, 2048, false, 0, 0, false},
      {op::SETFLAG, -1, -1, -1, false, 0, 0, false},
      {op::SETFLAG, 0, 1000, -1, false, 0, 1000, false},
  };
  for (const Case& c : cases) {
    memory.Reset();
    if (c.startSet) {
      for (int n = 0; n < CWorkMemory::kFlagCount; ++n) memory.SetFlag(n);
    }
    // A variable set beforehand shows that no flag command spills into the variables.
    memory.Set("v", "4");
    EXPECT_EQ(Run(c.opcode, Pair(c.pair1, c.pair2, c.value)), kResultNext);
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
  Run(op::SET, Args("se", "4"));
  EXPECT_EQ(memory.Get("se"), 4);
  // ADD of a longer name reaches the stored shorter one.
  Run(op::ADD, Args("select", "", 3));
  EXPECT_EQ(memory.Get("se"), 7);
  // Slot 1 is still unnamed, so ADD reused slot 0 and took no second one.
  EXPECT_STREQ(memory.GetName(1), "");
  Run(op::SUB, Args("se", "", 10));
  EXPECT_STREQ(memory.GetText(0), "-3");

  // A new name starts from 0.
  Run(op::ADD, Args("count", "", 2));
  EXPECT_EQ(memory.Get("count"), 2);

  // Arithmetic wraps at 32 bits.
  Run(op::SET, Args("big", "2147483647"));
  Run(op::ADD, Args("big", "", 1));
  EXPECT_STREQ(memory.GetText(memory.Lookup("big")), "-2147483648");
  Run(op::SUB, Args("big", "", 1));
  EXPECT_STREQ(memory.GetText(memory.Lookup("big")), "2147483647");

  // SET keeps the text as given; without one the variable becomes empty.
  Run(op::SET, Args("name", "\x82\xA0\x82\xA2"));
  EXPECT_STREQ(memory.GetText(memory.Lookup("name")), "\x82\xA0\x82\xA2");
  Run(op::SET, Args("name"));
  EXPECT_STREQ(memory.GetText(memory.Lookup("name")), "");
  EXPECT_EQ(memory.Get("name"), 0);

  // Digit names reach flags.
  Run(op::SET, Args("12", "1"));
  EXPECT_TRUE(memory.GetFlag(12));
  Run(op::SUB, Args("12", "", 1));
  EXPECT_FALSE(memory.GetFlag(12));

  // CALC changes nothing.
  std::string before(CWorkMemory::kImageSize, '\0'), after(CWorkMemory::kImageSize, '\0');
  memory.SaveImage(reinterpret_cast<uint8_t*>(before.data()));
  Run(op::CALC, Args("se", "99", 99));
  memory.SaveImage(reinterpret_cast<uint8_t*>(after.data()));
  EXPECT_EQ(before, after);
}

TEST_F(VariableCommandsTest, AliasCommands) {
  // Table 1 by number; "ret" holds the first number stored under a name.
  Run(op::ALIASSET, Args("Hero", "Taro", 11, 1));
  // This name differs only in case, and the lookups below still find the first entry, 11 and Taro.
  // The duplicate nevertheless takes a place of its own, which the capacity count further down
  // depends on.
  Run(op::ALIASSET, Args("HERO", "Jiro", 22, 1));
  Run(op::ALIASGET, Args("hero", "", -1, 1));
  EXPECT_STREQ(memory.GetText(memory.Lookup("ret")), "11");
  EXPECT_STREQ(aliases.namePlates().GetValue("hero"), "Taro");
  Run(op::ALIASGET, Args("nobody", "", -1, 1));
  EXPECT_EQ(memory.Get("ret"), 0);

  // No target means table 0.
  Run(op::ALIASSET, Args("BG", "cg\\bg", -1));
  EXPECT_STREQ(aliases.aliases().GetValue("bg"), "cg\\bg");
  Run(op::ALIASGET, Args("bg"));
  EXPECT_STREQ(memory.GetText(memory.Lookup("ret")), "-1");  // an unset number reads back as -1

  // Key bindings: number is the key code.
  Run(op::ALIASSET, Args("save", "sys\\save.scx", 0x70, 2));
  EXPECT_STREQ(aliases.keyBindings().FindValueByNumber(0x70), "sys\\save.scx");

  // A full table stores nothing more.
  for (int i = 0; i < CAliasTables::kNamePlateCapacity - 3; ++i) {
    // Hero and HERO already hold two places, so capacity - 3 more leave one free: "last" takes it
    // and "overflow" finds none.
    Run(op::ALIASSET, Args(("n" + std::to_string(i)).c_str(), "x", i, 1));
  }
  Run(op::ALIASSET, Args("last", "x", 500, 1));
  Run(op::ALIASSET, Args("overflow", "x", 600, 1));
  EXPECT_EQ(aliases.namePlates().Find("overflow"), nullptr);
  Run(op::ALIASGET, Args("last", "", -1, 1));
  EXPECT_EQ(memory.Get("ret"), 500);

  // A table number outside 0..2 is ignored by all three commands.
  memory.Set("ret", "77");
  Run(op::ALIASSET, Args("odd", "x", 1, 3));
  Run(op::ALIASGET, Args("hero", "", -1, 3));
  Run(op::ALIASINIT, Args("", "", -1, 3));
  EXPECT_EQ(memory.Get("ret"), 77);
  for (int t = 0; t < CAliasTables::kTableCount; ++t) EXPECT_EQ(aliases.Get(t)->Find("odd"), nullptr);
  EXPECT_NE(aliases.namePlates().Find("hero"), nullptr);

  // ALIASINIT clears only the table it names.
  Run(op::ALIASINIT, Args("", "", -1, 1));
  EXPECT_EQ(aliases.namePlates().Find("hero"), nullptr);
  EXPECT_NE(aliases.aliases().Find("bg"), nullptr);
  // Without a target this clears table 0, and the key bindings in table 2 stay.
  Run(op::ALIASINIT, Args());
  EXPECT_EQ(aliases.aliases().Find("bg"), nullptr);
  EXPECT_NE(aliases.keyBindings().Find("save"), nullptr);
}

TEST_F(VariableCommandsTest, MissingStoresAreHarmless) {
  CGameSystem withoutAliases;
  for (int32_t opcode : {70, 71, 74, 75, 76, 77, 148, 149, 150}) {
    // Target 0 is a valid table number, so the alias commands cannot drop out on the number and
    // have to cope with the absent tables.
    EXPECT_EQ(RunOn(withoutAliases, opcode, Args("x", "1", 1, 0)), kResultNext) << opcode;
  }
}

}  // namespace
