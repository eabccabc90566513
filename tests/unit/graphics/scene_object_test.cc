// Scene objects: fades, movements, flattening and the other operations of
// one object, tick by tick.
#include "graphics/scene_object.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "graphics_fixture.h"
#include "scene_test_support.h"

namespace {

// The fixture fills the service pointers in its constructor body, after object has already been
// handed the address of services. Members are built in declaration order and destroyed in reverse,
// so the fakes and services must stay declared above object to exist before it and outlive it.
class SceneObjectTest : public ::testing::Test {
 protected:
  SceneObjectTest() : object(2, &services) {
    services.images.files = &files;
    services.queue = &queue;
    services.fonts = &fonts;
  }
  // A shown object: layer 0 a w x h opaque square.
  void Show(CSceneObject& o, int w = 10, int h = 10, uint8_t opacity = 255) {
    // The order matters: Reset discards the old layers, and Create clears a surface's flags and
    // opacity, so the fill, the visible flag and the opacity have to come after it.
    o.Reset(CSceneObject::kKindPlain);
    ASSERT_TRUE(o.Layer(0).Create(w, h));
    o.Layer(0).Fill(0xFF336699);
    o.Layer(0).SetVisible(true);
    o.SetOpacity(opacity);
  }
  // Counts only messages that carry this object's address in wParam and 1 in lParam, so a report
  // from another object or of another kind does not make a test pass.
  int FadeDoneCount() const {
    int n = 0;
    for (const auto& m : queue.posted)
      if (m.message == platform::WM_FADEDONE && m.wParam == reinterpret_cast<uintptr_t>(&object) && m.lParam == 1)
        ++n;
    return n;
  }

