// The display's window and full-screen logic over a recording window and
// screen-mode object.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "graphics/display.h"
#include "platform/platform.h"

namespace {

using namespace platform;

// A window that writes style, size and topmost requests into a shared log in the order they
// arrive. The calls with empty bodies leave no entry, so comparing the whole log says nothing
// about them. The log belongs to the caller and has to outlive the window.
class CLogWindow : public IWindow {
 public:
  explicit CLogWindow(std::vector<std::string>* log) : log_(log) {}
  void Present(const uint32_t*, int, int, int, const PresentRect&) override {}
  void Show() override {}
  void Raise() override {}
  void Destroy() override {}
  bool IsDestroyed() const override { return false; }
  uint32_t GetStyle() const override { return style; }
  void SetStyle(uint32_t s) override {
    style = s;
    char buf[32];
    std::snprintf(buf, sizeof buf, "style %08X", s);
    log_->push_back(buf);
  }
  // Keeps the size as well, so that GetClientSize answers with what was last set.
  void SetClientSize(int w, int h) override {
    width = w;
    height = h;
    log_->push_back("size " + std::to_string(w) + "x" + std::to_string(h));
  }
  void GetClientSize(int* w, int* h) const override {
    *w = width;
    *h = height;
  }
  void SetTopmost(bool t) override { log_->push_back(t ? "topmost" : "not topmost"); }
  void Invalidate() override {}
  bool GetCursorPos(int*, int*) const override { return false; }
  void SetCursorPos(int, int) override {}
  void SetCapture() override {}
  void ReleaseCapture() override {}
  void AcceptFiles(bool) override {}
  bool TakeDroppedFiles(uintptr_t, std::vector<std::string>*) override { return false; }

  uint32_t style = kMainWindowStyle;
  int width = 0, height = 0;

 private:
  std::vector<std::string>* log_;
};

// Shares the window's log, so the order of mode and window calls can be checked together. Each
// call is logged before its result is decided, which makes refused attempts visible too. The
// failure settings are copied on construction.
class CLogMode : public IDisplayMode {
 public:
  CLogMode(std::vector<std::string>* log, std::set<int> failingDepths, bool failExclusive,
           bool failNormal)
      : log_(log), failing_(failingDepths), failExclusive_(failExclusive), failNormal_(failNormal) {}
  bool SetCooperativeLevel(IWindow*, bool exclusive) override {
    log_->push_back(exclusive ? "exclusive" : "normal");
    return exclusive ? !failExclusive_ : !failNormal_;
  }
  bool SetDisplayMode(int w, int h, int bpp) override {
    log_->push_back("mode " + std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bpp));
    return failing_.count(bpp) == 0;
  }
  void RestoreDisplayMode() override { log_->push_back("restore"); }

 private:
  std::vector<std::string>* log_;
  std::set<int> failing_;
  bool failExclusive_, failNormal_;
};

// log comes first because the window takes its address. The display's factory captures this, so a
// Rig must not be copied or moved. The failure flags are read when the factory runs, so they have
// to be set before Init.
struct Rig {
  std::vector<std::string> log;
  CLogWindow window{&log};
  std::set<int> failingDepths;
  bool failExclusive = false, failNormal = false, noDevice = false;
  CDisplay display{[this]() -> std::unique_ptr<IDisplayMode> {
    if (noDevice) return nullptr;
    return std::make_unique<CLogMode>(&log, failingDepths, failExclusive, failNormal);
  }};
};

using Log = std::vector<std::string>;

TEST(Display, InitShapesTheWindowForEachMode) {
  Rig w;
  ASSERT_TRUE(w.display.Init(&w.window, 800, 600, 0, 32));
  EXPECT_EQ(w.log, (Log{"style 10CA0000", "size 800x600", "not topmost", "normal"}));
  EXPECT_EQ(w.display.widthCopy, 800u);
  EXPECT_EQ(w.display.heightCopy, 600u);
  EXPECT_EQ(w.display.spare[0] | w.display.spare[1], 0u);

  Rig f;
  ASSERT_TRUE(f.display.Init(&f.window, 800, 600, 1, 32));
  // Full screen logs no client size, since the size goes into the screen mode.
  EXPECT_EQ(f.log, (Log{"style 90000000", "topmost", "exclusive", "mode 800x600x32"}));
  EXPECT_EQ(f.display.fullScreen, 1u);
}

