// Buttons, bars, panels and the pointer capture.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/mouse_capture.h"
#include "graphics/scene_object.h"
#include "scene_test_support.h"

namespace {

// Wires a scene object to a pointer capture over a recording window, so a test can feed pointer
// events and read back both the object's state and the calls the window received. Members are
// built in declaration order, so each address handed on belongs to something that outlives its
// user.
class ButtonTest : public ::testing::Test {
 protected:
  ButtonTest() : capture(&window), object(14, &services) { services.capture = &capture; }

  // A button of 40 x 20 at (100, 100) with faces in layers 0 .. faces-1.
  void MakeButton(int faces) {
    object.Reset(CSceneObject::kKindButton);
    for (int i = 0; i < faces; ++i) {
      // An ASSERT in a helper returns from the helper alone, so after a failed Create the calling
      // test goes on with a half-made button.
      ASSERT_TRUE(object.Layer(i).Create(40, 20));
      object.Layer(i).Fill(0xFF000000u | (0x40u << (8 * i)));
      object.Layer(i).SetVisible(true);
    }
    object.MoveTo(100, 100);
    object.SetOpacity(255);
    // All the layers were just made visible. A pointer outside the button makes it settle on the
    // one face for the normal state, which Face() relies on.
    object.OnMouseMove(0, 0);
  }
  // Gives the index of the visible layer among the first three, or -1 when none shows. A second
  // visible layer fails the test without stopping it, and the higher index is returned.
  int Face() const {
    int shown = -1;
    for (int i = 0; i < 3; ++i)
      if (object.Layer(i).Visible()) {
        EXPECT_EQ(shown, -1) << "two faces shown";
        shown = i;
      }
    return shown;
  }

