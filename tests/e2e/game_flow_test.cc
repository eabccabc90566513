// Fixture games that steer the script: branches, calls and jumps between
// labels and files, the ends of scripts, timed waits, skip mode, the
// autopilot, and fatal script errors. Played headless, tick by tick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell.h"
#include "engine/game_system.h"
#include "tests/e2e/game_harness.h"

namespace {

constexpr const char* kStartup = "scx/init_system.scx";
// The start-up script's first wait ends as soon as the window is open: the
// scripts begin with it, so that what follows runs in the game proper.
constexpr const char* kBootWait = "/WAIT\n";

// The first tick after which the work variable has the value, 0 if never.
struct FirstTick {
  std::string name;
  int value;
  int tick = 0;
  void operator()(const TickView& v) {
    if (!tick && v.game && v.game->work.Get(name.c_str()) == value) tick = v.tick;
  }
};

TEST(GameFlow, IfElseNestingRunsTheRightBranches) {
  CGameFixture game;
  game.WriteScript(kStartup, std::string(kBootWait) +
                   "; a false branch with a whole IF/ELSE block inside it\n"
                   "/IF [0]\n"
                   "/SET 'qa' \"1\"\n"
                   "/IF [1]\n"
                   "/SET 'qb' \"1\"\n"
                   "/ELSE\n"
                   "/SET 'qc' \"1\"\n"
                   "/ENDIF\n"
                   "/ELSE\n"
                   "/SET 'qd' \"1\"\n"
                   "/ENDIF\n"
                   "; a true branch whose inner IF is false: its ELSE runs\n"
                   "/IF [1]\n"
                   "/SET 'qe' \"1\"\n"
                   "/IF [0]\n"
                   "/SET 'qf' \"1\"\n"
                   "/ELSE\n"
                   "/SET 'qg' \"1\"\n"
                   "/ENDIF\n"
                   "/ELSE\n"
                   "/SET 'qh' \"1\"\n"
                   "/ENDIF\n"
                   "; an event test skips when exec equals its target\n"
                   "/SET 'exec' \"5\"\n"
                   "/IF <5>\n"
                   "/SET 'qi' \"1\"\n"
                   "/ENDIF\n"
                   "/IF <6>\n"
                   "/SET 'qj' \"1\"\n"
                   "/ENDIF\n"
                   "; no bracket expression counts as true\n"
                   "/IF\n"
                   "/SET 'qk' \"1\"\n"
                   "/ENDIF\n"
                   "/KEYWAIT\n");
  PlayResult run = game.Play({.ticks = 2});
  struct Case {
    const char* name;
    bool set;
  } cases[] = {{"qa", false}, {"qb", false}, {"qc", false}, {"qd", true},  {"qe", true}, {"qf", false},
               {"qg", true},  {"qh", false}, {"qi", false}, {"qj", true},  {"qk", true}};
  for (const Case& c : cases) EXPECT_EQ(run.Work(c.name), c.set ? "1" : "") << c.name;
  EXPECT_EQ(run.state["lastCode"], 3);
}

TEST(GameFlow, CallOfALabelReturnsAfterItAndEvaluatesTheCallAgain) {
  CGameFixture game;
  game.WriteScript(kStartup, std::string(kBootWait) +
                   "/SET 'count' \"0\"\n"
                   "/CALL [$count=$count+1] @SUB\n"
                   "/SET 'back' \"$count\"\n"
                   "/SET 'exec' \"5\"\n"
                   "/CALL <5> @EVENT\n"
                   "/CALL <6> @NOEVENT\n"
                   "/KEYWAIT\n"
                   "#SUB\n"
                   "/SET 'insub' \"$count\"\n"
                   "/RETURN\n"
                   "#EVENT\n"
                   "/SET 'event' \"1\"\n"
                   "/RETURN\n"
                   "#NOEVENT\n"
                   "/SET 'noevent' \"1\"\n"
                   "/RETURN\n");
  PlayResult run = game.Play({.ticks = 2});
  // The label saw the first evaluation; coming back parsed the CALL again.
  EXPECT_EQ(run.Work("insub"), "1");
  EXPECT_EQ(run.Work("back"), "2");
  EXPECT_EQ(run.Work("event"), "1");
  EXPECT_EQ(run.Work("noevent"), "");
  ASSERT_EQ(run.state["frames"].size(), 1u);
  EXPECT_EQ(run.state["frames"][0]["callDepth"], 0);
}

TEST(GameFlow, JumpWithAFileDropsTheWholeStack) {
  CGameFixture game;
  game.WriteScript(kStartup, std::string(kBootWait) + "/CALL \"scx\\sub.scx\"\n/SET 'notback' \"1\"\n/KEYWAIT\n");
  game.WriteScript("scx/sub.scx",
                   "/CALL @DEEP\n"
                   "#DEEP\n"
                   "/JUMP \"scx\\other.scx\" @THERE\n");
  game.WriteScript("scx/other.scx", "/SET 'skipped' \"1\"\n#THERE\n/SET 'there' \"1\"\n/KEYWAIT\n");
  PlayResult run = game.Play({.ticks = 2});
  EXPECT_EQ(run.Work("there"), "1");
  EXPECT_EQ(run.Work("skipped"), "");
  EXPECT_EQ(run.Work("notback"), "");
  ASSERT_EQ(run.state["frames"].size(), 1u);
  EXPECT_EQ(run.state["frames"][0]["file"], "scx\\other.scx");
  EXPECT_EQ(run.state["frames"][0]["callDepth"], 0);
}

TEST(GameFlow, EndOfASubScriptContinuesTheCallerAndEndOfTheMainOneAsksToQuit) {
  CGameFixture game;
  game.WriteScript(kStartup,
                   "/CALL \"scx\\sub.scx\"\n"
                   "/SET 'after' \"1\"\n"
                   "/END [0]\n"
                   "/SET 'past' \"1\"\n"
                   "/WAIT\n"
                   "/END\n"
                   "/SET 'never' \"1\"\n");
  game.WriteScript("scx/sub.scx", "/SET 'insub' \"1\"\n/END\n/SET 'subnever' \"1\"\n");
  PlayResult run = game.Play({.ticks = 5});
  EXPECT_EQ(run.Work("insub"), "1");
  EXPECT_EQ(run.Work("subnever"), "");
  EXPECT_EQ(run.Work("after"), "1");
  EXPECT_EQ(run.Work("past"), "1");  // END [0] does nothing
  EXPECT_EQ(run.Work("never"), "");
  EXPECT_EQ(run.state["lastCode"], 8);
  // The headless box answers OK, so the program closes.
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, "ゲームを終了します");
  EXPECT_EQ(run.boxes[0].caption, "Velmora");
  EXPECT_EQ(run.boxes[0].style, platform::MB_OKCANCEL | platform::MB_ICONQUESTION);
  EXPECT_TRUE(run.ended);
  EXPECT_LT(run.ticks, 5);
}

