// The shell's commands played headless: typing into the text entry box and
// the name dialog, saving a game and loading it in a new run, the slot
// pictures of a save screen, movies, the screen mode, archives built and
// opened by a script, and settings kept in the system data file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/game_system.h"
#include "tests/e2e/game_harness.h"
#include "tests/e2e/host_fixture.h"
#include "tests/unit/media/movie_fixture.h"

namespace {

using shelltest::Rgb;

// Plays small scripted games without a window and checks what the shell's commands did. Each test
// writes a start-up script into a CGameFixture directory and plays it for a fixed number of ticks
// with input timed by tick. Scripts copy return values into work variables with /SET, which the
// test reads through the PlayResult after the run; what exists only during the run, such as object
// texts or the edit box, is caught by the tick callback. The directory outlives a single Play, so
// a second Play on the same fixture is a new run that finds the files left by the first.
constexpr const char* kStartup = "scx/init_system.scx";
// Kept as raw Shift-JIS, two bytes a character, because ObjectText hands back the engine's bytes
// unconverted and the comparison is byte for byte.
const std::string kUnusedSjis = "\x96\xA2\x8E\x67\x97\x70";  // 未使用

// Input is one event per line, led by the tick at which it happens: "5 type hello" types at tick
// 5, "8 key return" presses Enter at tick 8. The callback is optional and may find no game in its
// TickView, so callbacks check before they look inside.
PlayOptions Options(uint32_t ticks, std::string input = "", std::function<void(const TickView&)> onTick = {}) {
  PlayOptions options;
  options.ticks = ticks;
  options.input = std::move(input);
  options.onTick = std::move(onTick);
  return options;
}

// ---------------------------------------------------------------------------
// Text entry
// ---------------------------------------------------------------------------

TEST(HostCommandsE2E, EditBoxTextConfirmedWithEnterIsReadBack) {
  CGameFixture game;
  game.WriteScript(kStartup,
                   "/WAIT\n"
                   "/SETTEXTAREA <TMP> {100,100,500,140}\n"
                   "/SETTEXTAREA <CHR_1> {100,200,500,240}\n"
                   "/EDITOPEN <TMP>\n"
                   "/KEYWAIT\n"
                   "/SET 'entered' \"$exec\"\n"
                   "/EDITGET\n"
                   "/SET 'text' \"$ret\"\n"
                   "/SET 'flag' \"$exec\"\n"
                   "/EDITATTACH <CHR_1>\n"
                   "/RESETTEXT\n"
                   "/EDITATTACH\n"
                   "/EDITCLOSE\n"
                   "/KEYWAIT\n");
  // The callback samples at two moments around the input: tick 4, before the typing at 5, when the
  // box must be open, and tick 20, well after Enter at 8, when the script has attached the text
  // and closed the box.
  bool shown = false;
  std::string attached, reg;
  bool hiddenAfter = false;
  PlayResult run = game.Play(Options(30, "5 type hello world 12345\n8 key return\n",
                                     [&](const TickView& v) {
                                       CEditBox* box = shelltest::EditBoxOf(v);
                                       if (v.tick == 4 && box) shown = box->IsVisible();
                                       if (v.tick == 20) {
                                         // Object 2 is the script's <CHR_1>, the target of the
                                         // first /EDITATTACH. The second one names no target and
                                         // fills the text register, which /RESETTEXT had just
                                         // emptied.
                                         attached = shelltest::ObjectText(v, 2);
                                         reg = v.game ? v.game->textRegister : "";
                                         hiddenAfter = box && !box->IsVisible();
                                       }
                                     }));
  EXPECT_TRUE(shown);
  // $exec is copied twice because the next command replaces it: 55 is its value once Enter has
  // ended the key wait, 1 its value after /EDITGET.
  EXPECT_EQ(run.Work("entered"), "55");
  EXPECT_EQ(run.Work("flag"), "1");
  EXPECT_EQ(run.Work("text"), "hello world 123");  // the variable keeps 15 bytes
  // The typed text is 17 bytes long. Only the copy in the variable is cut; the attached texts come
  // straight from the box and keep the final "45".
  EXPECT_EQ(attached, "hello world 12345");
  EXPECT_EQ(reg, "hello world 12345");
  EXPECT_TRUE(hiddenAfter);
}

// Leaving out the pair is not the same as giving (0,0): without it both styles come on, with it
// both stay off. The two cases differ in nothing else.
TEST(HostCommandsE2E, EditFontWithoutPairTurnsBoldAndItalicOn) {
  struct Case {
    const char* command;
    bool bold, italic;
  } cases[] = {{"/EDITFONT [20] 'Face'\n", true, true}, {"/EDITFONT [20] 'Face' (0,0)\n", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    CGameFixture game;
    game.WriteScript(kStartup, std::string("/WAIT\n") + c.command + "/KEYWAIT\n");
    // No font gives -1, so a run in which the edit box never turned up fails both checks instead
    // of passing on a default.
    int weight = -1, italic = -1;
    game.Play(Options(4, "", [&](const TickView& v) {
      if (CEditBox* box = shelltest::EditBoxOf(v)) {
        weight = box->font.weight;
        italic = box->font.italic ? 1 : 0;
      }
    }));
    EXPECT_EQ(weight, c.bold ? 700 : 400);
    EXPECT_EQ(italic, c.italic ? 1 : 0);
  }
}

// The dialog's answer is 20 letters, A to T, and the variable keeps the first 15, A to O. The
// message is checked too, since $name is expanded from the stored value, not from what was typed.
TEST(HostCommandsE2E, EntryNameOfAtMostFifteenBytesAppearsInMessage) {
  CGameFixture game;
  game.WriteBmp("sys/win.bmp", 800, 200, 0xFF202060);
  game.WriteScript(kStartup,
                   "/WAIT\n"
                   "/CREATEMESWIN <MESWIN> \"sys\\win.bmp\"\n"
                   "/SETTEXTAREA <MESWIN> {20,20,780,180}\n"
                   "/SET 'name' \"Taro\"\n"
                   "/ENTRY (100,100)\n"
                   "/MES [1] hello$name\n"
                   "/MESWAIT\n");
  std::string message;
  PlayResult run = game.Play(Options(10, "0 answer-name ABCDEFGHIJKLMNOPQRST\n", [&](const TickView& v) {
    // The message is read while the script sits in /MESWAIT, after the name has been answered.
    if (v.tick == 8) message = shelltest::MessageOnShow(v);
  }));
  EXPECT_EQ(run.Work("name"), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(message, "helloABCDEFGHIJKLMNO");
}

// ---------------------------------------------------------------------------
// Saves
// ---------------------------------------------------------------------------

TEST(HostCommandsE2E, LoadDataOfMissingOrForeignFileGivesMinusOne) {
  // Slot 1 has no file at all; slot 2 has one of 9000 equal bytes that is no save. Both loads aim
  // at memory slot 3, which must still be empty when /LOADDATA [3] tries to apply it.
  CGameFixture game;
  game.WriteFile("save02.dat", std::string(9000, '\x42'));
  game.WriteScript(kStartup,
                   "/WAIT\n"
                   "/LOADDATA (0,1) [3]\n"
                   "/SET 'missing' \"$ret\"\n"
                   "/LOADDATA (0,2) [3]\n"
                   "/SET 'foreign' \"$ret\"\n"
                   "/SET 'going' \"1\"\n"
                   "/LOADDATA [3]\n"
                   "/SET 'goneon' \"1\"\n"
                   "/KEYWAIT\n");
  PlayResult run = game.Play(Options(5));
  EXPECT_EQ(run.Work("missing"), "-1");
  EXPECT_EQ(run.Work("foreign"), "-1");
  // The empty slot changed nothing and the script went on.
  EXPECT_EQ(run.Work("goneon"), "1");
}

TEST(HostCommandsE2E, SaveFromMenuLoadsInNewRunWithSameFrameAndVariables) {
  CGameFixture game;
  std::vector<uint32_t> picture(800 * 600);
  // The colour changes along both axes, so a picture restored shifted or scaled would not match.
  // From y = 86 on, y * 0x30205 no longer fits in 24 bits and spills into the alpha byte; the OR
  // with 0xFF000000 keeps that byte full anyway.
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) picture[y * 800 + x] = 0xFF000000u | (x * 0x10101u / 4 ^ y * 0x30205u);
  game.WriteBmp("bg/a.bmp", 800, 600, picture);
  game.WriteBmp("chr/b.bmp", 200, 300, 0xFFC04080);
  // The same start-up script both times: the first run finds no save and
  // plays; the second finds it and goes back to where the game was.
  game.WriteScript(kStartup,
                   "/WAIT\n"
                   "/LOADDATA (0,1) [3]\n"
                   "/SET 'loaded' \"$ret\"\n"
                   "/LOADDATA [3]\n"
                   "/READ <BG> \"bg\\a.bmp\"\n"
                   "/DISPON <BG>\n"
                   "/READ <CHR_1> \"chr\\b.bmp\"\n"
                   "/SETPOS <CHR_1> (300,150)\n"
                   "/DISPON <CHR_1>\n"
                   "/SET 'score' \"42\"\n"
                   "/SETFLAG [7]\n"
                   "/KEYWAIT\n"
                   "/SET 'after' \"1\"\n"
                   "/KEYWAIT\n");
  // The menu covers the picture before it saves: the file keeps the game's.
  game.WriteBmp("sys/menu.bmp", 800, 600, 0xFF0000FF);
  // The right click at tick 15 starts this script. It sets 'inmenu' only after /SAVEDATA, so that
  // variable proves the save command was passed; the left click at 25 then ends its key wait and
  // lets it close.
  game.WriteScript("scx/S_SHORT_HIDE.scx",
                   "/READ <SAVE> \"sys\\menu.bmp\"\n"
                   "/DISPON <SAVE>\n"
                   "/SAVEDATA [0] (0,1) 'my save'\n"
                   "/SET 'inmenu' \"1\"\n"
                   "/KEYWAIT\n"
                   "/DISPOFF <SAVE>\n"
                   "/SYSTEMMODE\n");
  Frame before;
  // The reference frame is taken at tick 12, when the pictures are up and the menu's right click
  // at 15 has not come yet.
  PlayResult first = game.Play(Options(40, "15 rclick 400 300\n25 click 400 300\n", [&](const TickView& v) {
    if (v.tick == 12) before = v.frame;
  }));
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(first.Work("inmenu"), "1");
  EXPECT_EQ(first.Work("loaded"), "-1");
  ASSERT_TRUE(std::filesystem::exists(game.Dir() / "save01.dat"));

  PlayResult second = game.Play(Options(10));
  // In this run 'score' can only come from the save: the /SET that gives it stands after /LOADDATA
  // [3], which moves the script to the saved place.
  EXPECT_EQ(second.Work("score"), "42");
  EXPECT_EQ(second.Work("after"), "");
  // The capture was taken before the menu ran.
  EXPECT_EQ(second.Work("inmenu"), "");
  // The restored variables are the saved ones ("loaded" was -1 then).
  EXPECT_EQ(second.Work("loaded"), "-1");
  // The start-up script's /READ commands were not run again, so the pictures on show come from the
  // save itself.
  EXPECT_EQ(second.CountCommands("READ"), 0);
  ASSERT_EQ(second.last.width, before.width);
  EXPECT_EQ(second.last.pixels, before.pixels);
  // The character picture is 200 x 300 at (300,150), so (350,200) lies inside it. This catches a
  // lost layer by name, where the frame comparison would only say that something differs.
  EXPECT_EQ(Rgb(second.last.At(350, 200)), 0xC04080u);
  // The game waits where it was saved and goes on from there.
  PlayResult third = game.Play(Options(12, "6 click 400 300\n"));
  EXPECT_EQ(third.Work("after"), "1");
}

// Slot 2 is saved and slot 5 left empty, and each command is tried on both. The background is
// hidden after the save, so blue seen later comes from a slot picture and black means that nothing
// is drawn there.
TEST(HostCommandsE2E, SlotPicturesWithAndWithoutData) {
  CGameFixture game;
  game.WriteBmp("bg/a.bmp", 800, 600, 0xFF3060C0);
  game.WriteScript(kStartup,
                   "/WAIT\n"
                   "/READ <BG> \"bg\\a.bmp\"\n"
                   "/DISPON <BG>\n"
                   "/WAIT [100]\n"  // the picture is on the screen, and so in the capture
                   "/SAVEDATA [2]\n"
                   "/DISPOFF <BG>\n"
                   "/SAMNAIL <DATA1> [2]\n"
                   "/SET 'sf' \"$ret\"\n"
                   "/SAMNAIL <DATA2> [5]\n"
                   "/SET 'se' \"$ret\"\n"
                   "/DISPON <DATA1>\n"
                   "/DISPON <DATA2>\n"
                   "/SETPOS <DATA2> (200,0)\n"
                   "/SCANDATA <DATA3> [2]\n"
                   "/SET 'cf' \"$ret\"\n"
                   "/SETPOS <DATA3> (0,200)\n"
                   "/SCANDATA <DATA4> [5]\n"
                   "/SET 'ce' \"$ret\"\n"
                   "/SETPOS <DATA4> (200,200)\n"
                   "/RESETTEXT\n"
                   "/GETSYSTEXT 'savetime' [5]\n"
                   "/KEYWAIT\n");
  std::string reg, fullCaption, emptyCaption;
  PlayResult run = game.Play(Options(6, "", [&](const TickView& v) {
    // The texts are overwritten at every tick, so the checks see those of the last tick that had a
    // game.
    if (!v.game) return;
    reg = v.game->textRegister;
    fullCaption = shelltest::ObjectText(v, 34);
    emptyCaption = shelltest::ObjectText(v, 35);
  }));
  EXPECT_EQ(run.Work("sf"), "1");
  EXPECT_EQ(run.Work("se"), "0");
  EXPECT_EQ(run.Work("cf"), "1");
  EXPECT_EQ(run.Work("ce"), "0");
  const Frame& f = run.last;
  // The thumbnail of the blue picture, and the white panel of 112 x 84.
  EXPECT_EQ(Rgb(f.At(50, 40)), 0x3060C0u);
  // The empty slot's panel stands at (200,0) and covers x 200 to 311 and y 0 to 83. The four
  // points test its first and last pixel, then one just past its right edge and one just below it.
  EXPECT_EQ(Rgb(f.At(200, 0)), 0xFFFFFFu);
  EXPECT_EQ(Rgb(f.At(311, 83)), 0xFFFFFFu);
  EXPECT_EQ(Rgb(f.At(312, 40)), 0u);
  EXPECT_EQ(Rgb(f.At(250, 84)), 0u);
  // The slot button with data has a white frame round the thumbnail.
  EXPECT_EQ(Rgb(f.At(0, 200)), 0xFFFFFFu);
  EXPECT_EQ(Rgb(f.At(50, 240)), 0x3060C0u);
  EXPECT_EQ(emptyCaption, kUnusedSjis);
  // The caption of a filled slot holds the time of the save and so differs from run to run; only
  // its line break is checked.
  EXPECT_NE(fullCaption.find('\n'), std::string::npos);
  EXPECT_EQ(reg, "----/--/-- --:--");
}

// The script reads 'volume' before setting it to 77, so each run reports what the previous one
// left. The first finds no file and gets "0"; the second gets "77" although no command in the
// script asks for the file to be written.
TEST(HostCommandsE2E, SystemSettingPersistsAcrossRuns) {
  CGameFixture game;
  game.WriteScript(kStartup,
                   "/READSYSDAT \"system.dat\"\n"
                   "/SET 'read' \"$ret\"\n"
                   "/WAIT\n"
                   "/SYSGET 'volume'\n"
                   "/SET 'volume' \"$ret\"\n"
                   "/SYSSET 'volume' [77]\n"
                   "/KEYWAIT\n");
  PlayResult first = game.Play(Options(4));
  EXPECT_EQ(first.Work("read"), "0");
  EXPECT_EQ(first.Work("volume"), "0");
  PlayResult second = game.Play(Options(4));
  EXPECT_EQ(second.Work("read"), "1");
  EXPECT_EQ(second.Work("volume"), "77");
}

// ---------------------------------------------------------------------------
// Movies, screen mode, archives
// ---------------------------------------------------------------------------

TEST(HostCommandsE2E, MovieEndsOrIsSkippedAndScriptGoesOn) {
  // The clip lasts a second. Ticks are held while it plays, so the moment
  // the script goes on is read from the run's clock.
  struct Case {
    const char* name;
    bool writeClip;
    std::string input;
    // The three time ranges do not overlap, so no case can pass with another's outcome: a skipped
    // clip must end well before its full 1000 ms, and one that fails to open must not hold the
    // script at all.
    uint32_t minMs, maxMs;
  } cases[] = {{"ends by itself", true, "", 1000, 1400},
               {"skipped by a click", true, "10 click 400 300\n", 400, 600},
               {"cannot be opened", false, "", 0, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGameFixture game;
    if (c.writeClip) {
      movietest::ClipShape clip = movietest::QuarterColourClip();
      clip.audioRate = 0;
      const std::string error = movietest::WriteClip((game.Dir() / "op.avi").string(), clip);
      ASSERT_EQ(error, "");
    } else {
      // The file exists but holds plain text, so the failure comes from its contents and not from
      // a missing name.
      game.WriteFile("op.avi", "not a movie at all");
    }
    game.WriteScript(kStartup,
                     "/WAIT\n"
                     "/MOVIE \"op.avi\"\n"
                     "/SET 'after' \"1\"\n"
                     "/KEYWAIT\n");
    uint32_t afterMs = 0;
    bool after = false;
    PlayResult run = game.Play(Options(40, c.input, [&](const TickView& v) {
      // Only the first tick that sees 'after' set is timed; later ones would overwrite the moment
      // with the time spent in the final /KEYWAIT.
      if (after || !v.game || v.game->work.Get("after") != 1) return;
      after = true;
      afterMs = v.game->services.clock ? v.game->services.clock->TickCount() : 0;
    }));
    EXPECT_EQ(run.Work("after"), "1");
    // The script waits inside /MOVIE, yet the command must be counted once and not again for each
    // tick of waiting.
    EXPECT_EQ(run.CountCommands("MOVIE"), 1);
    EXPECT_GE(afterMs, c.minMs);
    EXPECT_LE(afterMs, c.maxMs);
  }
}

// When a movie ends, by itself or skipped, the whole picture goes back on
// the window: nothing of the movie's last frame may stay.
TEST(HostCommandsE2E, NothingOfAMovieStaysOnScreenAfterIt) {
  for (const char* input : {"", "10 click 400 300\n"}) {
    SCOPED_TRACE(*input ? "skipped" : "to its end");
    CGameFixture game;
    movietest::ClipShape clip = movietest::QuarterColourClip();
    clip.audioRate = 0;
    ASSERT_EQ(movietest::WriteClip((game.Dir() / "op.avi").string(), clip), "");
    game.WriteBmp("bg/sky.bmp", 800, 600, 0xFF3060A0);
    game.WriteScript(kStartup,
                     "/WAIT\n"
                     "/READ <BG> \"bg\\sky.bmp\"\n"
                     "/DISPON <BG>\n"
                     "/WAIT [2]\n"
                     "/MOVIE \"op.avi\"\n"
                     "/SET 'after' \"1\"\n"
                     "/KEYWAIT\n");
    PlayResult run = game.Play(Options(60, input));
    // The frame means something only once the script is past the movie, hence the stop here on
    // failure.
    ASSERT_EQ(run.Work("after"), "1");
    // Every pixel of the window is compared with the background colour, given without alpha, so
    // even a single leftover movie pixel fails the test.
    EXPECT_EQ(run.last.CountDiffering(0, 0, 800, 600, 0x3060A0), 0);
  }
}

// Both commands ask for mode 1. If the second one toggled instead of leaving the mode alone,
// 'full' would not end as "1".
TEST(HostCommandsE2E, ScreenModeTwiceSwitchesOnce) {
  CGameFixture game;
  game.WriteScript(kStartup,
                   "/WAIT\n"
                   "/SYSTEMBOOT 'screen'\n"
                   "/SCREENMODE [1]\n"
                   "/SCREENMODE [1]\n"
                   "/SET 'done' \"1\"\n"
                   "/KEYWAIT\n");
  PlayResult run = game.Play(Options(4));
  EXPECT_EQ(run.Work("done"), "1");
  EXPECT_EQ(run.state["system"]["full"], "1");
}

TEST(HostCommandsE2E, ArchiveBuiltByScriptIsOpenedAndRead) {
  CGameFixture game;
  game.WriteBmp("pics/x.bmp", 800, 600, 0xFF40A020);
  // The /WAIT [200] between building and opening gives the callback time to delete the loose
  // folder before /READ asks for the picture.
  game.WriteScript(kStartup,
                   "/WAIT\n"
                   "/ARCHIVE \"pics\"\n"
                   "/WAIT [200]\n"
                   "/OPENARCHIVE \"pics.arc\"\n"
                   "/READ <BG> \"pics\\x.bmp\"\n"
                   "/DISPON <BG>\n"
                   "/KEYWAIT\n");
  bool archived = false;
  PlayResult run = game.Play(Options(12, "", [&](const TickView& v) {
    // Once the archive is there, the loose picture goes: the one on show
    // can only come from the archive.
    if (v.tick == 2 && std::filesystem::exists(game.Dir() / "pics.arc")) {
      archived = true;
      std::filesystem::remove_all(game.Dir() / "pics");
    }
  }));
  // Without the deletion the picture could have come from the loose file, and the colour check
  // below would prove nothing about the archive.
  ASSERT_TRUE(archived);
  EXPECT_EQ(Rgb(run.last.At(400, 300)), 0x40A020u);
  EXPECT_TRUE(run.boxes.empty());
}

}  // namespace
