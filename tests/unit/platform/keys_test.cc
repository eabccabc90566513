// Key names of input scripts and the Win32 packing of message parameters.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

using namespace platform;

// Letters give their upper-case code whatever their case, and 0 means that the name is no key. A
// single digit is the digit key, so "0" gives 0x30, while "65" and "0x41" are read as key codes. A
// code above one byte, such as 0x100, is refused.
TEST(KeyNames, MapToVirtualKeys) {
  struct Case {
    const char* name;
    uint32_t vk;
  } cases[] = {
      {"a", 'A'},          {"Z", 'Z'},           {"0", '0'},          {"9", '9'},
      {"f1", VK_F1},       {"F12", VK_F12},      {"f24", VK_F24},     {"return", VK_RETURN},
      {"Enter", VK_RETURN}, {"space", VK_SPACE}, {"esc", VK_ESCAPE},  {"escape", VK_ESCAPE},
      {"shift", VK_SHIFT}, {"ctrl", VK_CONTROL}, {"control", VK_CONTROL}, {"tab", VK_TAB},
      {"backspace", VK_BACK}, {"pageup", VK_PRIOR}, {"pagedown", VK_NEXT}, {"home", VK_HOME},
      {"end", VK_END},     {"left", VK_LEFT},    {"up", VK_UP},       {"right", VK_RIGHT},
      {"down", VK_DOWN},   {"numpad7", VK_NUMPAD0 + 7}, {"0x41", 0x41}, {"65", 65},
      // Not keys.
      {"", 0},             {"f0", 0},            {"f25", 0},          {"?", 0},
      {"frobnicate", 0},   {"0x100", 0},         {"0", '0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VirtualKeyFromName(c.name), c.vk) << c.name;
  }
}

// X goes into the low 16 bits and Y into the high 16: 400 is 0x190 and 300 is 0x12C, which gives
// 0x012C0190.
TEST(MessageParameters, PackPointsAndWheelAsWin32) {
  struct Case {
    int x, y;
    uint32_t packed;
  } cases[] = {
      {0, 0, 0x00000000u},     {400, 300, 0x012C0190u}, {799, 599, 0x0257031Fu},
      {-1, -1, 0xFFFFFFFFu},   {-5, 10, 0x000AFFFBu},   {32767, -32768, 0x80007FFFu},
  };
  for (const Case& c : cases) {
    intptr_t lp = MakePointLParam(c.x, c.y);
    EXPECT_EQ(static_cast<uint32_t>(lp), c.packed) << c.x << "," << c.y;
    // Unpacking has to extend the sign of each half: the 0xFFFB packed for -5 would otherwise come
    // back as 65531.
    EXPECT_EQ(PointX(lp), c.x);
    EXPECT_EQ(PointY(lp), c.y);
  }
  for (int delta : {120, -120, 240, -360, 60, -1, 0}) {
    // The wheel delta is the signed high word and the button and key flags are the low word. A
    // negative delta must not spill into the flags.
    uintptr_t wp = MakeWheelWParam(delta, MK_LBUTTON | MK_CONTROL);
    EXPECT_EQ(WheelDelta(wp), delta);
    EXPECT_EQ(wp & 0xFFFFu, MK_LBUTTON | MK_CONTROL);
  }
  // The low word is the repeat count, 1. Bit 30 says that the key was already down, and bit 31 is
  // set on release, so a key up has both.
  EXPECT_EQ(static_cast<uint32_t>(KeyDownLParam(false)), 0x00000001u);
  EXPECT_EQ(static_cast<uint32_t>(KeyDownLParam(true)), 0x40000001u);
  EXPECT_EQ(static_cast<uint32_t>(KeyUpLParam()), 0xC0000001u);
}

// Numbers are written out here so that a changed constant fails the test instead of agreeing with
// itself.
TEST(MessageNumbers, KeepTheirWin32Values) {
  EXPECT_EQ(WM_TIMER, 0x113u);
  EXPECT_EQ(WM_USER, 0x400u);
  EXPECT_EQ(WM_SOUNDNOTIFY, 0x8014u);
  EXPECT_EQ(WM_FADEDONE, 0x8015u);
  EXPECT_EQ(WM_TEXTDONE, 0x8016u);
  EXPECT_EQ(WM_MOVIENOTIFY, 0x8064u);
  EXPECT_EQ(kWindowModeStyle, 0x10CA0000u);
  EXPECT_EQ(kFullScreenStyle, 0x90000000u);
}

}  // namespace
