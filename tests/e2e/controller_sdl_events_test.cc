// SDL game-controller events become pad messages: buttons, the left stick
// as d-pad directions and the triggers as buttons, with hysteresis, several
// controllers acting as one, and never a press on a press. Made-up events:
// no controller or display is needed.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_pad.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace platform;

SDL_Event Button(SDL_JoystickID pad, SDL_GameControllerButton b, bool down) {
  SDL_Event e;
  SDL_zero(e);
  e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  e.cbutton.which = pad;
  e.cbutton.button = static_cast<Uint8>(b);
  e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
  return e;
}

SDL_Event Axis(SDL_JoystickID pad, SDL_GameControllerAxis axis, int value) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = pad;
  e.caxis.axis = static_cast<Uint8>(axis);
  e.caxis.value = static_cast<Sint16>(value);
  return e;
}

SDL_Event Removed(SDL_JoystickID pad) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_CONTROLLERDEVICEREMOVED;
  e.cdevice.which = pad;
  return e;
}

// "+a" press, "-a" release, "on 3" connected, "off 3" removed.
std::string Describe(const std::vector<Message>& out) {
  static const char* const kNames[] = {"a",  "b",  "x",    "y",    "back", "start", "lb",
                                       "rb", "up", "down", "left", "right", "lt",   "rt"};
  std::string s;
  for (const Message& m : out) {
    if (!s.empty()) s += ' ';
    if (m.message == WM_PADBUTTON) {
      s += (m.lParam ? "+" : "-");
      s += m.wParam < kPadButtonCount ? kNames[m.wParam] : "?";
    } else if (m.message == WM_PADDEVICE) {
      s += (m.wParam ? "on " : "off ") + std::to_string(m.lParam);
    } else {
      s += "other";
    }
  }
  return s;
}

TEST(SdlPad, ButtonsMapToPadButtons) {
  struct Case {
    SDL_GameControllerButton sdl;
    const char* expected;
  } cases[] = {
      {SDL_CONTROLLER_BUTTON_A, "+a -a"},
      {SDL_CONTROLLER_BUTTON_B, "+b -b"},
      {SDL_CONTROLLER_BUTTON_X, "+x -x"},
      {SDL_CONTROLLER_BUTTON_Y, "+y -y"},
      {SDL_CONTROLLER_BUTTON_BACK, "+back -back"},
      {SDL_CONTROLLER_BUTTON_START, "+start -start"},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "+lb -lb"},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "+rb -rb"},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, "+up -up"},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "+down -down"},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "+left -left"},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "+right -right"},
      {SDL_CONTROLLER_BUTTON_GUIDE, ""},  // not the game's
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, ""},
  };
  for (const Case& c : cases) {
    CSdlPadTranslator t;
    std::vector<Message> out;
    t.Translate(Button(0, c.sdl, true), true, &out);
    t.Translate(Button(0, c.sdl, false), true, &out);
    EXPECT_EQ(Describe(out), c.expected) << SDL_GameControllerGetStringForButton(c.sdl);
  }
}

// One axis moved through a series of positions, and what each step reports.
TEST(SdlPad, StickAndTriggersPressPastHalfAndReleaseUnderAQuarter) {
  struct Case {
    SDL_GameControllerAxis axis;
    std::vector<int> values;
    std::vector<const char*> expected;  // one per value
  } cases[] = {
      // Right: nothing until past half way; held down to a quarter.
      {SDL_CONTROLLER_AXIS_LEFTX,
       {8000, 16000, 16384, 30000, 12000, 8192, 8191, 16000, 16384},
       {"", "", "+right", "", "", "", "-right", "", "+right"}},
      // Left, and a swing from left to right in one step.
      {SDL_CONTROLLER_AXIS_LEFTX,
       {-16384, -9000, -8000, -20000, 20000, 0},
       {"+left", "", "-left", "+left", "-left +right", "-right"}},
      // Up is negative, down positive.
      {SDL_CONTROLLER_AXIS_LEFTY,
       {-32768, -10000, 4000, 32767, 10000, 8191},
       {"+up", "", "-up", "+down", "", "-down"}},
      // A stick resting near the threshold does not chatter.
      {SDL_CONTROLLER_AXIS_LEFTY,
       {17000, 15000, 17000, 15000, 17000},
       {"+down", "", "", "", ""}},
      {SDL_CONTROLLER_AXIS_TRIGGERLEFT,
       {10000, 16384, 32767, 9000, 8191, 16000},
       {"", "+lt", "", "", "-lt", ""}},
      {SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
       {32767, 0, 32767},
       {"+rt", "-rt", "+rt"}},
      // The right stick is not the game's.
      {SDL_CONTROLLER_AXIS_RIGHTX, {32767, -32768}, {"", ""}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.values.size(), c.expected.size());
    CSdlPadTranslator t;
    for (size_t i = 0; i < c.values.size(); ++i) {
      std::vector<Message> out;
      t.Translate(Axis(0, c.axis, c.values[i]), true, &out);
      EXPECT_EQ(Describe(out), c.expected[i])
          << SDL_GameControllerGetStringForAxis(c.axis) << " step " << i << " to " << c.values[i];
    }
  }
}

