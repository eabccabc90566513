// Going back a line with the rewind key in played fixture games: the
// picture and the variables come back as they were at that line, a choice
// can be taken the other way, and the game's own files are never touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "app/rewind.h"
#include "app/shell.h"
#include "engine/game_system.h"
#include "tests/e2e/game_harness.h"
#include "tests/e2e/play_fixture.h"
#include "tests/e2e/shell_session.h"

namespace {

using namespace playtest;

constexpr uint32_t kChoiceColour = 0xFF00C000;

// Every file of the game directory with its bytes.
std::map<std::string, std::string> FilesOf(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[std::filesystem::relative(e.path(), dir).string()] = bytes.str();
  }
  return files;
}

// Three lines, the third with a choice; each way has a line of its own. A
// save file and the system data file exist before the story starts.
void WriteChoiceScene(CGameFixture& game) {
  WriteMessageWindow(game);
  game.WriteBmp("bg/a.bmp", 800, 600, 0xFF406080);
  game.WriteBmp("bg/b.bmp", 800, 600, 0xFF804020);
  game.WriteBmp("sys/sel.bmp", 100, 20, kChoiceColour);
  game.WriteScript(kStartup, std::string("/READSYSDAT \"game.sys\"\n"
                                         "/SYSSET 'timeout' [50]\n"
                                         "/WAIT\n") +
                                 kMessageWindowSetup +
                                 "/SAVEDATA \"save01.dat\"\n"
                                 "/READ <BG> \"bg\\a.bmp\"\n"
                                 "/DISPON <BG>\n"
                                 "/MES [10] first line\n"
                                 "/MESWAIT\n"
                                 "/ADD 'step' [1]\n"
                                 "/READ <BG> \"bg\\b.bmp\"\n"
                                 "/DISPON <BG>\n"
                                 "/MES [11] second line\n"
                                 "/MESWAIT\n"
                                 "/ADD 'step' [1]\n"
                                 "/CREATEBUTTON <SEL_1> \"sys\\sel.bmp\"\n"
                                 "/CREATEBUTTON <SEL_2> \"sys\\sel.bmp\"\n"
                                 "/MES [12] which way\n"
                                 "/MESWAIT\n"
                                 "/QUESTION [2]\n"
                                 "/JUMP [$answer==1] @LEFT\n"
                                 "/SET 'right' \"1\"\n"
                                 "/MES [13] the right way\n"
                                 "/MESWAIT\n"
                                 "/KEYWAIT\n"
                                 "#LEFT\n"
                                 "/SET 'left' \"1\"\n"
                                 "/MES [14] the left way\n"
                                 "/MESWAIT\n"
                                 "/KEYWAIT\n");
}

TEST(Rewind, ThreeStepsBackAndTheOtherWayWithTheSamePicturesAndTheGamesFilesUntouched) {
  CGameFixture game;
  WriteChoiceScene(game);
  // Each line is passed once it has long been on show; the first choice
  // is taken, then the key goes back three times (to the choice, the line
  // with it and the line before) and the story is played on the other way.
  PlayOptions options{.ticks = 200,
                      .input = "20 click 400 500\n"    // first -> second
                               "40 click 400 500\n"    // second -> which way
                               "60 click 400 500\n"    // -> the choice
                               "80 click 170 266\n"    // the left way
                               "100 key backspace\n"   // -> the choice
                               "120 key left\n"        // -> which way
                               "140 key backspace\n"   // -> second
                               "160 click 400 500\n"   // second -> which way
                               "175 click 400 500\n"   // -> the choice
                               "190 click 170 202\n"}; // the right way
  std::map<int, uint64_t> hash;
  std::map<int, std::string> left, step;
  std::map<std::string, std::string> filesBefore, filesAfter;
  options.onTick = [&](const TickView& v) {
    hash[v.tick] = v.frame.Hash();
    if (!v.game) return;
    left[v.tick] = v.game->work.Get("left") == 1 ? "1" : "";
    step[v.tick] = std::to_string(v.game->work.Get("step"));
    if (v.tick == 95) filesBefore = FilesOf(game.Dir());
    if (v.tick == 199) filesAfter = FilesOf(game.Dir());
  };
  PlayResult run = game.Play(options);

  // The way the test means something: the lines look different, the first
  // way was taken.
  ASSERT_NE(hash[39], hash[59]);
  ASSERT_NE(hash[59], hash[79]);
  ASSERT_EQ(left[95], "1");
  ASSERT_EQ(step[95], "2");
  ASSERT_TRUE(filesBefore.count("save01.dat"));
  ASSERT_TRUE(filesBefore.count("game.sys"));

  // Each step back shows the line as it was first shown.
  EXPECT_EQ(hash[115], hash[79]) << "the choice";
  EXPECT_EQ(hash[135], hash[59]) << "the line with the choice";
  EXPECT_EQ(hash[155], hash[39]) << "the line before";
  // The variables went back with it, and came forward again as played.
  EXPECT_EQ(left[115], "");
  EXPECT_EQ(step[155], "1");
  EXPECT_EQ(hash[170], hash[59]);
  EXPECT_EQ(hash[185], hash[79]);

  EXPECT_EQ(run.Work("right"), "1");
  EXPECT_EQ(run.Work("left"), "");
  EXPECT_EQ(run.Work("step"), "2");
  EXPECT_EQ(filesAfter, filesBefore);
}

