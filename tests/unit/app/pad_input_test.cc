// The controller's part of the window procedure without a window: where the
// d-pad moves the focus over a set of button rectangles, and which keys the
// other buttons stand for as they are pressed and released.
#include "app/pad_input.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace platform;

// A 3 x 2 grid of 100 x 40 buttons, ids by place:
//   11 12 13
//   21 22 23
// and 30, a wide button under the middle of the grid, a little to the right.
std::vector<FocusCandidate> Grid() {
  std::vector<FocusCandidate> c;
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 3; ++col)
      c.push_back({(row + 1) * 10 + col + 1, CRect::FromSize(100 + 150 * col, 100 + 80 * row, 100, 40)});
  c.push_back({30, CRect::FromSize(300, 300, 200, 40)});
  return c;
}

TEST(PadInput, TheFocusMovesToTheNearestButtonThatWay) {
  const std::vector<FocusCandidate> grid = Grid();
  struct Case {
    int32_t from;
    PadDirection d;
    int32_t to;
  } cases[] = {
      {11, PadDirection::kRight, 12}, {12, PadDirection::kRight, 13},
      {13, PadDirection::kRight, 13},  // nothing further: the focus stays
      {13, PadDirection::kLeft, 12},  {11, PadDirection::kLeft, 11},
      {11, PadDirection::kDown, 21},  {12, PadDirection::kDown, 22},
      {21, PadDirection::kUp, 11},    {11, PadDirection::kUp, 11},
      // Below the bottom row only the wide button lies; it spans 22 and 23.
      {22, PadDirection::kDown, 30},  {21, PadDirection::kDown, 30},
      // Up from it: the one in its column nearest its centre.
      {30, PadDirection::kUp, 23},
      // Off its row: the nearest that way, the way weighing more than the
      // offset across it.
      {30, PadDirection::kLeft, 22},  {30, PadDirection::kRight, 23},
      // No focus yet: the first in reading order, whatever the direction.
      {-1, PadDirection::kDown, 11},  {-1, PadDirection::kLeft, 11},
      {99, PadDirection::kRight, 11},  // a focus on no candidate counts as none
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextFocus(grid, c.from, c.d), c.to) << c.from << " " << static_cast<int>(c.d);
  }
  EXPECT_EQ(NextFocus({}, -1, PadDirection::kRight), -1);
  // The candidates' order does not decide the first.
  std::vector<FocusCandidate> reversed(grid.rbegin(), grid.rend());
  EXPECT_EQ(NextFocus(reversed, -1, PadDirection::kRight), 11);
}

TEST(PadInput, AColumnPrefersItsOwnLineOverACloserButtonBeside) {
  // 1 above 2, and 3 slightly lower than 1 but far to the right.
  const std::vector<FocusCandidate> c = {
      {1, CRect::FromSize(100, 100, 100, 40)},
      {2, CRect::FromSize(100, 300, 100, 40)},
      {3, CRect::FromSize(400, 160, 100, 40)},
  };
  EXPECT_EQ(NextFocus(c, 1, PadDirection::kDown), 2);
  EXPECT_EQ(NextFocus(c, 1, PadDirection::kRight), 3);
  EXPECT_EQ(NextFocus(c, 3, PadDirection::kLeft), 1);
}

TEST(PadInput, ButtonsStandForKeysAndTheTriggersForOneCtrl) {
  CPadInput pad;
  struct Step {
    uint32_t button;
    bool pressed;
    uint32_t message;  // 0: no key
    uint32_t key;
    PadDirection move;
  } steps[] = {
      {kPadA, true, WM_KEYDOWN, VK_RETURN, PadDirection::kNone},
      {kPadA, false, WM_KEYUP, VK_RETURN, PadDirection::kNone},
      {kPadA, false, 0, 0, PadDirection::kNone},  // a release never pressed
      {kPadB, true, WM_KEYDOWN, VK_ESCAPE, PadDirection::kNone},
      {kPadB, false, WM_KEYUP, VK_ESCAPE, PadDirection::kNone},
      {kPadLeftShoulder, true, WM_KEYDOWN, VK_PRIOR, PadDirection::kNone},
      {kPadLeftShoulder, false, WM_KEYUP, VK_PRIOR, PadDirection::kNone},
      {kPadRightShoulder, true, WM_KEYDOWN, VK_NEXT, PadDirection::kNone},
      {kPadRightShoulder, false, WM_KEYUP, VK_NEXT, PadDirection::kNone},
      {kPadBack, true, WM_KEYDOWN, VK_BACK, PadDirection::kNone},
      {kPadBack, false, WM_KEYUP, VK_BACK, PadDirection::kNone},
      {kPadUp, true, 0, 0, PadDirection::kUp},
      {kPadUp, false, 0, 0, PadDirection::kNone},
      {kPadRight, true, 0, 0, PadDirection::kRight},
      {kPadX, true, 0, 0, PadDirection::kNone},
      // Ctrl goes down with the first trigger and up with the last.
      {kPadLeftTrigger, true, WM_KEYDOWN, VK_CONTROL, PadDirection::kNone},
      {kPadLeftTrigger, true, 0, 0, PadDirection::kNone},
      {kPadRightTrigger, true, 0, 0, PadDirection::kNone},
      {kPadLeftTrigger, false, 0, 0, PadDirection::kNone},
      {kPadRightTrigger, false, WM_KEYUP, VK_CONTROL, PadDirection::kNone},
      {kPadRightTrigger, false, 0, 0, PadDirection::kNone},
      {kPadButtonCount, true, 0, 0, PadDirection::kNone},  // no such button
  };
  int i = 0;
  for (const Step& s : steps) {
    const PadAction a = pad.OnButton(s.button, s.pressed);
    EXPECT_EQ(a.keyMessage, s.message) << "step " << i;
    EXPECT_EQ(a.key, s.key) << "step " << i;
    EXPECT_EQ(a.move, s.move) << "step " << i;
    ++i;
  }
}

TEST(PadInput, AControllerThatGoesLetsGoOfWhatItHeld) {
  CPadInput pad;
  pad.OnButton(kPadRightTrigger, true);
  pad.OnButton(kPadA, true);
  pad.OnButton(kPadDown, true);
  std::vector<PadAction> ups = pad.ReleaseAll();
  ASSERT_EQ(ups.size(), 2u);
  EXPECT_EQ(ups[0].keyMessage, WM_KEYUP);
  EXPECT_EQ(ups[0].key, VK_RETURN);
  EXPECT_EQ(ups[1].key, VK_CONTROL);
  EXPECT_TRUE(pad.ReleaseAll().empty());
}

}  // namespace
