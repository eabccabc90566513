// What the screen shows after objects are rebuilt: a restored or loaded
// scene, and an object read anew and moved in one tick. The picture must be
// the one the objects now describe, with nothing left of what was there
// before.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/game_system.h"
#include "tests/e2e/game_harness.h"
#include "tests/e2e/play_fixture.h"

namespace {

using playtest::Rgb;

constexpr uint32_t kRoom = 0xFF306090u;    // the background picture
constexpr uint32_t kDialog = 0xFFE0C040u;  // the picture read over things
constexpr uint32_t kButtonPicture = 0xFF20A020u;
// A panel button's faces over a black screen: the fills 0xC0FFFFFF of the
// normal face and 0xC0FF8080 of the pointed-at one. (Both faces at once
// would give 0xF99A9A.)
constexpr uint32_t kNormalFace = 0xBFBFBFu;
constexpr uint32_t kPointedFace = 0xBF6060u;

PlayOptions Ticks(uint32_t ticks, std::string input = "") {
  PlayOptions options;
  options.ticks = ticks;
  options.input = std::move(input);
  return options;
}

// A black room with a panel button at (300, 280), 200 x 40, captioned "A"
// in its middle; the pointer stays where the case puts it (off the button
// unless it says so).
constexpr const char* kPanelButton =
    "/WAIT\n/READ <BG> \"bg\\black.bmp\"\n/DISPON <BG>\n/CREATEBUTTON <BTN_1> {0,0,200,40} (300,280) A\n";
// The face left of the caption.
constexpr int kFaceLeft = 305, kFaceTop = 285, kFaceRight = 390, kFaceBottom = 315;

void WriteBlackRoom(CGameFixture& game) { game.WriteBmp("bg/black.bmp", 800, 600, 0xFF000000u); }

TEST(SceneRedraw, PanelButtonsComeBackInTheLookTheyHadWhenSaved) {
  struct Case {
    const char* name;
    std::string script;
    std::string input;
    uint32_t face;  // at (310, 290) once the scene is back
  } cases[] = {
      {"restored from a slot", std::string(kPanelButton) +
                                   "/WAIT [200]\n/SAVEDATA [0]\n/RESTORE [0]\n/SET 'back' \"1\"\n/KEYWAIT\n",
       "", kNormalFace},
      // Clicked, so the pointer rests on the button when the scene is saved:
      // it comes back pointed at.
      {"restored while pointed at", std::string(kPanelButton) +
                                        "/KEYWAIT\n/SAVEDATA [0]\n/RESTORE [0]\n/SET 'back' \"1\"\n/KEYWAIT\n",
       "3 click 400 300\n", kPointedFace},
      // A menu restores the story's screen when it closes without loading;
      // a key closes it, so the pointer does not move again.
      {"menu closed", std::string(kPanelButton) + "/KEYWAIT\n", "5 rclick 700 550\n+5 key return\n", kNormalFace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGameFixture game;
    game.WriteScript(playtest::kStartup, c.script);
    WriteBlackRoom(game);
    game.WriteScript("scx/S_SHORT_HIDE.scx", "/KEYWAIT\n/RESTORE [0]\n/SET 'back' \"1\"\n/SYSTEMMODE\n");
    PlayResult run = game.Play(Ticks(25, c.input));
    ASSERT_EQ(run.Work("back"), "1");
    EXPECT_EQ(Rgb(run.last.At(310, 290)), c.face);
    // One face, all over.
    EXPECT_EQ(run.last.CountDiffering(kFaceLeft, kFaceTop, kFaceRight, kFaceBottom, run.last.At(310, 290)), 0);
  }
}

TEST(SceneRedraw, LoadingASavedGameShowsItsButtonsUnpointed) {
  CGameFixture game;
  // The first run saves from the menu at its click wait; the second loads
  // that save at once.
  WriteBlackRoom(game);
  game.WriteScript(playtest::kStartup,
                   std::string(kPanelButton) + "/LOADDATA (0,1) [3]\n/LOADDATA [3]\n/KEYWAIT\n");
  game.WriteScript("scx/S_SHORT_HIDE.scx", "/SAVEDATA [0] (0,1) 'button'\n/SET 'inmenu' \"1\"\n/KEYWAIT\n");
  PlayResult first = game.Play(Ticks(15, "5 rclick 700 550\n"));
  ASSERT_EQ(first.Work("inmenu"), "1");

  PlayResult second = game.Play(Ticks(10));
  EXPECT_EQ(second.Work("inmenu"), "");
  EXPECT_EQ(Rgb(second.last.At(310, 290)), kNormalFace);
  EXPECT_EQ(second.last.CountDiffering(kFaceLeft, kFaceTop, kFaceRight, kFaceBottom, second.last.At(310, 290)), 0);
}

// The frame on screen just before the tick on which the work variable
// `name` first became 1.
struct FrameBefore {
  explicit FrameBefore(std::string n) : name(std::move(n)) {}
  std::string name;
  Frame previous, found;
  bool seen = false;
  void operator()(const TickView& v) {
    if (!seen && v.game && v.game->work.Get(name.c_str()) == 1) {
      found = previous;
      seen = true;
    }
    previous = v.frame;
  }
};

// Over a background: with nothing beneath, a place no object covers keeps
// whatever was drawn there last, restore or not.
TEST(SceneRedraw, RestoreRedrawsWhatItTakesAwayAndWhatItBringsBack) {
  struct Case {
    const char* name;
    std::string before;  // what TMP shows when the scene is saved
    std::string after;   // what it is changed to before the restore
    bool asSaved;        // the restored screen is the saved one; else the bare room
  } cases[] = {
      // A text label's layers come back empty (its text is not drawn
      // again), but the picture read over it must go.
      {"text label, then a picture", "/EXTEXT <TMP> [40] Title\n", "/READ <TMP> \"sys\\dialog.bmp\"\n", false},
      {"text label, then a picture shown elsewhere", "/EXTEXT <TMP> [40] Title\n",
       "/READ <TMP> \"sys\\dialog.bmp\"\n/SETPOS <TMP> (100,80)\n/DISPON <TMP>\n", false},
      // A picture comes back to its place, and the place it was moved to
      // is cleared.
      {"picture moved away", "/READ <TMP> \"sys\\dialog.bmp\"\n/SETPOS <TMP> (500,300)\n/DISPON <TMP>\n",
       "/SETPOS <TMP> (0,0)\n", true},
      {"picture taken away", "/READ <TMP> \"sys\\dialog.bmp\"\n/SETPOS <TMP> (500,300)\n/DISPON <TMP>\n",
       "/READ <TMP> \"sys\\button.bmp\"\n/DISPON <TMP>\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGameFixture game;
    game.WriteBmp("bg/room.bmp", 800, 600, kRoom);
    game.WriteBmp("sys/dialog.bmp", 240, 160, kDialog);
    game.WriteBmp("sys/button.bmp", 120, 40, kButtonPicture);
    game.WriteScript(playtest::kStartup, "/WAIT\n/READ <BG> \"bg\\room.bmp\"\n/DISPON <BG>\n" + c.before +
                                             "/WAIT [80]\n/SET 'saved' \"1\"\n/SAVEDATA [0]\n" + c.after +
                                             "/WAIT [80]\n/RESTORE [0]\n/SET 'back' \"1\"\n/KEYWAIT\n");
    FrameBefore saved("saved");
    PlayOptions options = Ticks(20);
    options.onTick = std::ref(saved);
    PlayResult run = game.Play(options);
    ASSERT_EQ(run.Work("back"), "1");
    ASSERT_TRUE(saved.seen);
    if (c.asSaved) {
      EXPECT_EQ(run.last.pixels, saved.found.pixels) << "the screen is the saved one again";
    } else {
      EXPECT_EQ(run.last.CountDiffering(0, 0, 800, 600, kRoom), 0) << "the bare room";
    }
  }
}

TEST(SceneRedraw, AnObjectReadAnewAndMovedLeavesNothingAtItsOldPlace) {
  struct Case {
    const char* name;
    std::string setup;  // DIALOG on screen at (290, 468)
    std::string change;
  } cases[] = {
      {"panel button read anew", "/CREATEBUTTON <DIALOG> {0,0,220,40} (290,468) OK\n",
       "/READ <DIALOG> \"sys\\dialog.bmp\"\n/SETPOS <DIALOG> (200,200)\n/DISPON <DIALOG>\n"},
      {"picture button read anew", "/CREATEBUTTON <DIALOG> \"sys\\button.bmp\" (290,468)\n",
       "/READ <DIALOG> \"sys\\dialog.bmp\"\n/SETPOS <DIALOG> (200,200)\n/DISPON <DIALOG>\n"},
      {"picture hidden, moved and shown",
       "/READ <DIALOG> \"sys\\dialog.bmp\"\n/SETPOS <DIALOG> (290,468)\n/DISPON <DIALOG>\n",
       "/DISPOFF <DIALOG>\n/SETPOS <DIALOG> (200,200)\n/DISPON <DIALOG>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGameFixture game;
    game.WriteBmp("bg/room.bmp", 800, 600, kRoom);
    game.WriteBmp("sys/dialog.bmp", 240, 160, kDialog);
    game.WriteBmp("sys/button.bmp", 220, 40, kButtonPicture);
    game.WriteScript(playtest::kStartup, "/WAIT\n/READ <BG> \"bg\\room.bmp\"\n/DISPON <BG>\n" + c.setup +
                                             "/WAIT [80]\n" + c.change + "/SET 'moved' \"1\"\n/KEYWAIT\n");
    FrameBefore before("moved");
    PlayOptions options = Ticks(10);
    options.onTick = std::ref(before);
    PlayResult run = game.Play(options);
    ASSERT_EQ(run.Work("moved"), "1");
    ASSERT_TRUE(before.seen);
    EXPECT_GT(before.found.CountDiffering(290, 468, 510, 508, kRoom), 0) << "DIALOG was on screen";
    // Only the room where DIALOG was, and the picture where it is now.
    EXPECT_EQ(run.last.CountDiffering(290, 468, 510, 508, kRoom), 0);
    EXPECT_EQ(run.last.CountDiffering(200, 200, 440, 360, kDialog), 0);
    EXPECT_EQ(run.last.CountDiffering(0, 0, 800, 600, kRoom), 240 * 160);
  }
}

// A text label made on an object that showed a picture elsewhere starts at
// the corner: the picture's old place is redrawn, not left on screen.
TEST(SceneRedraw, ATextLabelLeavesNothingOfThePictureItReplaces) {
  CGameFixture game;
  game.WriteBmp("bg/room.bmp", 800, 600, kRoom);
  game.WriteBmp("sys/dialog.bmp", 240, 160, kDialog);
  game.WriteScript(playtest::kStartup,
                   "/WAIT\n/READ <BG> \"bg\\room.bmp\"\n/DISPON <BG>\n"
                   "/READ <DIALOG> \"sys\\dialog.bmp\"\n/SETPOS <DIALOG> (400,300)\n/DISPON <DIALOG>\n"
                   "/WAIT [80]\n/EXTEXT <DIALOG> [20] Title\n/SET 'moved' \"1\"\n/KEYWAIT\n");
  PlayResult run = game.Play(Ticks(10));
  ASSERT_EQ(run.Work("moved"), "1");
  EXPECT_EQ(run.last.CountDiffering(400, 300, 640, 460, kRoom), 0);
}

}  // namespace
