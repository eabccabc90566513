// The compositor over a stack of objects, and the object record.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "graphics/compositor.h"
#include "graphics/scene_object.h"
#include "graphics_fixture.h"
#include "platform/byte_io.h"
#include "scene_test_support.h"

namespace {

// Holds every scene object, with ids counted from 1, wired to in-memory files and a box font, and
// a 64 x 48 back surface that frames are composed into. The object record tests share it for the
// same services.
class ComposeTest : public ::testing::Test {
 protected:
  ComposeTest() {
    for (int i = 0; i < kSceneObjectCount; ++i) {
      objects[i].id = i + 1;
      objects[i].SetServices(&services);
    }
    // The objects received the address of services in the loop above, so filling in its members
    // afterwards still reaches all of them.
    services.images.files = &files;
    services.fonts = &fonts;
    EXPECT_TRUE(back.Create(64, 48));
    back.opacity = 255;
    back.SetUseAlpha(false);
  }
  // A w x h layer of one colour at (lx, ly) in the object.
  static void Picture(CSceneObject& o, int n, int w, int h, uint32_t colour, int lx = 0, int ly = 0) {
    CSurface& l = o.Layer(n);
    // Creation comes first because the fill needs pixels. Visibility and full opacity are set
    // explicitly, so that the layer shows up in the next composed frame.
    ASSERT_TRUE(l.Create(w, h));
    l.Fill(colour);
    l.x = lx;
    l.y = ly;
    l.SetVisible(true);
    l.opacity = 255;
  }
  // The last argument says whether a mask transition is running; with false the frame is composed
  // as usual. The result tells whether there was anything to draw.
  bool Compose() { return ComposeFrame(objects, back, false); }

