// A headless window resized by the input script: the picture is placed by
// the scale options, and pointer positions in window pixels land on the
// picture through that placement, bars included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

using namespace platform;

std::unique_ptr<IPlatform> Headless(const std::string& script, ScaleFilter filter) {
  HeadlessOptions o;
  o.inputScript = script;
  o.scale.filter = filter;
  std::string error;
  auto p = CreateHeadlessPlatform(o, &error);
  EXPECT_TRUE(p) << error;
  return p;
}

// The pointer messages of a run, as "message x,y".
std::vector<std::string> PointerMessages(IPlatform& p, uint32_t untilMs) {
  std::vector<std::string> out;
  Message m;
  while (p.Clock().TickCount() < untilMs || p.Queue().Peek(&m)) {
    if (p.Clock().TickCount() < untilMs && !p.Queue().Get(&m, untilMs - p.Clock().TickCount())) {
      continue;
    }
    if (m.message < WM_MOUSEMOVE || m.message > WM_MBUTTONUP) continue;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%X %d,%d", m.message, PointX(m.lParam), PointY(m.lParam));
    out.push_back(buf);
  }
  return out;
}

TEST(HeadlessScaledPointer, WindowPixelsMapThroughThePlacementOfEachFilter) {
  struct Case {
    const char* script;
    ScaleFilter filter;
    std::vector<std::string> expected;
  } cases[] = {
      // Before any resize, window pixels are picture coordinates.
      {"1 wmove 10 20\n", ScaleFilter::kNearest, {"200 10,20"}},
      // 2x: two window pixels a picture pixel.
      {"1 resize 1600 1200\n2 wclick 801 601\n",
       ScaleFilter::kNearest,
       {"200 400,300", "201 400,300", "202 400,300"}},
      // 1000x700, nearest: 1x at (100, 50); the bars lie outside the picture.
      {"1 resize 1000 700\n2 wmove 100 50\n3 wdown 899 649\n4 wup 50 10\n",
       ScaleFilter::kNearest,
       {"200 0,0", "200 799,599", "201 799,599", "200 -50,-40", "202 -50,-40"}},
      // 1000x700, linear: 933x700 at (33, 0).
      {"1 resize 1000 700\n2 wmove 33 0\n3 wmove 500 350\n4 wmove 32 0\n",
       ScaleFilter::kLinear,
       {"200 0,0", "200 400,300", "200 -1,0"}},
      // Smaller than the picture: scaled down to fit.
      {"1 resize 640 480\n2 wmove 639 479\n", ScaleFilter::kNearest, {"200 799,599"}},
      // Picture coordinates are still picture coordinates.
      {"1 resize 1600 1200\n2 move 10 20\n", ScaleFilter::kNearest, {"200 10,20"}},
  };
  for (const Case& c : cases) {
    auto p = Headless(c.script, c.filter);
    IWindow* w = p->CreateMainWindow("Velmora", 800, 600, kMainWindowStyle);
    ASSERT_TRUE(w);
    EXPECT_EQ(PointerMessages(*p, 400), c.expected) << c.script;
    int cw = 0, ch = 0;
    w->GetClientSize(&cw, &ch);
    EXPECT_EQ(cw, 800) << c.script;  // the game's client area never changes
    EXPECT_EQ(ch, 600) << c.script;
  }
}

TEST(HeadlessScaledPointer, TheCursorIsWhereTheWindowPointLandsOnThePicture) {
  auto p = Headless("1 resize 1000 700\n2 wmove 500 350\n", ScaleFilter::kNearest);
  IWindow* w = p->CreateMainWindow("Velmora", 800, 600, kMainWindowStyle);
  ASSERT_TRUE(w);
  PointerMessages(*p, 200);
  int x = 0, y = 0;
  ASSERT_TRUE(w->GetCursorPos(&x, &y));
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);
}

TEST(HeadlessScaledPointer, ANewClientSizeResetsTheWindowToThePicture) {
  // The game asking again for the size it has keeps the player's window;
  // a new size makes the window that picture.
  auto p = Headless("1 resize 1600 1200\n2 wmove 801 601\n3 wmove 801 601\n4 wmove 641 481\n",
                    ScaleFilter::kNearest);
  IWindow* w = p->CreateMainWindow("Velmora", 800, 600, kMainWindowStyle);
  ASSERT_TRUE(w);
  EXPECT_EQ(PointerMessages(*p, 80), (std::vector<std::string>{"200 400,300"}));
  w->SetClientSize(800, 600);
  EXPECT_EQ(PointerMessages(*p, 120), (std::vector<std::string>{"200 400,300"}));
  w->SetClientSize(640, 480);
  EXPECT_EQ(PointerMessages(*p, 200), (std::vector<std::string>{"200 641,481"}));
}

}  // namespace