TEST(Display, AsksForTheFullScreenDepthAsTheDesktopAllows) {
  // Desktop depths of 32 and 24 are asked for as they are. At 16 and 8 the display tries 24 first
  // and 32 after a refusal, so depth 8 with both refused logs two attempts, and Init still
  // succeeds.
  struct Case {
    uint32_t depth;
    std::set<int> failing;
    Log modes;
  } cases[] = {
      {32, {}, {"mode 800x600x32"}},
      {24, {}, {"mode 800x600x24"}},
      {16, {}, {"mode 800x600x24"}},
      {16, {24}, {"mode 800x600x24", "mode 800x600x32"}},
      {8, {24, 32}, {"mode 800x600x24", "mode 800x600x32"}},
      {32, {32}, {"mode 800x600x32"}},  // a failed mode still leaves full screen on
  };
  for (const Case& c : cases) {
    Rig r;
    r.failingDepths = c.failing;
    ASSERT_TRUE(r.display.Init(&r.window, 800, 600, 1, c.depth));
    Log modes;
    for (const std::string& s : r.log) {
      // rfind with position 0 can match only at the start, so this keeps the entries that begin
      // with mode.
      if (s.rfind("mode", 0) == 0) modes.push_back(s);
    }
    EXPECT_EQ(modes, c.modes) << "desktop depth " << c.depth;
  }
}

TEST(Display, InitFailsWithoutDeviceOrCooperation) {
  Rig none;
  none.noDevice = true;
  EXPECT_FALSE(none.display.Init(&none.window, 800, 600, 0, 32));
  // Each flag is paired with the mode that asks for that level: a refused normal level stops a
  // windowed Init, a refused exclusive level a full-screen one.
  Rig normal;
  normal.failNormal = true;
  EXPECT_FALSE(normal.display.Init(&normal.window, 800, 600, 0, 32));
  Rig exclusive;
  exclusive.failExclusive = true;
  EXPECT_FALSE(exclusive.display.Init(&exclusive.window, 800, 600, 1, 32));
  // Without a device there is nothing to toggle.
  EXPECT_FALSE(none.display.ToggleFullScreen());
}

TEST(Display, ToggleAndBackKeepsTheClientSize) {
  Rig r;
  ASSERT_TRUE(r.display.Init(&r.window, 1024, 768, 0, 32));
  r.log.clear();
  ASSERT_TRUE(r.display.ToggleFullScreen());
  EXPECT_EQ(r.display.fullScreen, 1u);
  // Unlike Init, the toggle asks for the cooperative level before it touches the window, so a
  // refusal leaves nothing to undo. The size and depth are the ones given to Init.
  EXPECT_EQ(r.log, (Log{"exclusive", "mode 1024x768x32", "style 90000000", "topmost"}));
  r.log.clear();
  ASSERT_TRUE(r.display.ToggleFullScreen());
  EXPECT_EQ(r.display.fullScreen, 0u);
  EXPECT_EQ(r.log, (Log{"normal", "style 10CA0000", "size 1024x768", "not topmost"}));
  EXPECT_EQ(r.window.width, 1024);
  EXPECT_EQ(r.window.height, 768);
}

TEST(Display, AFailedCooperationChangesNothing) {
  Rig f;
  f.failExclusive = true;
  ASSERT_TRUE(f.display.Init(&f.window, 800, 600, 0, 32));
  f.log.clear();
  EXPECT_FALSE(f.display.ToggleFullScreen());
  EXPECT_EQ(f.log, (Log{"exclusive"}));
  EXPECT_EQ(f.display.fullScreen, 0u);
  EXPECT_EQ(f.window.style, kWindowModeStyle);

  Rig g;
  g.failNormal = true;
  g.failExclusive = false;
  // A full-screen Init does not ask for the normal level, so failNormal first takes effect at the
  // toggle.
  ASSERT_TRUE(g.display.Init(&g.window, 800, 600, 1, 32));
  g.log.clear();
  EXPECT_FALSE(g.display.ToggleFullScreen());
  EXPECT_EQ(g.log, (Log{"normal"}));
  EXPECT_EQ(g.display.fullScreen, 1u);
}

TEST(Display, ReapplyAndReleaseFollowTheMode) {
  Rig w;
  ASSERT_TRUE(w.display.Init(&w.window, 800, 600, 0, 32));
  w.log.clear();
  w.display.ReapplyWindowStyle();
  EXPECT_EQ(w.log, (Log{"size 800x600"}));  // the outer size only
  w.log.clear();
  w.display.Release();
  EXPECT_EQ(w.log, Log{});  // no mode to restore
  EXPECT_FALSE(w.display.directDraw);

  Rig f;
  ASSERT_TRUE(f.display.Init(&f.window, 800, 600, 1, 32));
  f.log.clear();
  f.display.ReapplyWindowStyle();
  // In full screen it is the reverse: style and topmost are set again and no size is sent.
  EXPECT_EQ(f.log, (Log{"style 90000000", "topmost"}));
  f.log.clear();
  f.display.Release();
  EXPECT_EQ(f.log, (Log{"restore"}));
}

}  // namespace