TEST(GameFlow, ExitClosesWithoutAsking) {
  CGameFixture game;
  game.WriteScript(kStartup, "/WAIT\n/EXIT\n/SET 'never' \"1\"\n");
  PlayResult run = game.Play({.ticks = 5});
  EXPECT_TRUE(run.ended);
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(run.Work("never"), "");
}

TEST(GameFlow, TimedWaitsEndOnTheirTickAndSkipModeEndsThemAtOnce) {
  struct Case {
    const char* setup;
    const char* wait;
    int tick;  // the tick after which the script went on
  } cases[] = {
      {"", "/WAIT", 1},                    // no value: one tick
      {"", "/WAIT [200]", 5},
      {"", "/WAIT [0]", 1},
      {"", "/KEYWAIT [120]", 3},           // a time or a click
      {"", "/MESWAIT [80]", 2},
      {"/SYSSET [90]\n", "/WAIT [1000]", 1},  // skip mode
      {"/SYSSET [90]\n", "/WAIT [3]", 1},
      {"/SYSSET [90]\n", "/KEYWAIT [4000]", 1},
      {"/SYSSET [90]\n", "/MESWAIT", 1},   // a click wait ends as soon as nothing is busy
  };
  for (const Case& c : cases) {
    CGameFixture game;
    // Skip mode is switched off when the window opens: the setup runs
    // after the boot wait.
    game.WriteScript(kStartup, kBootWait + std::string(c.setup) + c.wait + "\n/SET 'done' \"1\"\n/KEYWAIT\n");
    FirstTick done{"done", 1};
    PlayOptions options{.ticks = 12};
    options.onTick = std::ref(done);
    PlayResult run = game.Play(options);
    EXPECT_EQ(done.tick, c.tick) << c.setup << c.wait;
  }
}

TEST(GameFlow, WaitsWithoutATimeLimitOrAClickNeverEndByThemselves) {
  for (const char* wait : {"/KEYWAIT", "/MESWAIT"}) {
    CGameFixture game;
    game.WriteScript(kStartup, kBootWait + std::string(wait) + "\n/SET 'done' \"1\"\n");
    PlayResult run = game.Play({.ticks = 20});
    EXPECT_EQ(run.Work("done"), "") << wait;
    EXPECT_FALSE(run.ended);
  }
}