  CRecordingWindow window;
  CMouseCapture capture;
  SceneServices services;
  CSceneObject object;
};

// The button covers x 100 to 139 and y 100 to 119, so (139, 119) is its last pixel. A release
// returns 1 when both the press and the release were on the button.
TEST_F(ButtonTest, PressMoveOffAndBackThenRelease) {
  MakeButton(3);
  EXPECT_EQ(object.state, CSceneObject::kStateNormal);
  EXPECT_EQ(Face(), 0);
  EXPECT_EQ(object.OnMouseMove(110, 110), 1);
  EXPECT_EQ(object.state, CSceneObject::kStatePointed);
  EXPECT_EQ(Face(), 2);

  EXPECT_EQ(object.OnButtonDown(110, 110), 1);
  EXPECT_EQ(object.state, CSceneObject::kStatePressed);
  // Leaving during a press shows the normal state but keeps the press: coming back restores
  // pressed with no new button down, and a release there still counts as a click.
  EXPECT_EQ(object.OnMouseMove(200, 110), -1);
  EXPECT_EQ(object.state, CSceneObject::kStateNormal);
  EXPECT_EQ(object.OnMouseMove(139, 119), 1);
  EXPECT_EQ(object.state, CSceneObject::kStatePressed);
  EXPECT_EQ(object.OnButtonUp(139, 119), 1);  // a click
  EXPECT_EQ(object.state, CSceneObject::kStatePointed);
  EXPECT_EQ(object.pressState, CSceneObject::kPressIdle);

  // Released off the button: no click.
  object.OnButtonDown(110, 110);
  EXPECT_EQ(object.OnButtonUp(140, 110), -1);  // the right edge is outside
  EXPECT_EQ(object.state, CSceneObject::kStateNormal);
  EXPECT_EQ(Face(), 0);
  // Released without a press on it: no click either.
  EXPECT_EQ(object.OnButtonDown(10, 10), -1);
  EXPECT_EQ(object.OnButtonUp(110, 110), -1);
}

TEST_F(ButtonTest, DisabledAndSelectedButtonsIgnoreThePointer) {
  for (uint8_t s : {CSceneObject::kStateDisabled, CSceneObject::kStateSelected}) {
    MakeButton(3);
    object.SetState(s);
    const int face = s == CSceneObject::kStateDisabled ? 0 : 1;
    EXPECT_EQ(Face(), face);
    EXPECT_EQ(object.OnMouseMove(110, 110), -1);
    EXPECT_EQ(object.OnButtonDown(110, 110), -1);
    EXPECT_EQ(object.OnButtonUp(110, 110), -1);
    EXPECT_EQ(object.state, s);
    EXPECT_EQ(Face(), face);
    EXPECT_FALSE(object.IsActiveButton());
  }
}

// With three faces the pointed look is layer 2. With two it falls back to layer 1, which the
// pressed state shows as well.
TEST_F(ButtonTest, WithoutAThirdFaceThePointedLookIsLayerOne) {
  MakeButton(2);
  object.OnMouseMove(110, 110);
  EXPECT_EQ(Face(), 1);
  object.OnButtonDown(110, 110);
  EXPECT_EQ(Face(), 1);
}

TEST_F(ButtonTest, StateChangesMarkTheObjectDirty) {
  MakeButton(3);
  for (int i = 0; i < 4; ++i) object.Layer(i).dirty.SetEmpty();
  // The dirty rectangles were emptied above, so one found below must come from SetState. Setting
  // the state it already has must not cause a redraw, while a real change marks the full 40 x 20
  // face.
  object.SetState(CSceneObject::kStateNormal);  // no change
  EXPECT_TRUE(object.Layer(0).dirty.IsEmpty());
  object.SetState(CSceneObject::kStatePointed);
  EXPECT_EQ(object.Layer(0).dirty, CRect(0, 0, 40, 20));
}

// A drawn button restored from its record shows the face it showed when it
// was saved, not both.
TEST_F(ButtonTest, PanelFacesComeBackFromARecordAsTheyWereShown) {
  struct Case {
    const char* name;
    int32_t pointerX;  // the pointer at (pointerX, 110)
    int32_t setState;  // -1: as the pointer leaves it
    int face;
  } cases[] = {{"normal", 0, -1, 0},
               {"pointed at", 110, -1, 1},
               {"disabled", 110, CSceneObject::kStateDisabled, 0},
               {"selected", 0, CSceneObject::kStateSelected, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CRect box(0, 0, 40, 20);
    object.Reset(CSceneObject::kKindButton);
    object.CreatePanel(0, &box, 0);
    object.CreatePanel(1, &box, 1);
    object.MoveTo(100, 100);
    object.SetOpacity(255);
    object.OnMouseMove(c.pointerX, 110);
    if (c.setState >= 0) object.SetState(c.setState);
    ASSERT_EQ(Face(), c.face);
    const std::vector<uint8_t> record = object.SaveRecord();
    // Read before LoadRecord, which fills the same object again and would leave nothing to compare
    // with.
    const uint32_t normal = object.Layer(0).GetPixel(10, 10), pointed = object.Layer(1).GetPixel(10, 10);

    ASSERT_TRUE(object.LoadRecord(record.data(), record.size(), 0));
    EXPECT_EQ(Face(), c.face);
    // Both faces are drawn again, the hidden one too, for the next change.
    EXPECT_EQ(object.Layer(0).GetPixel(10, 10), normal);
    EXPECT_EQ(object.Layer(1).GetPixel(10, 10), pointed);
    EXPECT_EQ(object.SaveRecord(), record);
  }
}

TEST_F(ButtonTest, ActiveButtonsAreSeenNormalOrPointedButtons) {
  MakeButton(3);
  struct Case {
    uint8_t state;
    uint8_t opacity;
    bool active;
  } cases[] = {{3, 255, true}, {4, 255, true}, {5, 255, false}, {0, 255, false}, {1, 255, false},
               {3, 0, false}};
  for (const Case& c : cases) {
    object.SetState(c.state);
    object.SetOpacity(c.opacity);
    EXPECT_EQ(object.IsActiveButton(), c.active) << int(c.state) << " " << int(c.opacity);
  }
  object.kind = CSceneObject::kKindPlain;
  object.SetOpacity(255);
  // State 3 at opacity 255 was active above, so the kind alone makes the difference here.
  object.state = 3;
  EXPECT_FALSE(object.IsActiveButton());
  EXPECT_EQ(object.OnMouseMove(110, 110), -1);  // other kinds are not concerned
  EXPECT_EQ(object.OnButtonDown(110, 110), -1);
}

// The track is 32 wide and 200 tall, so a thumb of 32 can travel 200 - 32 = 168. The pointer range
// is one pixel narrower on each side, 301 to 331, and as long as the travel, 100 to 268.
TEST_F(ButtonTest, VerticalBarOfTwoHundredWithAThirtyTwoThumb) {
  object.CreateBar(CRect(300, 100, 332, 300), 32);
  object.SetOpacity(255);
  EXPECT_EQ(object.kind, CSceneObject::kKindVerticalBar);
  EXPECT_EQ(object.x, 300);
  EXPECT_EQ(object.Layer(1).Height(), 32);
  EXPECT_EQ(object.Layer(1).Width(), 32);
  EXPECT_FALSE(object.Layer(1).Visible());
  EXPECT_TRUE(object.Layer(2).Visible());
  EXPECT_EQ(object.ThumbRange(), CRect(301, 100, 331, 268));
  EXPECT_EQ(object.ThumbTravel(), 168);

  // Press on the thumb: the pointer is captured and confined.
  EXPECT_EQ(object.OnButtonDown(301, 201), -1);  // on the track, off the thumb
  EXPECT_EQ(object.OnButtonDown(310, 110), 1);
  EXPECT_EQ(window.captures, 1);
  EXPECT_EQ(capture.confine, object.ThumbRange());
  EXPECT_TRUE(object.Layer(1).Visible());

  // Drag far below: the capture holds the pointer on the range's bottom edge.
  int32_t px = 310, py = 500;
  capture.Constrain(&px, &py);
  EXPECT_EQ(py, 268);
  EXPECT_EQ(window.cursorY, 268);
  // During a drag the handler returns the thumb's offset instead of 1: 268 - 100 = 168. It is
  // measured from the track's start, not from the point where the thumb was grabbed, which would
  // give 158.
  EXPECT_EQ(object.OnMouseMove(px, py), 168);
  EXPECT_EQ(object.Layer(1).y, 168);
  EXPECT_EQ(object.Layer(2).y, 168);
  EXPECT_EQ(object.GetBarValue(168), 100);
  EXPECT_EQ(object.OnButtonUp(px, py), 168);
  EXPECT_EQ(window.releases, 1);
  EXPECT_EQ(capture.captured, 0);
  EXPECT_EQ(object.state, CSceneObject::kStateNormal);

  // Values are percentages of the travel: 50 * 168 / 100 = 84, and back again 84 * 100 / 168 = 50.
  // Both thumb layers move together, since either may be the one shown.
  object.SetBarValue(50);
  EXPECT_EQ(object.Layer(1).y, 84);
  EXPECT_EQ(object.Layer(2).y, 84);
  EXPECT_EQ(object.GetBarValue(84), 50);

  // Resting over the thumb highlights it.
  EXPECT_EQ(object.OnMouseMove(310, 100 + 84 + 5), 1);
  EXPECT_EQ(object.pressState, CSceneObject::kPressOverThumb);
  EXPECT_EQ(object.OnMouseMove(310, 105), -1);
  EXPECT_EQ(object.pressState, CSceneObject::kPressIdle);
  EXPECT_EQ(object.OnButtonUp(310, 105), -1);
}

TEST_F(ButtonTest, HorizontalBarMovesAlongX) {
  // Wider than tall makes the bar horizontal. The travel is 120 - 20 = 100, so here an offset in
  // pixels equals its percentage.
  object.CreateBar(CRect(0, 0, 120, 10), 20);
  EXPECT_EQ(object.kind, CSceneObject::kKindHorizontalBar);
  EXPECT_EQ(object.Layer(1).Width(), 20);
  EXPECT_EQ(object.Layer(1).Height(), 10);
  EXPECT_EQ(object.ThumbRange(), CRect(0, 1, 100, 9));
  object.SetBarValue(25);
  EXPECT_EQ(object.Layer(1).x, 25);
  EXPECT_EQ(object.Layer(1).y, 0);
  ASSERT_EQ(object.OnButtonDown(30, 5), 1);
  EXPECT_EQ(object.OnMouseMove(60, 5), 60);
  EXPECT_EQ(object.GetBarValue(60), 60);
}

TEST_F(ButtonTest, ABarNoLongerThanItsThumbStaysAtZero) {
  object.CreateBar(CRect(0, 0, 20, 30), 40);  // thumb taller than the track
  // 30 - 40 is negative and is held at 0. A percentage of no travel has nothing to divide by, so
  // both conversions have to settle on 0.
  EXPECT_EQ(object.ThumbTravel(), 0);
  EXPECT_EQ(object.GetBarValue(10), 0);
  object.SetBarValue(50);
  EXPECT_EQ(object.Layer(1).y, 0);
}

TEST(MouseCapture, ConstrainKeepsThePointerInsideBothEdgesIncluded) {
  CRecordingWindow window;
  CMouseCapture capture(&window);
  int32_t x = 500, y = -20;
  capture.Constrain(&x, &y);  // not confining: untouched
  EXPECT_EQ(x, 500);
  capture.Capture(nullptr);
  EXPECT_EQ(window.captures, 1);
  const CRect range(10, 10, 20, 30);
  // A second capture sets the new range but does not ask the window again, so captures stays at 1
  // and one release is enough.
  capture.Capture(&range);
  EXPECT_EQ(window.captures, 1);  // already captured
  struct Case {
    int x, y, ex, ey;
    bool moved;
  } cases[] = {{15, 15, 15, 15, false}, {5, 40, 10, 30, true}, {20, 30, 20, 30, true}, {25, 12, 20, 12, true}};
  for (const Case& c : cases) {
    int32_t cx = c.x, cy = c.y;
    // A point strictly inside leaves the cursor alone. (20, 30), on both far edges, keeps its
    // coordinates, yet the cursor is still set there.
    const int before = window.cursorMoves;
    capture.Constrain(&cx, &cy);
    EXPECT_EQ(cx, c.ex);
    EXPECT_EQ(cy, c.ey);
    EXPECT_EQ(window.cursorMoves > before, c.moved);
  }
  capture.Release();
  EXPECT_EQ(window.releases, 1);
  capture.ReleaseIfCaptured();
  EXPECT_EQ(window.releases, 1);
  x = 100;
  capture.Constrain(&x, &y);
  EXPECT_EQ(x, 100);
}

// Pixel positions are relative to the layer, which is 40 x 20 and sits at (5, 6). Style 4 is the
// bare outline, with no fill and no inner box.
TEST(Panel, StylesDrawOutlineInnerBoxAndFill) {
  struct Case {
    int style;
    uint32_t fill;
  } cases[] = {{0, 0xC0FFFFFF}, {1, 0xC0FF8080}, {2, 0x40800000}, {3, 0x40800000}, {4, 0}};
  for (const Case& c : cases) {
    CSceneObject o;
    const CRect r(5, 6, 45, 26);
    o.CreatePanel(0, &r, c.style);
    const CSurface& l = o.Layer(0);
    ASSERT_TRUE(l.IsCreated());
    EXPECT_EQ(l.x, 5);
    EXPECT_EQ(l.y, 6);
    EXPECT_EQ(l.Width(), 40);
    EXPECT_EQ(l.contentKind, static_cast<uint32_t>(c.style) + 3);
    EXPECT_TRUE(l.Visible());
    EXPECT_EQ(At(l, 20, 0), 0xFFFFFFFFu) << c.style;  // outline, top edge
    EXPECT_EQ(At(l, 0, 0), 0u);                       // cut corner
    EXPECT_EQ(At(l, 20, 10), c.fill) << c.style;
    EXPECT_EQ(At(l, 20, 1), c.style < 4 ? 0xFF808080u : 0u) << c.style;  // the inner box
  }
}

}  // namespace
