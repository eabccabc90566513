// Fixture games played with scripted mouse and keys: clicks on typing text,
// menus opened by a right click, the wheel and bound keys and closed by
// SYSTEMMODE, skip while Ctrl is held, keyboard focus, the cancel of mode 10
// and the close question.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/shell.h"
#include "engine/game_system.h"
#include "engine/message_text.h"
#include "tests/e2e/game_harness.h"
#include "tests/e2e/play_fixture.h"

namespace {

using namespace playtest;

constexpr uint32_t kChoiceColour = 0xFF00C000;

bool HasFlag(const nlohmann::json& flags, int n) {
  for (const auto& f : flags)
    if (f == n) return true;
  return false;
}

TEST(InputPlay, AClickWhileTypingCompletesTheTextAndTheNextClickGoesOn) {
  CGameFixture game;
  WriteMessageWindow(game);
  game.WriteScript(kStartup, std::string("/WAIT\n") + kMessageWindowSetup +
                                 "/MES [1] alongmessagethattakesmanyticksofthetimertotypeoutcompletely\n"
                                 "/MESWAIT\n"
                                 "/SET 'after' \"1\"\n"
                                 "/KEYWAIT\n");
  struct Seen {
    bool typing = false;
    std::string after;
    int ink = 0;
  };
  std::vector<Seen> seen;
  PlayOptions options{.ticks = 14, .input = "3 click 400 500\n9 click 400 500\n"};
  options.onTick = [&](const TickView& v) {
    Seen s;
    if (v.game && v.game->services.messages) s.typing = v.game->services.messages->TypingNow();
    if (v.game) s.after = v.game->work.Get("after") == 1 ? "1" : "";
    // The window's own colour where no text goes.
    s.ink = v.frame.CountDiffering(20, 420, 780, 580, v.frame.At(5, 595));
    seen.push_back(s);
  };
  PlayResult run = game.Play(options);
  ASSERT_GE(seen.size(), 12u);
  // Still typing before the click (the test means something) ...
  EXPECT_TRUE(seen[1].typing);
  // ... the first click shows the whole text and does not go on ...
  EXPECT_FALSE(seen[3].typing);
  EXPECT_EQ(seen[3].after, "");
  EXPECT_EQ(seen[7].after, "");
  EXPECT_GT(seen[3].ink, seen[1].ink);
  EXPECT_EQ(seen[7].ink, seen[3].ink);
  // ... and the second one does; passing it marks it read.
  EXPECT_EQ(seen[9].after, "1");
  EXPECT_EQ(run.Work("after"), "1");
  EXPECT_TRUE(HasFlag(run.state["systemFlags"], 1001));
}

TEST(InputPlay, RightClickDuringAChoiceHidesItAndSystemModeShowsItAgain) {
  CGameFixture game;
  game.WriteBmp("sys/sel.bmp", 100, 20, kChoiceColour);
  game.WriteScript(kStartup,
                   "/WAIT\n"
                   "/CREATEBUTTON <SEL_1> \"sys\\sel.bmp\"\n"
                   "/CREATEBUTTON <SEL_2> \"sys\\sel.bmp\"\n"
                   "/QUESTION [2]\n"
                   "/SET 'after' \"1\"\n"
                   "/KEYWAIT\n");
  game.WriteScript("scx/S_SHORT_HIDE.scx",
                   "/ADD 'hidden' [1]\n"
                   "/KEYWAIT\n"
                   "/SYSTEMMODE\n");
  int modeInMenu = -1;
  std::string afterInMenu;
  uint32_t choiceDuringMenu = 0, choiceAfter = 0;
  PlayOptions options{.ticks = 70,
                      .input = "22 rclick 400 500\n"  // the choice is there, faded in
                               "30 click 400 500\n"   // leaves the menu
                               "60 click 170 266\n"}; // picks the second choice
  options.onTick = [&](const TickView& v) {
    if (!v.game) return;
    if (v.tick == 26) {
      modeInMenu = v.game->Mode();
      afterInMenu = v.game->work.Get("after") == 1 ? "1" : "";
      choiceDuringMenu = Rgb(v.frame.At(170, 266));
    }
    if (v.tick == 58) choiceAfter = Rgb(v.frame.At(170, 266));
  };
  PlayResult run = game.Play(options);
  EXPECT_EQ(run.Work("hidden"), "1");
  EXPECT_EQ(modeInMenu, 1);
  EXPECT_EQ(afterInMenu, "");
  // The choice waits on while the menu is open, and is asked anew after it.
  EXPECT_EQ(choiceDuringMenu, Rgb(kChoiceColour));
  EXPECT_EQ(run.CountCommands("QUESTION"), 2);
  EXPECT_EQ(run.CountCommands("SYSTEMMODE"), 1);
  EXPECT_EQ(choiceAfter, Rgb(kChoiceColour));
  // The choice is then answered as usual.
  EXPECT_EQ(run.Work("after"), "1");
  EXPECT_EQ(run.Work("answer"), "1");
  EXPECT_EQ(run.Work("mode"), "0");
}

TEST(InputPlay, CtrlHeldSkipsAndReleasingItStops) {
  CGameFixture game;
  WriteMessageWindow(game);
  std::string script = std::string("/WAIT\n") + kMessageWindowSetup;
  std::vector<std::string> names;
  for (int n = 10; n < 40; ++n) {  // two digits: no name is the start of another
    script += "/MES [" + std::to_string(n) + "] message" + std::to_string(n) + "\n/MESWAIT\n";
    script += "/SET 'm" + std::to_string(n) + "' \"1\"\n";
    names.push_back("m" + std::to_string(n));
  }
  script += "/KEYWAIT\n";
  game.WriteScript(kStartup, script);
  Milestones milestones(names);
  bool skipWhileHeld = false, skipAfterRelease = true;
  PlayOptions options{.ticks = 30,
                      .input = "3 press ctrl\n+1 press ctrl\n+1 press ctrl\n+1 release ctrl\n"};
  options.onTick = [&](const TickView& v) {
    milestones(v);
    if (!v.game) return;
    if (v.tick == 4) skipWhileHeld = v.game->SkipRequested();
    if (v.tick == 8) skipAfterRelease = v.game->SkipRequested();
  };
  PlayResult run = game.Play(options);
  EXPECT_TRUE(skipWhileHeld);
  EXPECT_FALSE(skipAfterRelease);
  // Messages went by while the key was held, and none after it was let go.
  EXPECT_GT(milestones.Count(6), 0);
  EXPECT_EQ(milestones.Count(30), milestones.Count(7));
  EXPECT_LT(milestones.Count(30), 30);
  EXPECT_FALSE(HasFlag(run.state["systemFlags"], 90));
}

TEST(InputPlay, CtrlSkipStopsAtAnUnreadMessageWithKidokuOn) {
  CGameFixture game;
  WriteMessageWindow(game);
  game.WriteScript(kStartup, std::string("/WAIT\n") + kMessageWindowSetup +
                                 "/SYSSET 'kidoku' [1]\n"
                                 "/SYSSET [1001]\n/SYSSET [1002]\n"
                                 "/MES [1] readbefore\n/MESWAIT\n/SET 'm1' \"1\"\n"
                                 "/MES [2] readbeforetoo\n/MESWAIT\n/SET 'm2' \"1\"\n"
                                 "/MES [3] neverread\n/MESWAIT\n/SET 'm3' \"1\"\n"
                                 "/KEYWAIT\n");
  PlayResult run = game.Play({.ticks = 30, .input = "3 press ctrl\n"});
  EXPECT_EQ(run.Work("m1"), "1");
  EXPECT_EQ(run.Work("m2"), "1");
  EXPECT_EQ(run.Work("m3"), "");
  EXPECT_EQ(run.state["lastCode"], 2);
  EXPECT_FALSE(HasFlag(run.state["systemFlags"], 1003));
}

TEST(InputPlay, TheWheelOpensTheShortBacklogOrReadsOn) {
  struct Case {
    const char* input;
    const char* log;    // the backlog script ran
    const char* after;  // the message was passed
  } cases[] = {
      {"5 wheel 1\n", "1", ""},      // away from the player: the backlog
      {"5 wheel 0.5\n", "1", ""},    // less than a notch counts as 0: the backlog too
      {"5 wheel -1\n+3 wheel -1\n", "", "1"},  // toward the player: as clicks on the text
      {"5 key pageup\n", "1", ""},
      {"5 key pagedown\n+3 key pagedown\n", "", "1"},
  };
  for (const Case& c : cases) {
    CGameFixture game;
    WriteMessageWindow(game);
    game.WriteScript(kStartup, std::string("/WAIT\n") + kMessageWindowSetup +
                                   "/MES [1] short\n/MESWAIT\n/SET 'after' \"1\"\n/KEYWAIT\n");
    game.WriteScript("scx/S_SHORT_LOG.scx", "/SET 'log' \"1\"\n/KEYWAIT\n/SYSTEMMODE\n");
    PlayResult run = game.Play({.ticks = 15, .input = c.input});
    EXPECT_EQ(run.Work("log"), c.log) << c.input;
    EXPECT_EQ(run.Work("after"), c.after) << c.input;
    EXPECT_EQ(run.Work("mode") == "1", std::string(c.log) == "1") << c.input;
  }
}

TEST(InputPlay, ReturnActivatesTheFocusedButton) {
  struct Case {
    const char* focus;
    const char* exec;
  } cases[] = {
      {"/FOCUSBUTTON <50>\n", "50"},  // also with button 49 active beside it
      {"/FOCUSBUTTON <49>\n", "49"},
      {"", "0"},  // no focus: Return is a click on nothing
  };
  for (const Case& c : cases) {
    CGameFixture game;
    // Panel buttons: a normal and a pointed face each.
    game.WriteScript(kStartup, std::string("/WAIT\n"
                                           "/CREATEBUTTON <49> {0,0,50,30} (100,100)\n"
                                           "/CREATEBUTTON <50> {0,0,50,30} (300,100)\n") +
                                   c.focus +
                                   "/KEYWAIT\n"
                                   "/SET 'picked' \"$exec\"\n"
                                   "/KEYWAIT\n");
    PlayResult run = game.Play({.ticks = 10, .input = "4 key return\n"});
    EXPECT_EQ(run.Work("picked"), c.exec) << c.focus;
  }
}

TEST(InputPlay, CancelReportsCmdCancelExceptInModeTen) {
  struct Case {
    const char* mode;
    const char* exec;
  } cases[] = {{"1", "52"}, {"10", "0"}, {"3", "52"}};
  for (const Case& c : cases) {
    CGameFixture game;
    game.WriteScript(kStartup, std::string("/WAIT\n/SET 'mode' \"") + c.mode +
                                   "\"\n/KEYWAIT\n/SET 'got' \"$exec\"\n/KEYWAIT\n");
    for (const char* input : {"4 rclick 10 10\n", "4 key escape\n"}) {
      PlayResult run = game.Play({.ticks = 8, .input = input});
      EXPECT_EQ(run.Work("got"), c.exec) << c.mode << " " << input;
    }
  }
}

TEST(InputPlay, ABoundKeyStartsItsScriptInNormalPlayOnly) {
  struct Case {
    const char* mode;
    const char* menu;
  } cases[] = {{"0", "1"}, {"1", ""}};
  for (const Case& c : cases) {
    CGameFixture game;
    game.WriteScript(kStartup, std::string("/WAIT\n"
                                           "/ALIASSET <2> 'f1' \"scx\\menu.scx\" [112]\n"
                                           "/SET 'mode' \"") +
                                   c.mode + "\"\n/KEYWAIT\n/KEYWAIT\n");
    game.WriteScript("scx/menu.scx", "/SET 'menu' \"1\"\n/KEYWAIT\n");
    PlayResult run = game.Play({.ticks = 8, .input = "4 key f1\n"});
    EXPECT_EQ(run.Work("menu"), c.menu) << c.mode;
    EXPECT_EQ(run.Work("mode"), c.mode[0] == '0' && *c.menu ? "1" : c.mode) << c.mode;
  }
}

TEST(InputPlay, CloseQuestionCancelKeepsPlayingAndOkEndsWithTheSystemDataWritten) {
  CGameFixture game;
  game.WriteScript(kStartup,
                   "/READSYSDAT \"sys.dat\"\n"
                   "/WAIT\n"
                   "/SYSSET 'volume' [77]\n"
                   "#LOOP\n/ADD 'n' [1]\n/WAIT [40]\n/JUMP @LOOP\n");
  int countAtCancel = 0, countBeforeOk = 0;
  PlayOptions options{.ticks = 40, .input = "5 answer cancel\n5 close\n15 answer ok\n15 close\n"};
  options.onTick = [&](const TickView& v) {
    if (!v.game) return;
    if (v.tick == 5) countAtCancel = v.game->work.Get("n");
    if (v.tick == 14) countBeforeOk = v.game->work.Get("n");
  };
  PlayResult run = game.Play(options);
  ASSERT_EQ(run.boxes.size(), 2u);
  for (const PlayResult::Box& box : run.boxes) {
    EXPECT_EQ(box.text, "ゲームを終了します");
    EXPECT_EQ(box.caption, "Velmora");
  }
  EXPECT_EQ(run.boxes[0].answer, platform::IDCANCEL);
  EXPECT_EQ(run.boxes[1].answer, platform::IDOK);
  // After Cancel the ticks came back and the game went on.
  EXPECT_GT(countBeforeOk, countAtCancel + 5);
  EXPECT_TRUE(run.ended);
  EXPECT_LT(run.ticks, 20);
  const std::filesystem::path data = game.Dir() / "sys.dat";
  ASSERT_TRUE(std::filesystem::exists(data));
  EXPECT_EQ(std::filesystem::file_size(data), 7168u);
  // The next run reads the setting back.
  game.WriteScript(kStartup, "/READSYSDAT \"sys.dat\"\n/SYSGET 'volume'\n/SET 'v' \"$ret\"\n/WAIT\n/KEYWAIT\n");
  EXPECT_EQ(game.Play({.ticks = 2}).Work("v"), "77");
}

}  // namespace

namespace {

TEST(InputPlay, DroppedScriptsRunOneAfterTheOther) {
  struct Case {
    const char* boot;
    const char* first;
    const char* second;
  } cases[] = {
      {"/SYSTEMBOOT 'dragdrop'\n", "1", "1"},  // the first runs till it waits, the second replaces it
      {"", "", ""},                           // the window takes no drops
  };
  for (const Case& c : cases) {
    CGameFixture game;
    game.WriteScript(kStartup, std::string(c.boot) + "/WAIT\n/KEYWAIT\n");
    game.WriteScript("a.scx", "/SET 'first' \"1\"\n/KEYWAIT\n/SET 'later' \"1\"\n/KEYWAIT\n");
    game.WriteScript("b.scx", "/SET 'second' \"1\"\n/KEYWAIT\n");
    PlayResult run = game.Play({.ticks = 8, .input = "4 drop a.scx b.scx\n"});
    EXPECT_EQ(run.Work("first"), c.first) << c.boot;
    EXPECT_EQ(run.Work("later"), "") << c.boot;
    EXPECT_EQ(run.Work("second"), c.second) << c.boot;
  }
}

}  // namespace