TEST(GameFlow, AutopilotResumesByItsOwnClock) {
  CGameFixture game;
  // AUTOWAIT counts from AUTOPILOT, not from itself: after a wait of 6 s
  // an AUTOWAIT of 5 s is already over at the next tick.
  game.WriteScript(kStartup,
                   "/WAIT\n"  // the boot wait
                   "/AUTOPILOT\n"
                   "/AUTOWAIT [400]\n"
                   "/SET 'first' \"1\"\n"
                   "/WAIT [6000]\n"
                   "/SET 'second' \"1\"\n"
                   "/AUTOWAIT [5000]\n"
                   "/SET 'third' \"1\"\n"
                   "/MESWAIT\n"
                   "/SET 'never' \"1\"\n");
  FirstTick first{"first", 1}, second{"second", 1}, third{"third", 1};
  PlayOptions options{.ticks = 200};
  options.onTick = [&](const TickView& v) {
    first(v);
    second(v);
    third(v);
  };
  PlayResult run = game.Play(options);
  // AUTOPILOT ran as the window opened, at time 0: 400 ms later is tick
  // 10, and the wait ends on the first tick past it.
  EXPECT_EQ(first.tick, 400 / 40 + 1);
  EXPECT_EQ(second.tick, 6000 / 40 + 1);
  EXPECT_EQ(third.tick, second.tick + 1);
  // A wait without a time limit is not ended by the autopilot clock.
  EXPECT_EQ(run.Work("never"), "");
  EXPECT_EQ(run.state["autopilot"], true);
}

TEST(GameFlow, AnUnknownCommandOrLabelShowsItsBoxAndEndsTheRun) {
  struct Case {
    const char* script;
    const char* caption;
    const char* text;
  } cases[] = {
      {"/SET 'a' \"1\"\n/FOO\n/SET 'b' \"1\"\n", "謎のコマンド", "scx\\init_system.scx の \n/FOO ってなんすか？"},
      {"/SET 'a' \"1\"\n/WAIT\n/BAR\n/SET 'b' \"1\"\n/KEYWAIT\n", "謎のコマンド",
       "scx\\init_system.scx の \n/BAR ってなんすか？"},
      {"/SET 'a' \"1\"\n/WAIT\n/JUMP @NOWHERE\n/SET 'b' \"1\"\n/KEYWAIT\n", "謎のラベル",
       "scx\\init_system.scx に \n#NOWHERE　なんていうラベルねーぞｺﾞﾙｧ"},
      // An unknown command in a branch that is skipped is still read.
      {"/SET 'a' \"1\"\n/IF [0]\n/BAZ\n/ENDIF\n/SET 'b' \"1\"\n/KEYWAIT\n", "謎のコマンド",
       "scx\\init_system.scx の \n/BAZ ってなんすか？"},
  };
  for (const Case& c : cases) {
    CGameFixture game;
    game.WriteScript(kStartup, c.script);
    PlayResult run = game.Play({.ticks = 10});
    ASSERT_EQ(run.boxes.size(), 1u) << c.script;
    EXPECT_EQ(run.boxes[0].caption, c.caption);
    EXPECT_EQ(run.boxes[0].text, c.text);
    EXPECT_TRUE(run.ended) << c.script;
    EXPECT_LE(run.ticks, 2);
    EXPECT_EQ(run.Work("a"), "1");
    EXPECT_EQ(run.Work("b"), "");
    EXPECT_EQ(run.state["fatalError"], true);
  }
}

TEST(GameFlow, RunningPastTheLastCommandIdles) {
  CGameFixture game;
  game.WriteScript(kStartup, "/ADD 'runs' [1]\n");
  PlayResult run = game.Play({.ticks = 10});
  EXPECT_EQ(run.Work("runs"), "1");
  EXPECT_EQ(run.state["lastCode"], 0);
  EXPECT_FALSE(run.ended);
}

TEST(GameFlow, TraceNamesEachCommandWhereItStands) {
  CGameFixture game;
  game.WriteScript(kStartup, "; first line\n/SET 'a' \"1\"\n\n/WAIT [40]\n/KEYWAIT\n/KEYWAIT\n");
  PlayResult run = game.Play({.ticks = 3});
  std::vector<std::string> expected = {
      "scx\\init_system.scx:2 #0 SET -> 1",
      "scx\\init_system.scx:4 #1 WAIT -> 6",
      "scx\\init_system.scx:5 #2 KEYWAIT -> 3",  // once the window is open
  };
  EXPECT_EQ(run.trace, expected);
}

}  // namespace