// A menu: the key does nothing inside it, and back from it one step goes
// to the line before the one the menu was opened at (not to that line
// again). A load from a second menu starts afresh: nothing before the
// loaded line can be gone back to.
TEST(Rewind, DoesNotCrossAMenuOrALoad) {
  CGameFixture game;
  WriteMessageWindow(game);
  game.WriteScript(kStartup, std::string("/WAIT\n") + kMessageWindowSetup +
                                 "/ALIASSET <2> 'load' \"scx\\S_LOAD.scx\" [76]\n"
                                 "/SET 'at' \"1\"\n/MES [10] one\n/MESWAIT\n"
                                 "/SET 'at' \"2\"\n/MES [11] two\n/MESWAIT\n"
                                 "/SET 'at' \"3\"\n/MES [12] three\n/MESWAIT\n"
                                 "/SET 'at' \"4\"\n/MES [13] four\n/MESWAIT\n"
                                 "/KEYWAIT\n");
  // The right-click menu saves the line it was opened at.
  game.WriteScript("scx/S_SHORT_HIDE.scx",
                   "/SAVEDATA [0] (0,1) 'here'\n"
                   "/SET 'inmenu' \"1\"\n"
                   "/KEYWAIT\n"
                   "/SET 'inmenu' \"0\"\n"
                   "/SYSTEMMODE\n");
  game.WriteScript("scx/S_LOAD.scx", "/LOADDATA (0,1) [3]\n/LOADDATA [3]\n/SYSTEMMODE\n");
  PlayOptions options{.ticks = 150,
                      .input = "20 click 400 500\n"    // one -> two
                               "40 click 400 500\n"    // two -> three
                               "50 rclick 400 300\n"   // the menu at three
                               "60 key backspace\n"    // in the menu: nothing
                               "70 click 400 300\n"    // out of it
                               "80 key backspace\n"    // -> two
                               "90 click 400 500\n"    // two -> three
                               "100 click 400 500\n"   // three -> four
                               "110 key l\n"           // loads three
                               "125 key backspace\n"}; // nothing before it
  std::map<int, int> at, mode;
  options.onTick = [&](const TickView& v) {
    if (!v.game) return;
    at[v.tick] = v.game->work.Get("at");
    mode[v.tick] = v.game->Mode();
  };
  PlayResult run = game.Play(options);
  ASSERT_TRUE(std::filesystem::exists(game.Dir() / "save01.dat"));
  ASSERT_EQ(mode[65], 1);
  EXPECT_EQ(at[65], 3);
  EXPECT_EQ(mode[75], 0);
  EXPECT_EQ(at[75], 3);
  EXPECT_EQ(at[85], 2);
  EXPECT_EQ(at[105], 4);
  EXPECT_EQ(at[120], 3) << "the load";
  EXPECT_EQ(at[135], 3);
  EXPECT_EQ(run.Work("at"), "3");
}

// The controller's Back button goes back as Backspace does, and
// self-voicing says so. A game that binds Backspace keeps it: the key
// opens the game's own screen, and Left still goes back.
TEST(Rewind, ThePadsBackButtonAndTheKeysTheGameLeavesFree) {
  struct Case {
    const char* what;
    const char* binding;  // script lines before the story
    std::function<void(CShellSession&)> press;
    int expectAt;    // where the story stands afterwards
    int expectMode;  // 1: the game's bound screen opened
  } cases[] = {
      {"pad Back", "", [](CShellSession& s) { s.PadPress(platform::kPadBack); }, 1, 0},
      {"bound Backspace", "/ALIASSET <2> 'menu' \"scx\\S_MENU.scx\" [8]\n",
       [](CShellSession& s) { s.Key(platform::VK_BACK); }, 2, 1},
      {"Left beside a bound Backspace", "/ALIASSET <2> 'menu' \"scx\\S_MENU.scx\" [8]\n",
       [](CShellSession& s) { s.Key(platform::VK_LEFT); }, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CGameFixture game;
    WriteMessageWindow(game);
    game.WriteScript(kStartup, std::string("/WAIT\n") + kMessageWindowSetup + c.binding +
                                   "/SET 'at' \"1\"\n/MES [10] one\n/MESWAIT\n"
                                   "/SET 'at' \"2\"\n/MES [11] two\n/MESWAIT\n/KEYWAIT\n");
    game.WriteScript("scx/S_MENU.scx", "/KEYWAIT\n/SYSTEMMODE\n");
    std::unique_ptr<platform::CRecordingSpeech> speech;
    ShellOptions options;
    options.selfVoicing = true;
    CShellSession s(game, options, [&](platform::IPlatform& p, ShellOptions& o) {
      speech = std::make_unique<platform::CRecordingSpeech>(p.Clock());
      o.speech = speech.get();
    });
    ASSERT_TRUE(s.Ready());
    s.Ticks(10);
    s.Send(platform::WM_LBUTTONDOWN, 0, platform::MakePointLParam(400, 300));
    s.Send(platform::WM_LBUTTONUP, 0, platform::MakePointLParam(400, 300));
    s.Ticks(10);
    ASSERT_EQ(s.Game().work.Get("at"), 2);
    const size_t before = speech->Requests().size();
    c.press(s);
    s.Ticks(5);
    EXPECT_EQ(s.Game().work.Get("at"), c.expectAt);
    EXPECT_EQ(s.Game().Mode(), c.expectMode);
    bool said = false;
    for (size_t i = before; i < speech->Requests().size(); ++i)
      said = said || speech->Requests()[i].text == "Back to the previous line";
    EXPECT_EQ(said, c.expectAt == 1);
  }
}

}  // namespace
