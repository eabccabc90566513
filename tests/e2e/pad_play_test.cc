// A game controller in a played fixture game: the d-pad walks the keyboard
// focus over a grid of buttons, A presses the focused one, B and the
// shoulders are Escape and Page Up, a held trigger skips, and a controller
// that goes away lets go of what it held.
#include <gtest/gtest.h>

#include <string>

#include "engine/system_modes.h"
#include "platform/platform.h"
#include "tests/e2e/game_harness.h"
#include "tests/e2e/shell_session.h"

namespace {

using namespace platform;

constexpr const char* kStartup = "scx/init_system.scx";

// Two rows of three panel buttons:
//   41 42 43
//   44 45 46
void WriteGrid(CGameFixture& game) {
  std::string script = "/WAIT\n";
  const char* captions[] = {"One", "Two", "Three", "Four", "Five", "Six"};
  for (int i = 0; i < 6; ++i) {
    script += "/CREATEBUTTON <" + std::to_string(41 + i) + "> {0,0,100,40} (" + std::to_string(100 + 150 * (i % 3)) +
              "," + std::to_string(100 + 80 * (i / 3)) + ") " + captions[i] + "\n";
  }
  script += "#LOOP\n/KEYWAIT\n/SET 'picked' \"$exec\"\n/JUMP @LOOP\n";
  game.WriteScript(kStartup, script);
  game.WriteScript("scx/S_SHORT_LOG.scx", "/SET 'log' \"1\"\n/SYSTEMMODE\n");
  game.WriteScript("scx/S_SHORT_HIDE.scx", "/SET 'hide' \"1\"\n/SYSTEMMODE\n");
}

TEST(PadPlay, TheDpadWalksTheFocusOverTheGridAndAPressesTheButton) {
  CGameFixture game;
  WriteGrid(game);
  CShellSession s(game);
  ASSERT_TRUE(s.Ready());
  s.Ticks(2);
  ASSERT_EQ(FocusedButton(s.Game()), -1);
  struct Step {
    uint32_t button;
    int32_t focus;
  } steps[] = {
      {kPadRight, 41},  // no focus yet: the first button
      {kPadRight, 42}, {kPadRight, 43},
      {kPadRight, 43},  // the edge: it stays
      {kPadDown, 46},  {kPadLeft, 45}, {kPadLeft, 44}, {kPadUp, 41}, {kPadDown, 44},
  };
  for (const Step& step : steps) {
    s.PadPress(step.button);
    EXPECT_EQ(FocusedButton(s.Game()), step.focus) << step.button;
  }
  s.PadPress(kPadA);
  EXPECT_EQ(s.Game().work.Get("picked"), 44);
  // As with Return, the press ends the focus.
  EXPECT_EQ(FocusedButton(s.Game()), -1);
  s.PadPress(kPadDown);
  s.PadPress(kPadRight);
  s.PadPress(kPadA);
  EXPECT_EQ(s.Game().work.Get("picked"), 42);
}

TEST(PadPlay, AHeldTriggerSkipsAndTheOtherButtonsAreTheirKeys) {
  CGameFixture game;
  WriteGrid(game);
  CShellSession s(game);
  ASSERT_TRUE(s.Ready());
  s.Ticks(2);

  s.Pad(kPadLeftTrigger, true);
  EXPECT_TRUE(s.Game().SkipRequested());
  s.Pad(kPadRightTrigger, true);
  s.Pad(kPadLeftTrigger, false);
  EXPECT_TRUE(s.Game().SkipRequested()) << "the other trigger is still held";
  s.Pad(kPadRightTrigger, false);
  EXPECT_FALSE(s.Game().SkipRequested());

  s.PadPress(kPadLeftShoulder);
  EXPECT_EQ(s.Game().work.Get("log"), 1);
  s.PadPress(kPadB);
  EXPECT_EQ(s.Game().work.Get("hide"), 1);
  EXPECT_EQ(s.Game().Mode(), 0);

  // A controller that goes away while its trigger is held stops the skip.
  testing::internal::CaptureStderr();
  s.Send(WM_PADDEVICE, 1, 3);
  s.Pad(kPadRightTrigger, true);
  ASSERT_TRUE(s.Game().SkipRequested());
  s.Send(WM_PADDEVICE, 0, 3);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(s.Game().SkipRequested());
  EXPECT_NE(err.find("velmora: game controller 3 connected"), std::string::npos) << err;
  EXPECT_NE(err.find("velmora: game controller 3 disconnected"), std::string::npos) << err;
}

TEST(PadPlay, PadMessagesPostedToTheQueueArriveLikeKeys) {
  CGameFixture game;
  WriteGrid(game);
  CShellSession s(game);
  ASSERT_TRUE(s.Ready());
  s.Ticks(2);
  for (uint32_t b : {kPadRight, kPadRight, kPadA}) {
    s.Platform().Queue().Post(WM_PADBUTTON, b, 1);
    s.Platform().Queue().Post(WM_PADBUTTON, b, 0);
  }
  s.Ticks(2);
  EXPECT_EQ(s.Game().work.Get("picked"), 42);
}

}  // namespace