  CMemoryFiles files;
  CBoxFontService fonts;
  SceneServices services;
  // Declared after services, so the objects are destroyed before the services they point to.
  std::array<CSceneObject, kSceneObjectCount> objects;
  CSurface back;
};

TEST_F(ComposeTest, NothingChangedLeavesTheScreenAlone) {
  Picture(objects[0], 0, 64, 48, 0xFF202020);
  ASSERT_TRUE(Compose());
  EXPECT_EQ(back.dirty, CRect(0, 0, 64, 48));
  EXPECT_EQ(At(back, 5, 5), 0xFF202020u);
  // Plants a colour that the scene does not contain. If the second frame redrew anything here, the
  // pixel would turn back to 0xFF202020.
  back.SetPixel(0xFFABCDEF, 5, 5);
  back.dirty.SetEmpty();
  EXPECT_FALSE(Compose());
  EXPECT_EQ(At(back, 5, 5), 0xFFABCDEFu);
  EXPECT_TRUE(back.dirty.IsEmpty());
}

TEST_F(ComposeTest, OnlyTheChangedAreaIsRedrawnInIdOrder) {
  Picture(objects[0], 0, 64, 48, 0xFF000000);
  Picture(objects[5], 0, 8, 8, 0xFF00FF00);
  objects[5].MoveTo(10, 10);
  // Layer offset and object position add up: this square covers 14 to 21 in both directions and
  // the other one 10 to 17, so (15, 15) lies in both and (11, 11) only in the lower one.
  Picture(objects[20], 0, 8, 8, 0xFFFF0000, 4, 4);  // a later object over it
  objects[20].MoveTo(10, 10);
  ASSERT_TRUE(Compose());
  EXPECT_EQ(At(back, 11, 11), 0xFF00FF00u);
  EXPECT_EQ(At(back, 15, 15), 0xFFFF0000u);  // the higher id on top

  back.Fill(0xFF0000FF);  // stale pixels everywhere ...
  back.dirty.SetEmpty();
  // The rectangle is in layer coordinates; with the object at (10, 10) it becomes (10, 10) to (12,
  // 12) on screen.
  const CRect corner(0, 0, 2, 2);
  objects[5].Layer(0).MarkDirty(&corner);
  ASSERT_TRUE(Compose());
  EXPECT_EQ(back.dirty, CRect(10, 10, 12, 12));  // ... only the object's dirty part is redrawn
  EXPECT_EQ(At(back, 10, 10), 0xFF00FF00u);
  // Just past the exclusive edge of the dirty area, so the stale blue must survive although the
  // object covers this pixel.
  EXPECT_EQ(At(back, 12, 12), 0xFF0000FFu);
  // Composing uses up the dirty mark; if it stayed, every later frame would draw the same area
  // again.
  EXPECT_TRUE(objects[5].Layer(0).dirty.IsEmpty());
}

TEST_F(ComposeTest, ChangesOutsideTheScreenAreClippedAway) {
  objects[3].x = objects[3].y = 100;
  Picture(objects[3], 0, 8, 8, 0xFFFFFFFF);
  // The picture is new, but at (100, 100) it lies wholly outside 64 x 48, so there is nothing to
  // compose.
  EXPECT_FALSE(Compose());
  objects[3].MoveTo(60, 44);
  ASSERT_TRUE(Compose());
  // The object would reach (68, 52); the area is cut to the screen's 64 x 48.
  EXPECT_EQ(back.dirty, CRect(60, 44, 64, 48));
}

// An object on screen at (4, 4) is rebuilt or moved while it shows nothing:
// the place its old picture covered is redrawn, whatever position it has
// by the time the frame is composed.
TEST_F(ComposeTest, WhatAnObjectLeavesIsRedrawnWhereItWas) {
  constexpr uint32_t kBackground = 0xFF202020, kOld = 0xFFFF0000, kNew = 0xFF00FF00;
  struct Case {
    // The lambdas below capture nothing, so they convert to a plain function pointer. They can
    // still use kNew, a constant read by value, and Picture, which is static.
    const char* name;
    void (*change)(CSceneObject& o, const std::vector<uint8_t>& elsewhere);
  } cases[] = {
      {"read anew and moved",
       [](CSceneObject& o, const std::vector<uint8_t>&) {
         // The reset discards the old layer before any frame has seen it go, so the object itself
         // has to remember the place that needs redrawing.
         o.Reset(CSceneObject::kKindPlain);
         Picture(o, 0, 8, 8, kNew);
         o.SetOpacity(0);
         o.MoveTo(40, 30);
         o.SetOpacity(255);
       }},
      {"hidden, moved and shown",
       [](CSceneObject& o, const std::vector<uint8_t>&) {
         // With opacity 0 the move happens while nothing is visible; taking the object's position
         // at compose time would miss the old place at (4, 4).
         o.SetOpacity(0);
         o.MoveTo(40, 30);
         o.Layer(0).Fill(kNew);
         o.SetOpacity(255);
       }},
      {"restored from a record placed elsewhere",
       [](CSceneObject& o, const std::vector<uint8_t>& elsewhere) {
         ASSERT_TRUE(o.LoadRecord(elsewhere.data(), elsewhere.size(), 0));
       }},
      {"made a bar elsewhere",
       [](CSceneObject& o, const std::vector<uint8_t>&) {
         // The bar has the same 8 x 8 size and place as the picture in the other cases, so filling
         // it with kNew lets the same checks serve.
         o.CreateBar(CRect(40, 30, 48, 38), 4);
         o.Layer(0).Fill(kNew);
         o.SetOpacity(255);
       }},
      {"a thumbnail read into it",
       [](CSceneObject& o, const std::vector<uint8_t>&) {
         const std::vector<uint8_t> bmp = MakeBmp(8, 8, 24, [](int, int) { return kNew; });
         o.SetOpacity(0);
         ASSERT_TRUE(o.LoadLayerData(bmp.data(), bmp.size(), 0));  // the object goes to (0, 0)
         o.MoveTo(40, 30);
         o.SetOpacity(255);
       }},
  };
  files.files["new.bmp"] = MakeBmp(8, 8, 24, [](int, int) { return kNew; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture, so every object starts again from empty; otherwise the picture
    // of the previous case would still be at (40, 30).
    for (CSceneObject& o : objects) o.Reset(CSceneObject::kKindPlain);
    Picture(objects[0], 0, 64, 48, kBackground);
    CSceneObject& o = objects[1];
    // The record of the same object showing the new picture at (40, 30);
    // a picture read from a file comes back with the record.
    ASSERT_TRUE(o.LoadLayer("new.bmp", 0, nullptr, 100));
    o.SetOpacity(255);
    o.MoveTo(40, 30);
    // The record is taken while the object shows the new picture at (40, 30). The object is then
    // reset and given the old picture at (4, 4), so loading the record later is a change of both
    // picture and place.
    const std::vector<uint8_t> elsewhere = o.SaveRecord();
    o.Reset(CSceneObject::kKindPlain);
    Picture(o, 0, 8, 8, kOld);
    o.MoveTo(4, 4);
    // This frame puts the old picture on the screen; without it there would be nothing left behind
    // to clean up.
    ASSERT_TRUE(Compose());
    ASSERT_EQ(At(back, 6, 6), kOld);

    c.change(o, elsewhere);
    ASSERT_TRUE(Compose());
    // Opposite corners are probed: the old square covers 4 to 11 both ways, the new one 40 to 47
    // across and 30 to 37 down.
    EXPECT_EQ(At(back, 4, 4), kBackground);
    EXPECT_EQ(At(back, 11, 11), kBackground);
    EXPECT_EQ(At(back, 40, 30), kNew);
    EXPECT_EQ(At(back, 47, 37), kNew);
  }
}

TEST_F(ComposeTest, TheBackgroundCrossFadeBlendsTheOldPictureOverTheNew) {
  // Only the blue channel is used, 200 in the old picture and 100 in the new one, so the blend can
  // be checked as a single number.
  files.files["a.bmp"] = MakeBmp(64, 48, 24, [](int, int) { return 0xFF0000C8u; });
  files.files["b.bmp"] = MakeBmp(64, 48, 24, [](int, int) { return 0xFF000064u; });
  CSceneObject& bg = objects[0];
  bg.Reset(0);
  ASSERT_TRUE(bg.LoadLayer("a.bmp", 0, nullptr, 100));
  bg.SetOpacity(255);
  ASSERT_TRUE(Compose());
  EXPECT_EQ(At(back, 0, 0), 0xFF0000C8u);
  EXPECT_FALSE(bg.Layer(0).UseAlpha());  // the background is drawn opaque

  // The fade runs from 255 down to 0 in steps of 128: the first update leaves 127, and the second
  // would pass below 0 and so ends the fade.
  bg.StartCrossFade("b.bmp", 128, 255, 0);
  bg.Update();  // the old picture at opacity 127 over the new one
  ASSERT_TRUE(Compose());
  EXPECT_TRUE(bg.Layer(1).UseAlpha());
  // a = (127 * 255 + 255) >> 8 = 127: (200 * 127 + 100 * 128) >> 8 = 149.
  EXPECT_EQ(At(back, 3, 3) & 0xFF, 149u);
  bg.Update();
  ASSERT_TRUE(Compose());
  EXPECT_EQ(At(back, 3, 3), 0xFF000064u);
  // Once the fade is over, the layer that held the outgoing picture is gone and only the new
  // background is left.
  EXPECT_FALSE(bg.Layer(1).IsCreated());
}

TEST_F(ComposeTest, AMaskTransitionSuspendsComposition) {
  Picture(objects[0], 0, 64, 48, 0xFF112233);
  back.Fill(0xFF000000);
  // The frame is reported as changed although nothing is composed: the black fill stays, and the
  // object's dirty area is not used up.
  EXPECT_TRUE(ComposeFrame(objects, back, true));
  EXPECT_EQ(At(back, 1, 1), 0xFF000000u);
  // What changed meanwhile is still there to compose afterwards.
  EXPECT_TRUE(Compose());
  EXPECT_EQ(At(back, 1, 1), 0xFF112233u);
}

// ---- the object record ------------------------------------------------------

TEST_F(ComposeTest, ObjectRecordLayout) {
  CSceneObject& o = objects[4];
  o.Reset(CSceneObject::kKindButton);
  Picture(o, 0, 4, 4, 0xFF123456);
  o.Layer(0).SetName("bg\\white.bmp");
  o.x = -7;
  o.y = 9;
  o.moveA = 1, o.moveB = 2, o.moveC = 3, o.moveD = 4;
  o.moveMode = 5, o.moveSpeed = 6, o.moveCounter = 0x1234;
  o.state = 3, o.pressState = 2, o.fadeMode = 1;
  o.fadeStep = -32, o.fadeMax = 200, o.fadeMin = 10;
  std::strcpy(o.label, "LBL");

  const std::vector<uint8_t> rec = o.SaveRecord();
  // 40 fixed bytes, then the 12 characters of the name with its terminating zero.
  const size_t layer0 = 40 + 13;  // the layer record with its name
  // Four size words, one per layer, make 16; the empty text record is 4 bytes; the object's own
  // fields take 8 for the position, 16 for the move values, 12 in three packed words and 32 for
  // the label, 68 in all.
  ASSERT_EQ(rec.size(), 16 + layer0 + 4 + 68);
  CByteReader r(rec.data(), rec.size());
  EXPECT_EQ(r.U32(), layer0);
  r.Skip(layer0);
  // A layer that was never created is stored as a size of zero with no bytes after it.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 4u);  // the text record without text
  EXPECT_EQ(r.I32(), -7);
  EXPECT_EQ(r.I32(), 9);
  for (int v = 1; v <= 4; ++v) EXPECT_EQ(r.I32(), v);
  // The packed fields are little-endian, the first in the lowest byte: mode 5, speed 6, then the
  // 16-bit counter 0x1234.
  EXPECT_EQ(r.U32(), 0x12340605u);  // moveMode, moveSpeed, moveCounter
  EXPECT_EQ(r.U32(), 0x01020301u);  // kind, state, pressState, fadeMode
  // The step is a signed 16-bit value, so -32 is stored as 0xFFE0; 200 is 0xC8 and 10 is 0x0A.
  EXPECT_EQ(r.U32(), 0x0AC8FFE0u);  // fadeStep, fadeMax, fadeMin
  char label[32];
  r.Bytes(label, 32);
  EXPECT_STREQ(label, "LBL");
  EXPECT_EQ(r.remaining(), 0u);
}

TEST_F(ComposeTest, LoadRecordRebuildsLayersByContentKind) {
  files.files["pic.bmp"] = MakeBmp(6, 6, 24, [](int, int) { return 0xFF445566u; });
  CSceneObject& o = objects[8];
  o.Reset(CSceneObject::kKindMessageWindow);
  ASSERT_TRUE(o.LoadLayer("pic.bmp", 0, nullptr, 100));     // 7: reloaded from its file
  Picture(o, 1, 5, 5, 0xFFFFFFFF);                          // 0: comes back transparent
  const CRect panel(0, 0, 20, 10);
  o.CreatePanel(2, &panel, 0);                              // 3: drawn again
  o.SetTextArea(CRect(1, 1, 101, 31));                      // 2: text drawn again
  o.text.align = CTextStyle::kAlignRight;
  o.RenderText("AB");
  o.SetOpacity(255);
  o.MoveTo(40, 30);
  const std::vector<uint8_t> rec = o.SaveRecord();
  const uint32_t panelPixel = At(o.Layer(2), 10, 5);

  // Uses the id of the object that was saved, objects[8], whose id is 9.
  CSceneObject restored(9, &services);
  ASSERT_TRUE(restored.LoadRecord(rec.data(), rec.size(), 50));
  EXPECT_EQ(restored.x, 40);
  EXPECT_EQ(restored.kind, CSceneObject::kKindMessageWindow);
  EXPECT_EQ(At(restored.Layer(0), 2, 2), 0xFF445566u);
  EXPECT_EQ(restored.Layer(0).opacity, (50 + 14) * 2);  // the message window's translucency
  // Pixels are not part of the record. This layer was filled by hand and has neither a file nor a
  // drawing rule to rebuild it from, so it returns empty.
  EXPECT_EQ(At(restored.Layer(1), 2, 2), 0u);
  EXPECT_EQ(At(restored.Layer(2), 10, 5), panelPixel);
  // Makes the comparison above mean something: two transparent pixels would also be equal.
  EXPECT_NE(panelPixel, 0u);
  EXPECT_STREQ(restored.text.Text(), "AB");
  // Right-aligned text is centred when rendered but starts at 0 when
  // restored: (100 - 22 * 2 / 2) / 2 = 39.
  const CRect firstCell(1, CBoxFont::kTop, 6, CBoxFont::kTop + CBoxFont::kBoxH);
  // The ink starts one pixel after the text position, so 39 gives column 40 here and 0 gives
  // column 1 in firstCell.
  const CRect centredCell(40, CBoxFont::kTop, 45, CBoxFont::kTop + CBoxFont::kBoxH);
  EXPECT_TRUE(AnyInk(o.Layer(3), centredCell));
  EXPECT_FALSE(AnyInk(o.Layer(3), firstCell));
  EXPECT_TRUE(AnyInk(restored.Layer(3), firstCell));
  EXPECT_FALSE(AnyInk(restored.Layer(3), centredCell));
  // Loading set this opacity to 128 from its last argument. It goes back to the saved 255 so that
  // the second record can match the first byte for byte.
  restored.Layer(0).opacity = 255;
  EXPECT_EQ(restored.SaveRecord(), rec);
}

TEST_F(ComposeTest, CentredTextIsCentredOnRestoreToo) {
  CSceneObject& o = objects[1];
  o.Reset(0);
  o.SetTextArea(CRect(1, 1, 101, 31));
  o.text.align = CTextStyle::kAlignCentre;
  o.RenderText("AB");
  const std::vector<uint8_t> rec = o.SaveRecord();
  CSceneObject restored(2, &services);
  ASSERT_TRUE(restored.LoadRecord(rec.data(), rec.size(), 0));
  // The same cell as for the right-aligned text above, but centred text finds it again after a
  // restore.
  const CRect centredCell(40, CBoxFont::kTop, 45, CBoxFont::kTop + CBoxFont::kBoxH);
  EXPECT_TRUE(AnyInk(restored.Layer(3), centredCell));
}

TEST_F(ComposeTest, BrokenRecordsAreRefusedAndChangeNothing) {
  CSceneObject& source = objects[2];
  source.Reset(0);
  Picture(source, 0, 3, 3, 0xFF010203);
  source.SetTextArea(CRect(0, 0, 10, 10));
  source.RenderText("hello");
  const std::vector<uint8_t> rec = source.SaveRecord();

  // The target gets a position and a layer that the record lacks, so even a partly applied load
  // would be noticed.
  CSceneObject target(4, &services);
  Picture(target, 2, 2, 2, 0xFF999999);
  target.x = 77;
  // The cuts fall at different stages: no data, inside the first size word, inside the first layer
  // record, further on, and one byte before the end.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{20}, size_t{60}, rec.size() / 2, rec.size() - 1}) {
    EXPECT_FALSE(target.LoadRecord(rec.data(), cut, 0)) << cut;
    EXPECT_EQ(target.x, 77);
    EXPECT_TRUE(target.Layer(2).IsCreated());
  }
  // A layer size that is too small to be a layer record.
  std::vector<uint8_t> odd = rec;
  // Sets the first size word to 12, below the 40 fixed bytes of a layer record. The data keeps its
  // full length, so the size itself has to be the reason for the refusal.
  odd[0] = 12, odd[1] = odd[2] = odd[3] = 0;
  EXPECT_FALSE(target.LoadRecord(odd.data(), odd.size(), 0));
  EXPECT_EQ(target.x, 77);
}

}  // namespace