TEST(SdlPad, TheStickAndTheDpadAndTwoControllersNeverPressTwice) {
  CSdlPadTranslator t;
  std::vector<Message> out;
  t.Connected(3, &out);
  t.Connected(3, &out);  // known already: nothing
  t.Connected(5, &out);
  t.Translate(Button(3, SDL_CONTROLLER_BUTTON_DPAD_UP, true), true, &out);
  t.Translate(Axis(3, SDL_CONTROLLER_AXIS_LEFTY, -30000), true, &out);  // up again: held
  t.Translate(Button(3, SDL_CONTROLLER_BUTTON_DPAD_UP, false), true, &out);  // stick holds it
  t.Translate(Axis(3, SDL_CONTROLLER_AXIS_LEFTY, 0), true, &out);       // now released
  t.Translate(Button(3, SDL_CONTROLLER_BUTTON_A, true), true, &out);
  t.Translate(Button(5, SDL_CONTROLLER_BUTTON_A, true), true, &out);    // the other pad too
  t.Translate(Button(3, SDL_CONTROLLER_BUTTON_A, false), true, &out);
  t.Translate(Button(5, SDL_CONTROLLER_BUTTON_A, false), true, &out);   // the last lets go
  EXPECT_EQ(Describe(out), "on 3 on 5 +up -up +a -a");
}

TEST(SdlPad, RemovingAControllerReleasesWhatItHeld) {
  CSdlPadTranslator t;
  std::vector<Message> out;
  t.Connected(1, &out);
  t.Connected(2, &out);
  t.Translate(Button(1, SDL_CONTROLLER_BUTTON_B, true), true, &out);
  t.Translate(Axis(1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767), true, &out);
  t.Translate(Button(2, SDL_CONTROLLER_BUTTON_B, true), true, &out);
  t.Translate(Removed(1), true, &out);  // B is still held on the other
  t.Translate(Removed(1), true, &out);  // gone already
  t.Translate(Removed(2), true, &out);
  EXPECT_EQ(Describe(out), "on 1 on 2 +b +rt -rt off 1 -b off 2");
  EXPECT_EQ(t.Reported(), 0u);
}

TEST(SdlPad, WhileAModalDialogHoldsTheWindowPressesAreLostButReleasesCome) {
  CSdlPadTranslator t;
  std::vector<Message> out;
  t.Translate(Button(0, SDL_CONTROLLER_BUTTON_A, true), true, &out);      // before the dialog
  t.Translate(Button(0, SDL_CONTROLLER_BUTTON_X, true), false, &out);     // during: lost
  t.Translate(Axis(0, SDL_CONTROLLER_AXIS_LEFTX, 30000), false, &out);    // lost
  t.Translate(Button(0, SDL_CONTROLLER_BUTTON_A, false), false, &out);    // released
  // After the dialog: X and the stick stay silent until let go, and no
  // release is reported for presses that never were.
  t.Translate(Button(0, SDL_CONTROLLER_BUTTON_Y, true), true, &out);
  t.Translate(Button(0, SDL_CONTROLLER_BUTTON_X, false), true, &out);
  t.Translate(Axis(0, SDL_CONTROLLER_AXIS_LEFTX, 0), true, &out);
  t.Translate(Button(0, SDL_CONTROLLER_BUTTON_X, true), true, &out);
  EXPECT_EQ(Describe(out), "+a -a +y +x");
}

// A mapping file that cannot be used is said so on stderr, and the run goes
// on with SDL's own mappings (the dummy video driver needs no display).
TEST(SdlPad, AMappingFileThatCannotBeUsedIsReportedAndTheRunGoesOn) {
  CTempDir dir;
  const std::string junk = (dir.path() / "junk.txt").string();
  std::ofstream(junk) << "not a mapping\n";
  const std::string good = (dir.path() / "good.txt").string();
  std::ofstream(good) << "03000000ffff0000ffff000000000000,Test Pad,a:b0,b:b1,x:b2,y:b3,"
                         "platform:Linux,\n";
  struct Case {
    std::string file;
    const char* said;  // null: nothing
  } cases[] = {
      {(dir.path() / "missing.txt").string(), "cannot read controller mappings"},
      {junk, "no controller mappings for this system"},
      {good, nullptr},
  };
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  for (const Case& c : cases) {
    SdlOptions o;
    o.controllerMappingFile = c.file;
    std::string error;
    testing::internal::CaptureStderr();
    auto p = CreateSdlPlatform(o, &error);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(p) << error;
    if (c.said) {
      EXPECT_NE(said.find(c.file + ": " + c.said), std::string::npos) << said;
    } else {
      EXPECT_EQ(said.find(c.file), std::string::npos) << said;
    }
  }
  ::unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
