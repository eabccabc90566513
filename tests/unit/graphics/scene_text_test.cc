// Text areas, rendered and plain texts and text labels of scene objects.
#include <gtest/gtest.h>

#include "graphics/scene_object.h"
#include "scene_test_support.h"

namespace {

class SceneTextTest : public ::testing::Test {
 protected:
  SceneTextTest() : object(9, &services) { services.fonts = &fonts; }
  CBoxFontService fonts;
  SceneServices services;
  CSceneObject object;
};

TEST_F(SceneTextTest, SetTextAreaPreparesAnOutlinedTransparentLayer) {
  object.text.SetText("old");
  object.SetTextArea(CRect(20, 10, 220, 40));
  const CSurface& l = object.Layer(CSceneObject::kTextLayer);
  // Preparing a new area throws away the stored text as well as the old picture, so SetTextArea
  // has to come before SetText or RenderText.
  EXPECT_FALSE(object.text.HasText());
  ASSERT_TRUE(l.IsCreated());
  EXPECT_EQ(l.Width(), 200);
  EXPECT_EQ(l.Height(), 30);
  // The layer keeps the size of the rectangle but sits one pixel further left and up than its
  // corner (20, 10).
  EXPECT_EQ(l.x, 19);
  EXPECT_EQ(l.y, 9);
  EXPECT_TRUE(l.Visible());
  EXPECT_TRUE(l.Edge());
  EXPECT_EQ(l.contentKind, CSurface::kContentText);
  EXPECT_EQ(At(l, 100, 15), 0u);
}

TEST_F(SceneTextTest, SetTextNeedsATextLayer) {
  EXPECT_FALSE(object.SetText("nothing"));
  EXPECT_FALSE(object.text.HasText());
  object.RenderText("nothing");
  EXPECT_FALSE(object.text.HasText());
  object.SetTextArea(CRect(0, 0, 50, 30));
  EXPECT_TRUE(object.SetText("now"));
  EXPECT_STREQ(object.text.Text(), "now");
  object.ClearText();
  EXPECT_FALSE(object.text.HasText());
}

TEST_F(SceneTextTest, RenderTextPlacesTheTextByAlignment) {
  // The centred start uses an estimated width of half the text size per character: 4 * 22 / 2 =
  // 44, leaving (200 - 44) / 2 = 78. The box glyph begins one pixel after the pen, so the first
  // ink is in column 79 and nothing may lie left of it.
  struct Case {
    uint8_t align;
    int firstPenX;
  } cases[] = {
      {CTextStyle::kAlignLeft, 0},
      {CTextStyle::kAlignCentre, (200 - 22 * 4 / 2) / 2},  // 78
      {CTextStyle::kAlignRight, (200 - 22 * 4 / 2) / 2},   // centred as well
  };
  for (const Case& c : cases) {
    object.SetTextArea(CRect(0, 0, 200, 30));
    object.text.align = c.align;
    object.RenderText("WXYZ");
    const CSurface& l = object.Layer(CSceneObject::kTextLayer);
    const int left = c.firstPenX + CBoxFont::kOriginX;
    EXPECT_TRUE(AnyInk(l, CRect(left, 0, left + 1, 30))) << int(c.align);
    EXPECT_FALSE(AnyInk(l, CRect(0, 0, left, 30))) << int(c.align);
    EXPECT_STREQ(object.text.Text(), "WXYZ");
  }
  // Rendering again clears what was there.
  object.text.align = CTextStyle::kAlignLeft;
  object.RenderText("W");
  // A single glyph with its pen at 0 covers columns 1 to 5, so ink from column 12 on could only be
  // left over from the earlier text.
  EXPECT_FALSE(AnyInk(object.Layer(3), CRect(12, 0, 200, 30)));
}

TEST_F(SceneTextTest, MakeTextLabelBuildsShadowOutlineAndFace) {
  CTextStyle style;
  style.SetText("AB");
  style.colour = 0x00FFFFFF;
  object.MakeTextLabel(style, 3, 4, 0x00000000, true, 0x00102030);
  EXPECT_EQ(object.kind, CSceneObject::kKindTextLabel);
  EXPECT_EQ(object.x, 0);
  const CSurface& face = object.Layer(3);
  ASSERT_TRUE(face.IsCreated());
  EXPECT_EQ(face.Width(), 33 + 2);  // extent (33, 24) plus a pixel each side
  EXPECT_EQ(face.Height(), 24 + 2);
  EXPECT_EQ(face.opacity, 255);
  // The text is drawn with the pen at (1, 1).
  EXPECT_EQ(At(face, 2, 1 + CBoxFont::kTop), 0xFFFFFFFFu);
  // With the pen at 1 the face begins in column 2, so column 1 must be clear here. The shadow and
  // outline checks below look at this same column to prove that those layers were widened.
  EXPECT_EQ(At(face, 1, 1 + CBoxFont::kTop), 0u);

  const CSurface& shadow = object.Layer(0);
  EXPECT_EQ(shadow.x, 3);
  EXPECT_EQ(shadow.y, 4);
  EXPECT_TRUE(shadow.Visible());
  EXPECT_EQ(shadow.opacity, 255);
  // Recoloured and widened by a pixel: the pixel left of the glyph is ink now.
  EXPECT_EQ(At(shadow, 1, 1 + CBoxFont::kTop), 0xFF000000u);
  EXPECT_EQ(At(shadow, 2, 1 + CBoxFont::kTop) & 0xFFFFFF, 0u);

  const CSurface& outline = object.Layer(1);
  EXPECT_EQ(outline.x, 0);
  EXPECT_EQ(At(outline, 1, 1 + CBoxFont::kTop), 0xFF102030u);
  EXPECT_EQ(object.Layer(2).IsCreated(), false);
  EXPECT_STREQ(object.text.Text(), "AB");

  // No shadow offset and no outline: the face alone.
  object.MakeTextLabel(style, 0, 0, 0, false, 0);
  // The object still held a shadow and an outline from the first call, so this also shows that
  // building a label again removes layers it no longer needs.
  EXPECT_FALSE(object.Layer(0).IsCreated());
  EXPECT_FALSE(object.Layer(1).IsCreated());
  EXPECT_TRUE(object.Layer(3).IsCreated());
}

// Storing plain text drops the existing text layer and overwrites the colour and alignment, so
// anything the caller wants different has to be set after the call.
TEST_F(SceneTextTest, SetPlainTextStoresBlackCentredTextWithoutALayer) {
  object.SetTextArea(CRect(0, 0, 10, 10));
  object.text.colour = 0x123456;
  object.SetPlainText("choice");
  EXPECT_FALSE(object.Layer(3).IsCreated());
  EXPECT_STREQ(object.text.Text(), "choice");
  EXPECT_EQ(object.text.colour, 0u);
  EXPECT_EQ(object.text.align, CTextStyle::kAlignCentre);
}

}  // namespace
