// A scene with Japanese text composed, presented on the headless window and
// written as a PNG: the picture a player would see has real glyphs where
// the text is and nothing else anywhere else.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "graphics/compositor.h"
#include "graphics/scene_object.h"
#include "platform/platform.h"
#include "platform/png.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
// "テスト文章です。" and a second line; "名前" for the name plate.
constexpr char kMessage[] = "\x83\x65\x83\x58\x83\x67\x95\xB6\x8F\xCD\x82\xC5\x82\xB7\x81\x42\nVelmora";
constexpr int kFirstLineChars = 8;
constexpr char kName[] = "\x96\xBC\x91\x4F";

// Message window at (50, 420) with its text area at (20, 20) inside it; the
// text layer sits one pixel up and left of the area for its outline.
constexpr int kWindowX = 50, kWindowY = 420;
constexpr int kTextX = kWindowX + 20 - 1, kTextY = kWindowY + 20 - 1;
constexpr int kPlateX = 60, kPlateY = 380;

struct Frame {
  std::vector<uint32_t> pixels;  // top-down 0xFFRRGGBB
  int width = 0, height = 0;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool Bright(int x, int y) const {
    const uint32_t p = At(x, y);
    return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200;
  }
  int BrightIn(int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += Bright(x, y) ? 1 : 0;
    return n;
  }
  // Whether every pixel of the area has one value.
  bool Uniform(int left, int top, int right, int bottom, uint32_t* value) const {
    *value = At(left, top);
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (At(x, y) != *value) return false;
    return true;
  }
};

TEST(SceneRender, JapaneseTextReachesThePresentedPicture) {
  std::string error;
  auto platform = platform::CreateHeadlessPlatform({}, &error);
  ASSERT_TRUE(platform) << error;
  platform::IWindow* window = platform->CreateMainWindow("Velmora", kWidth, kHeight, platform::kWindowModeStyle);
  ASSERT_TRUE(window);
  auto fonts = platform::CreateFontService({}, &error);
  ASSERT_TRUE(fonts) << error;

  SceneServices services;
  services.fonts = fonts.get();
  std::array<CSceneObject, kSceneObjectCount> objects;
  for (int i = 0; i < kSceneObjectCount; ++i) {
    objects[i].id = i + 1;
    objects[i].SetServices(&services);
  }
  CSurface back;
  ASSERT_TRUE(back.Create(kWidth, kHeight));
  back.opacity = 255;
  back.SetUseAlpha(false);

  CSceneObject& bg = objects[0];
  bg.Reset(CSceneObject::kKindPlain);
  ASSERT_TRUE(bg.Layer(0).Create(kWidth, kHeight));
  bg.Layer(0).SetVisible(true);
  bg.FillLayer(0xFF204060, nullptr, 0);
  bg.SetOpacity(255);

  CSceneObject& meswin = objects[8];
  meswin.Reset(CSceneObject::kKindMessageWindow);
  const CRect frame(0, 0, 700, 150);
  meswin.CreatePanel(0, &frame, 2);
  meswin.SetTextArea(CRect(20, 20, 680, 130));
  meswin.RenderText(kMessage);
  meswin.MoveTo(kWindowX, kWindowY);
  meswin.SetOpacity(255);

  CSceneObject& plate = objects[9];
  CTextStyle nameStyle;
  nameStyle.SetText(kName);
  plate.MakeTextLabel(nameStyle, 2, 2, 0, true, 0);
  plate.MoveTo(kPlateX, kPlateY);

  ASSERT_TRUE(ComposeFrame(objects, back, false));
  back.Present(window, &back.dirty);

  CTempDir dir;
  const std::string png = (dir.path() / "scene.png").string();
  platform::IFrameCapture* capture = platform->Capture();
  ASSERT_TRUE(capture);
  ASSERT_TRUE(capture->WriteScreenshot(png, &error)) << error;
  Frame f;
  ASSERT_TRUE(platform::ReadPng(png, &f.pixels, &f.width, &f.height, &error)) << error;
  ASSERT_EQ(f.width, kWidth);
  ASSERT_EQ(f.height, kHeight);

  // Every character of the first line, and the second line, has white ink
  // in its cell.
  for (int k = 0; k < kFirstLineChars; ++k) {
    const int left = kTextX + 22 * k;
    EXPECT_GT(f.BrightIn(left, kTextY, left + 22, kTextY + 24), 3) << "character " << k;
  }
  EXPECT_GT(f.BrightIn(kTextX, kTextY + 24, kTextX + 7 * 11, kTextY + 48), 20);
  EXPECT_GT(f.BrightIn(kPlateX, kPlateY, kPlateX + 46, kPlateY + 26), 20);

  // Beyond the text the window is one flat colour, darker than the
  // background it tints, and the background elsewhere is untouched.
  uint32_t panel = 0, background = 0;
  EXPECT_TRUE(f.Uniform(kTextX + 22 * kFirstLineChars + 3, kWindowY + 10, kWindowX + 690, kWindowY + 140, &panel));
  EXPECT_TRUE(f.Uniform(kTextX, kTextY + 52, kWindowX + 690, kWindowY + 140, &panel));
  EXPECT_TRUE(f.Uniform(0, 0, kWidth, kPlateY - 2, &background));
  EXPECT_EQ(background, 0xFF204060u);
  EXPECT_NE(panel, background);
  EXPECT_EQ(f.BrightIn(0, 0, kWidth, kPlateY - 2), 0);
}

}  // namespace