  CMemoryFiles files;
  CRecordingQueue queue;
  CBoxFontService fonts;
  SceneServices services;
  CSceneObject object;
};

TEST_F(SceneObjectTest, ANewObjectAndAResetObjectHoldNothing) {
  CSceneObject fresh(7);
  EXPECT_EQ(fresh.id, 7);
  EXPECT_EQ(fresh.state, 0);
  EXPECT_EQ(fresh.fadeMax, 255);
  EXPECT_FALSE(fresh.IsShown());
  EXPECT_EQ(fresh.text.size, 22);

  Show(object);
  object.moveMode = CSceneObject::kMoveDrift;
  object.fadeStep = 9;
  std::strcpy(object.label, "name");
  object.Reset(CSceneObject::kKindButton);
  EXPECT_EQ(object.kind, CSceneObject::kKindButton);
  EXPECT_EQ(object.state, CSceneObject::kStateReset);
  EXPECT_EQ(object.moveMode, 0);
  EXPECT_EQ(object.fadeStep, 0);
  EXPECT_EQ(object.label[0], '\0');
  EXPECT_FALSE(object.Layer(0).IsCreated());
  // The visible flag is set on a layer without pixels, so the flag alone does not make the object
  // count as shown.
  EXPECT_TRUE(object.Layer(0).Visible());
  EXPECT_FALSE(object.IsShown());
  EXPECT_EQ(object.GetOpacity(), 0);
  // The place the old picture covered is left to redraw.
  EXPECT_EQ(object.dirty, CRect(0, 0, 10, 10));
}

// The expected values fit a step of 512 / speed, rounded down and capped at 511. Speed 8 gives
// steps of 64, and the eighth would reach 512 and is cut to 511. Speed 3 gives 170, so three steps
// end at 510, one short, and a fourth tick closes the gap.
TEST_F(SceneObjectTest, LinearMoveReachesItsTargetBySpeed) {
  struct Case {
    uint8_t speed;
    std::vector<int> xs;
  } cases[] = {
      {8, {64, 128, 192, 256, 320, 384, 448, 511}},
      {1, {511}},
      {0, {511}},  // no speed: there at once
      {3, {170, 340, 510, 511}},
  };
  for (const Case& c : cases) {
    Show(object);
    object.MoveTo(0, 0);
    // The path runs from (0, 0) to (511, 1022). As y covers exactly twice the distance of x, one
    // table of x values checks both axes.
    object.moveA = 0, object.moveB = 0, object.moveC = 511, object.moveD = 1022;
    object.moveMode = CSceneObject::kMoveLinear;
    object.moveSpeed = c.speed;
    object.moveCounter = 0;
    for (size_t tick = 0; tick < c.xs.size(); ++tick) {
      EXPECT_TRUE(object.Update()) << "speed " << int(c.speed) << " tick " << tick;
      EXPECT_EQ(object.x, c.xs[tick]) << "speed " << int(c.speed) << " tick " << tick;
      EXPECT_EQ(object.y, 2 * c.xs[tick]);
    }
    // The tick that lands on the target still returns true and clears the mode; only the tick
    // after it returns false and must leave the position alone.
    EXPECT_EQ(object.moveMode, 0);
    EXPECT_FALSE(object.Update());
    EXPECT_EQ(object.x, 511);
  }
}

// With a count of 6 and a distance of 12 the object goes right, up, left, down and right again
// around (100, 100), and the sixth tick puts it back on the middle. The last tick is part of the
// count, so five displaced positions are seen.
TEST_F(SceneObjectTest, ShakeVisitsTheFourSidesAndSettlesInTheMiddle) {
  Show(object);
  object.MoveTo(100, 100);
  object.StartShake(6, 12);
  const std::pair<int, int> path[] = {{112, 100}, {100, 88}, {88, 100}, {100, 112}, {112, 100}, {100, 100}};
  for (const auto& [px, py] : path) {
    EXPECT_TRUE(object.Update());
    EXPECT_EQ(object.x, px);
    EXPECT_EQ(object.y, py);
  }
  EXPECT_EQ(object.moveMode, 0);
  EXPECT_FALSE(object.Update());

  // A count of 0 settles at once instead of shaking for 65535 ticks.
  object.StartShake(0, 12);
  EXPECT_TRUE(object.Update());
  EXPECT_EQ(object.x, 100);
  EXPECT_EQ(object.y, 100);
  EXPECT_FALSE(object.Update());
}

TEST_F(SceneObjectTest, BlinkCarriesItsDirectionInTheParity) {
  Show(object);
  object.moveMode = CSceneObject::kMoveBlink;
  object.moveSpeed = 32;
  // An odd opacity rises and an even one falls. The start at 255 is odd, and 255 + 32 passes the
  // top, so it becomes 254 and falls. From 30 the next step would be below zero, so it becomes 1
  // and rises; 225 + 32 passes the top again and gives 254. The even speed keeps the parity
  // between the turning points.
  const int expected[] = {254, 222, 190, 158, 126, 94, 62, 30, 1, 33, 65, 97, 129, 161, 193, 225, 254, 222};
  for (int o : expected) {
    EXPECT_FALSE(object.Update());
    EXPECT_EQ(object.GetOpacity(), o);
  }
}

TEST_F(SceneObjectTest, ScrollFadesInAndOutAtTheBandEdges) {
  struct Case {
    int y;
    // Between moveA and moveB, and between moveC and moveD, the opacity follows the distance from
    // the outer edge: y 450 gives (500 - 450) * 255 / 100 = 127 and y 99 gives 99 * 255 / 100 =
    // 252, both rounded down.
    int opacity;
  } cases[] = {{450, 127}, {50, 127}, {250, 255}, {520, 0}, {401, 252}, {400, 255},
               {100, 255}, {99, 252}, {0, 0},     {-1, 0},  {500, 0},   {501, 0}};
  for (const Case& c : cases) {
    Show(object);
    // Update adds the speed before it works out the opacity, so the object starts 3 above the
    // position under test.
    object.MoveTo(10, c.y - 3);
    object.moveA = 500, object.moveB = 400, object.moveC = 100, object.moveD = 0;
    object.moveMode = CSceneObject::kMoveScroll;
    object.moveSpeed = 3;
    EXPECT_TRUE(object.Update());
    EXPECT_EQ(object.y, c.y);
    EXPECT_EQ(object.x, 10);
    EXPECT_EQ(object.GetOpacity(), c.opacity) << "y " << c.y;
  }
  // The speed is a signed byte.
  object.moveSpeed = static_cast<uint8_t>(-5);
  object.MoveTo(0, 250);
  object.Update();
  // The byte holds 251; read as unsigned it would have moved the object down to 501 instead of up
  // to 245.
  EXPECT_EQ(object.y, 245);
}

TEST_F(SceneObjectTest, DriftAndAnimationAreNotBusy) {
  Show(object);
  object.moveMode = CSceneObject::kMoveDrift;
  // Each tick adds moveC to x and moveD to y, so two ticks from (0, 0) end at (6, -4). There is no
  // target, which is why Update returns false while the object is still moving.
  object.moveC = 3, object.moveD = -2;
  EXPECT_FALSE(object.Update());
  EXPECT_FALSE(object.Update());
  EXPECT_EQ(object.x, 6);
  EXPECT_EQ(object.y, -4);

  // Three frames of three ticks each, then round again.
  for (int i = 1; i < 3; ++i) {
    ASSERT_TRUE(object.Layer(i).Create(10, 10));
    object.Layer(i).opacity = 255;
  }
  object.moveMode = CSceneObject::kMoveAnimate;
  object.moveCounter = 0;
  // The counter is raised before the frame is chosen, so frame 0 gets only two ticks on the first
  // round: counts 1 and 2 show layer 0, counts 3 to 5 layer 1, 6 to 8 layer 2, and 9 starts again.
  // Layer 3 was not created and must stay hidden throughout.
  const int shown[] = {0, 0, 1, 1, 1, 2, 2, 2, 0, 0, 0, 1};
  for (int expect : shown) {
    EXPECT_FALSE(object.Update());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(object.Layer(i).Visible(), i == expect);
  }
  // Nothing to animate: nothing happens.
  object.Reset(0);
  object.moveMode = CSceneObject::kMoveAnimate;
  EXPECT_FALSE(object.Update());
  EXPECT_EQ(object.moveCounter, 0);
}

TEST_F(SceneObjectTest, FadeRisesFromItsMinimumAndReportsTheEndOnce) {
  Show(object);
  ASSERT_TRUE(object.StartFade(32, -1, 0));
  EXPECT_EQ(object.GetOpacity(), 0);
  for (int tick = 1; tick <= 8; ++tick) {
    EXPECT_TRUE(object.Update()) << tick;
    // The eighth step would reach 256 and is cut to 255; that same tick posts the message, while
    // Update still returns true.
    EXPECT_EQ(object.GetOpacity(), std::min(255, 32 * tick));
    EXPECT_EQ(FadeDoneCount(), tick == 8 ? 1 : 0);
  }
  EXPECT_FALSE(object.Update());
  EXPECT_EQ(FadeDoneCount(), 1);

  // A falling fade starts at its maximum and stops at its minimum.
  ASSERT_TRUE(object.StartFade(-100, 200, 50));
  EXPECT_EQ(object.GetOpacity(), 200);
  object.Update();
  EXPECT_EQ(object.GetOpacity(), 100);
  // A step of -100 from 100 would give 0, but the minimum of 50 holds it, and reaching it clears
  // fadeStep.
  object.Update();
  EXPECT_EQ(object.GetOpacity(), 50);
  EXPECT_EQ(object.fadeStep, 0);

  // Nothing shown: no fade.
  CSceneObject empty(3, &services);
  EXPECT_FALSE(empty.StartFade(32, -1, 0));
  EXPECT_EQ(empty.fadeMode, 0);
}

// The old picture goes to layer 1 and the new one is loaded into layer 0. Later layers lie on top,
// so without per-pixel alpha the new picture can stand at full opacity from the start while the
// old one fades away above it.
TEST_F(SceneObjectTest, CrossFadeEndsWithOnlyTheNewPicture) {
  files.files["old.bmp"] = MakeBmp(8, 8, 24, [](int, int) { return 0xFF0000FFu; });
  files.files["new.bmp"] = MakeBmp(8, 8, 24, [](int, int) { return 0xFFFF0000u; });
  object.Reset(0);
  ASSERT_TRUE(object.LoadLayer("old.bmp", 0, nullptr, 100));
  object.Layer(0).SetUseAlpha(false);  // as the compositor leaves a background
  object.SetOpacity(255);
  object.StartCrossFade("new.bmp", 32, 255, 0);
  EXPECT_EQ(At(object.Layer(1), 0, 0), 0xFF0000FFu);
  EXPECT_EQ(At(object.Layer(0), 0, 0), 0xFFFF0000u);
  EXPECT_STREQ(object.Layer(0).Name(), "new.bmp");
  EXPECT_EQ(object.Layer(0).opacity, 255);
  EXPECT_EQ(object.Layer(1).opacity, 255);
  EXPECT_FALSE(object.Layer(0).UseAlpha());
  for (int tick = 1; tick <= 8; ++tick) {
    EXPECT_TRUE(object.Update());
    // On tick 8 the old layer would pass below zero, so it is freed instead; its opacity is no
    // longer worth comparing.
    if (tick < 8) {
      EXPECT_EQ(object.Layer(1).opacity, 255 - 32 * tick);
    }
  }
  EXPECT_FALSE(object.Layer(1).IsCreated());
  EXPECT_FALSE(object.Layer(1).Visible());
  EXPECT_EQ(object.fadeMode, 0);
  EXPECT_EQ(FadeDoneCount(), 1);
  EXPECT_TRUE(object.Layer(0).Visible());
  EXPECT_FALSE(object.Update());

  // A picture with alpha fades in from the minimum over the old one.
  object.Layer(0).SetUseAlpha(true);
  object.StartCrossFade("old.bmp", 0, 200, 10);
  EXPECT_EQ(object.fadeStep, 1);  // a step of 0 still moves
  EXPECT_EQ(object.Layer(0).opacity, 10);
  EXPECT_EQ(object.Layer(1).opacity, 200);
  EXPECT_TRUE(object.Layer(0).UseAlpha());
}

// Each layer is 4 x 4 and lies 2 right of and 1 above the one before, so together they span 8 x 6.
// The object moves to the top left of that span: in the first case layer 2 starts at y -2, so 50
// becomes 48. In the second, layer 2 starts exactly at the smallest 32-bit value.
TEST_F(SceneObjectTest, FlattenMergesTheLayersIntoOneWithOpacityZero) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // The same three layers, placed anywhere in the coordinate range (a save
  // may hold any layer position): the merged picture is the same.
  struct Case {
    int32_t objectX, objectY;  // before
    int32_t layerX, layerY;    // of layer 0; layer i lies at (2i, -i) from it
    int32_t mergedX, mergedY;  // the object's place after
  } cases[] = {
      {100, 50, 0, 0, 100, 48},
      {100, 50, kMin, kMin + 2, kMin + 100, kMin + 50},
      {0, 0, kMax - 20, kMax - 20, kMax - 20, kMax - 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layer 0 at " << c.layerX << "," << c.layerY);
    object.Reset(0);
    object.MoveTo(c.objectX, c.objectY);
    const uint32_t colours[] = {0xFF110000, 0xFF002200, 0xFF000033};
    for (int i = 0; i < 3; ++i) {
      CSurface& l = object.Layer(i);
      ASSERT_TRUE(l.Create(4, 4));
      l.Fill(colours[i]);
      l.x = c.layerX + 2 * i;
      l.y = c.layerY - i;
      l.SetVisible(true);
      l.opacity = 255;
    }
    object.Flatten(0);
    EXPECT_EQ(object.x, c.mergedX);
    EXPECT_EQ(object.y, c.mergedY);
    const CSurface& merged = object.Layer(0);
    ASSERT_TRUE(merged.IsCreated());
    EXPECT_EQ(merged.Width(), 8);
    EXPECT_EQ(merged.Height(), 6);
    // Flattening leaves the result at opacity 0, so a caller has to raise it before the picture
    // can be seen.
    EXPECT_EQ(merged.opacity, 0);
    EXPECT_TRUE(merged.UseAlpha());
    EXPECT_TRUE(merged.Visible());
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(object.Layer(i).IsCreated());
    EXPECT_EQ(At(merged, 0, 2), colours[0]);  // only layer 0 reaches here
    EXPECT_EQ(At(merged, 0, 5), colours[0]);  // its first column and last row
    EXPECT_EQ(At(merged, 5, 1), colours[2]);  // the last layer lies on top
    EXPECT_EQ(At(merged, 7, 0), colours[2]);
    EXPECT_EQ(At(merged, 0, 0), 0u);          // nothing there
  }
}

TEST_F(SceneObjectTest, GhostCopiesDriftApartAsTheyFade) {
  Show(object);
  object.StartGhost(nullptr, 32, 255, 0);
  ASSERT_TRUE(object.Layer(1).IsCreated());
  EXPECT_EQ(object.Layer(0).opacity, 0);
  EXPECT_EQ(object.Layer(1).opacity, 0);
  object.Update();
  EXPECT_EQ(object.GetOpacity(), 32);
  // The shift is (255 - opacity) >> 5, so at opacity 32 it is 223 >> 5 = 6: layer 0 goes 6 right
  // and layer 1 goes 6 left. It shrinks as the opacity rises and is 0 at 255, where both copies
  // meet.
  EXPECT_EQ(object.Layer(0).x, (255 - 32) >> 5);
  EXPECT_EQ(object.Layer(1).x, -((255 - 32) >> 5));
  for (int i = 0; i < 8; ++i) object.Update();
  EXPECT_EQ(object.Layer(0).x, 0);
  EXPECT_EQ(object.fadeStep, 0);
}

TEST_F(SceneObjectTest, OpacityAndMovesMarkTheOldAndNewPlaces) {
  Show(object);
  object.dirty.SetEmpty();
  object.SetOpacity(255);
  EXPECT_TRUE(object.dirty.IsEmpty());  // nothing changed
  object.SetOpacity(128);
  EXPECT_EQ(object.dirty, CRect(0, 0, 10, 10));
  object.dirty.SetEmpty();
  object.MoveTo(30, 5);
  // Relative to the new place, the old one lies at (-30, -5).
  EXPECT_EQ(object.dirty, CRect(-30, -5, 10, 10));
  object.dirty.SetEmpty();
  object.SetOpacity(0);
  // What a hidden object leaves waits to be redrawn where it was on screen,
  // wherever the object goes.
  EXPECT_EQ(object.dirty, CRect(0, 0, 10, 10));
  object.MoveTo(0, 0);
  EXPECT_EQ(object.dirty, CRect(0, 0, 40, 15));  // (30, 5) to (40, 15), from (0, 0)
  // Once that is drawn, an unseen object moves without redrawing.
  const CRect none;
  object.dirty.SetEmpty();
  object.MarkDirty(&none);
  object.MoveTo(50, 50);
  EXPECT_TRUE(object.dirty.IsEmpty());
}

TEST_F(SceneObjectTest, APressedObjectIsDrawnOnePixelRightAndDown) {
  Show(object, 4, 4);
  object.MoveTo(10, 10);
  CSurface back;
  ASSERT_TRUE(back.Create(20, 20));
  // Assigning the flags outright also drops the per-pixel alpha flag that Create sets, so the
  // target behaves as an opaque background.
  back.flags = CSurface::kFlagVisible;
  back.Fill(0xFF000000);
  object.state = CSceneObject::kStatePressed;
  object.DrawInto(back, nullptr);
  EXPECT_EQ(At(back, 10, 10), 0xFF000000u);
  EXPECT_EQ(At(back, 11, 11), 0xFF336699u);
  // The 4 x 4 square normally covers 10 to 13 on both axes and 11 to 14 when pressed, so pixels 10
  // and 14 tell the two states apart.
  EXPECT_EQ(At(back, 14, 14), 0xFF336699u);
  object.state = CSceneObject::kStateNormal;
  back.Fill(0xFF000000);
  object.DrawInto(back, nullptr);
  EXPECT_EQ(At(back, 10, 10), 0xFF336699u);
  EXPECT_EQ(At(back, 14, 14), 0xFF000000u);
}

TEST_F(SceneObjectTest, LayerIndicesFromOutsideAreChecked) {
  EXPECT_EQ(object.LayerAt(4), nullptr);
  EXPECT_EQ(object.LayerAt(-1), nullptr);
  EXPECT_FALSE(object.LoadLayer("x.bmp", 7, nullptr, 100));
  // These calls return nothing to check; the test passes if indices outside 0 to 3 are ignored
  // without touching memory beyond the layers.
  object.FillLayer(0xFFFFFFFF, nullptr, -3);
  object.CreatePanel(9, nullptr, 0);
  object.Flatten(5);
  SUCCEED();
}

TEST_F(SceneObjectTest, AFailedLoadStillMarksTheLayerVisible) {
  object.Reset(0);
  EXPECT_FALSE(object.LoadLayer("missing.bmp", 2, nullptr, 100));
  EXPECT_TRUE(object.Layer(2).Visible());
  EXPECT_EQ(object.Layer(2).contentKind, CSurface::kContentImage);
  EXPECT_FALSE(object.Layer(2).IsCreated());
}

}  // namespace
