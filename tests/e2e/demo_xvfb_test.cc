// The demo played in a real SDL window on a virtual X server, with xdotool
// as the player: the title, "はじめから", the opening movie, the first
// message, the name dialog, and the typed name in the next message. What the
// X server shows is read back from it and held against headless runs of the
// same moments; the screenshots stay in the build directory for people to
// look at.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "platform/png.h"
#include "tests/e2e/game_harness.h"
#include "tests/e2e/x11_fixture.h"
#include "tests/support/temp_dir.h"

// Last: Xlib's macros (None, Bool, Status...) would trip the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Xlib keeps allocations for the process's lifetime that LeakSanitizer
// would report; they are not ours.
extern "C" __attribute__((weak)) void __lsan_disable();
extern "C" __attribute__((weak)) void __lsan_enable();

namespace {

namespace fs = std::filesystem;
using namespace x11test;

constexpr int kWidth = 800, kHeight = 600;
// Bounded waits: each step may take this long before the test gives up and
// says what it saw.
constexpr int kPatienceMs = 20000;
constexpr int kPollMs = 100;
// A channel may differ this much between the window and the headless picture.
constexpr int kChannelSlack = 2;

// The demo's layout (games/demo/scx): the title's "はじめから" button, the
// message window across the bottom with its text area, and where the story
// opens the name dialog.
constexpr int kNewGameX = 400, kNewGameY = 380;
constexpr int kMessageTop = 440;
constexpr int kTextLeft = 40, kTextTop = 474, kTextRight = 760, kTextBottom = 570;
constexpr int kDialogX = 250, kDialogY = 250, kDialogWidth = 136, kDialogHeight = 48;
// Clicks that go on with the story land in the message window, away from
// the button bar.
constexpr int kClickX = 400, kClickY = 500;
constexpr const char* kName = "Taro";

const fs::path kDemo = fs::path(VELMORA_BINARY_DIR) / "demo";
// The copy of the demo that is played (see the test).
fs::path gDemo;
const fs::path kShots = fs::path(VELMORA_BINARY_DIR) / "tests" / "demo_xvfb";

struct Picture {
  std::vector<uint32_t> pixels;  // top-down 0x00RRGGBB
  int width = 0, height = 0;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFFu; }
};

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool Empty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > kChannelSlack || d < -kChannelSlack) return false;
  }
  return true;
}

bool SavePicture(const fs::path& path, const Picture& p, std::string* why) {
  return platform::WritePng(path.string(), p.pixels.data(), p.width, p.height, p.width, why);
}

// Pixels of `a` and `b` inside `area` that differ, leaving out `moving`.
int Differences(const Picture& a, const Picture& b, const Box& area, const Box& moving) {
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if (!moving.Contains(x, y) && !Near(a.At(x, y), b.At(x, y))) ++n;
  return n;
}

// The X server's own picture of a window, through Xlib. The test program
// does not link it; it is loaded here as SDL loads it for its window.
class CXPictures {
 public:
  CXPictures() {
    lib_ = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib_) {
      error_ = std::string("libX11 cannot be loaded: ") + ::dlerror();
      return;
    }
    openDisplay_ = reinterpret_cast<decltype(openDisplay_)>(::dlsym(lib_, "XOpenDisplay"));
    closeDisplay_ = reinterpret_cast<decltype(closeDisplay_)>(::dlsym(lib_, "XCloseDisplay"));
    getImage_ = reinterpret_cast<decltype(getImage_)>(::dlsym(lib_, "XGetImage"));
    getAttributes_ = reinterpret_cast<decltype(getAttributes_)>(::dlsym(lib_, "XGetWindowAttributes"));
    setErrorHandler_ = reinterpret_cast<decltype(setErrorHandler_)>(::dlsym(lib_, "XSetErrorHandler"));
    sync_ = reinterpret_cast<decltype(sync_)>(::dlsym(lib_, "XSync"));
    if (!openDisplay_ || !closeDisplay_ || !getImage_ || !getAttributes_ || !setErrorHandler_ || !sync_) {
      error_ = "libX11 lacks the functions to read a window's picture";
      return;
    }
    Quiet quiet;
    display_ = openDisplay_(nullptr);
    if (!display_) {
      error_ = "cannot connect to the virtual X server";
      return;
    }
    // A window that goes away between two looks is an X error; the default
    // handler would end the test program over it.
    previousHandler_ = setErrorHandler_(&CXPictures::OnError);
  }
  ~CXPictures() {
    if (display_) {
      Quiet quiet;
      setErrorHandler_(previousHandler_);
      closeDisplay_(display_);
    }
  }
  CXPictures(const CXPictures&) = delete;
  CXPictures& operator=(const CXPictures&) = delete;

  const std::string& Error() const { return error_; }

  bool Grab(unsigned long window, Picture* out, std::string* why) {
    Quiet quiet;
    failed_ = false;
    XWindowAttributes attributes{};
    if (!getAttributes_(display_, window, &attributes) || failed_) {
      *why = "the window is gone";
      return false;
    }
    XImage* image = getImage_(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    sync_(display_, 0);
    if (!image || failed_) {
      if (image) XDestroyImage(image);
      *why = "the X server gave no picture of the window";
      return false;
    }
    if (image->red_mask != 0xFF0000 || image->green_mask != 0xFF00 || image->blue_mask != 0xFF) {
      XDestroyImage(image);
      *why = "the X screen is not 24-bit RGB";
      return false;
    }
    out->width = attributes.width;
    out->height = attributes.height;
    out->pixels.resize(static_cast<size_t>(out->width) * out->height);
    for (int y = 0; y < out->height; ++y)
      for (int x = 0; x < out->width; ++x)
        out->pixels[static_cast<size_t>(y) * out->width + x] =
            0xFF000000u | (static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
    XDestroyImage(image);
    return true;
  }

 private:
  class Quiet {
   public:
    Quiet() {
      if (__lsan_disable) __lsan_disable();
    }
    ~Quiet() {
      if (__lsan_enable) __lsan_enable();
    }
  };
  static int OnError(Display*, XErrorEvent*) {
    failed_ = true;
    return 0;
  }

  void* lib_ = nullptr;
  Display* (*openDisplay_)(const char*) = nullptr;
  int (*closeDisplay_)(Display*) = nullptr;
  XImage* (*getImage_)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
  int (*getAttributes_)(Display*, ::Window, XWindowAttributes*) = nullptr;
  XErrorHandler (*setErrorHandler_)(XErrorHandler) = nullptr;
  int (*sync_)(Display*, int) = nullptr;
  Display* display_ = nullptr;
  XErrorHandler previousHandler_ = nullptr;
  std::string error_;
  static inline bool failed_ = false;
};

// What xdotool prints (its first line), empty when it failed.
std::string XDoFirstLine(const std::string& args) {
  FILE* f = ::popen(("xdotool " + args + " 2>/dev/null").c_str(), "r");
  if (!f) return {};
  char line[256] = {};
  const bool got = std::fgets(line, sizeof line, f) != nullptr;
  ::pclose(f);
  std::string s = got ? line : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// The picture a headless run of the demo shows at a moment, and the corner
// the game keeps animating while it waits there (the wait icon): what differs
// half an icon cycle later, widened by an icon's size.
struct Reference {
  Picture picture;
  Box moving;
};

constexpr int kLaterTicks = 16;
constexpr int kIconSize = 16;

bool HeadlessPicture(const fs::path& work, const std::string& name, const std::string& input, int ticks, Picture* out,
                     std::string* why) {
  const fs::path saves = work / ("saves-" + name);
  const fs::path script = work / (name + ".txt");
  const fs::path shot = work / (name + ".png");
  fs::create_directories(saves);
  std::ofstream(script) << input;
  ProgramRun run = RunVelmora("--headless --mute --save-dir " + ShellQuote(saves.string()) + " --input " +
                              ShellQuote(script.string()) + " --ticks " + std::to_string(ticks) + " --screenshot " +
                              ShellQuote(shot.string()) + " " + ShellQuote(gDemo.string()));
  if (run.status != 0) {
    *why = "the headless run " + name + " failed: " + run.output;
    return false;
  }
  std::vector<uint32_t> pixels;
  if (!platform::ReadPng(shot.string(), &pixels, &out->width, &out->height, why)) return false;
  out->pixels = std::move(pixels);
  return true;
}

bool MakeReference(const fs::path& work, const std::string& name, const std::string& input, int ticks, Reference* out,
                   std::string* why) {
  Picture later;
  if (!HeadlessPicture(work, name, input, ticks, &out->picture, why) ||
      !HeadlessPicture(work, name + "-later", input, ticks + kLaterTicks, &later, why))
    return false;
  Box& m = out->moving;
  m = {kWidth, kHeight, 0, 0};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (out->picture.At(x, y) != later.At(x, y)) {
        m.left = std::min(m.left, x - kIconSize);
        m.top = std::min(m.top, y - kIconSize);
        m.right = std::max(m.right, x + kIconSize + 1);
        m.bottom = std::max(m.bottom, y + kIconSize + 1);
      }
  if (m.Empty()) m = {};
  return true;
}

// What keeps the window's picture from being the headless one in `area`.
std::string Unlike(const Picture& p, const Reference& r, const Box& area, const std::string& what) {
  const int n = Differences(p, r.picture, area, r.moving);
  return n ? std::to_string(n) + " pixels differ from " + what + " played headless" : std::string();
}

// Whether `area` still looks as it did: then `what` is the matter.
std::string Same(const Picture& p, const Picture& before, const Box& area, const std::string& what) {
  return Differences(p, before, area, {}) ? std::string() : what;
}

// Ink: text drawn light on the message window's dark ground.
int InkIn(const Picture& p, const Box& area) {
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      const uint32_t c = p.At(x, y);
      if (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) > 3 * 160) ++n;
    }
  return n;
}

uint32_t MeanBrightness(const Picture& p, const Box& area) {
  uint64_t sum = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      const uint32_t c = p.At(x, y);
      sum += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
    }
  return static_cast<uint32_t>(sum / (3ull * (area.right - area.left) * (area.bottom - area.top)));
}

// One played run: the program, its window, and the pictures the X server
// shows of it.
class CPlayedWindow {
 public:
  CPlayedWindow(CXPictures& x, CProgram& program, const std::string& log) : x_(x), program_(program), log_(log) {}

  bool FindWindow(std::string* why) {
    for (int waited = 0; waited < kPatienceMs && !program_.Ended(); waited += kPollMs) {
      window_ = XDoFirstLine("search --onlyvisible --name '^Velmora$'");
      if (!window_.empty()) return true;
      ::usleep(kPollMs * 1000);
    }
    *why = "no Velmora window within 20 s";
    return false;
  }
  const std::string& Id() const { return window_; }

  // Looks at the window until `wrong` finds nothing wrong with the picture
  // (it says what is wrong, or nothing); `during` runs between looks.
  bool WaitFor(const std::function<std::string(const Picture&)>& wrong, const std::function<void()>& during = {}) {
    for (int waited = 0; waited < kPatienceMs; waited += kPollMs) {
      if (program_.Ended()) {
        seen_ = "the program ended";
        return false;
      }
      std::string why;
      if (!x_.Grab(std::stoul(window_), &last_, &why)) {
        seen_ = why;
        return false;
      }
      if (last_.width != kWidth || last_.height != kHeight) {
        seen_ = "the window is " + std::to_string(last_.width) + "x" + std::to_string(last_.height);
        return false;
      }
      seen_ = wrong(last_);
      if (seen_.empty()) return true;
      if (during) during();
      ::usleep(kPollMs * 1000);
    }
    seen_ = "after 20 s " + seen_;
    return false;
  }
  const Picture& Last() const { return last_; }

  bool Do(const std::string& what) { return XDo(what); }
  bool Click(int x, int y) {
    return XDo("mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  }

  // Why the last wait failed, with the last picture kept for people and the
  // program's output.
  std::string Seen(const std::string& step) {
    std::string why;
    const fs::path path = kShots / (step + "-seen.png");
    std::string saved = last_.width ? (SavePicture(path, last_, &why) ? path.string() : why) : "no picture";
    return step + ": " + seen_ + "; last picture: " + saved + "\n" + ReadText(log_);
  }

 private:
  CXPictures& x_;
  CProgram& program_;
  std::string log_;
  std::string window_;
  Picture last_;
  std::string seen_;
};

TEST(DemoXvfb, TitleNewGameAndTheTypedNameInTheFirstScene) {
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool"))
    GTEST_SKIP() << "needs Xvfb and xdotool (./build.sh deps installs them)";
  ASSERT_TRUE(fs::exists(kDemo / "scx.arc")) << "build the demo_game target first";
  CVirtualDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  CXPictures x;
  if (!x.Error().empty()) GTEST_SKIP() << x.Error();
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  fs::create_directories(kShots);
  // Pictures of an earlier failure would mislead whoever looks next.
  for (const auto& e : fs::directory_iterator(kShots))
    if (e.path().filename().string().find("-seen.png") != std::string::npos) fs::remove(e.path());
  CTempDir work;
  std::string why;
  // A copy without the player's files that other plays of the built demo
  // may have left in it: they would be read when the save directory has
  // none, and change what the game shows.
  gDemo = work.path() / "demo";
  fs::copy(kDemo, gDemo, fs::copy_options::recursive);
  for (const auto& e : fs::directory_iterator(gDemo)) {
    const std::string name = e.path().filename().string();
    if (name == "demo.sys" || (name.rfind("save", 0) == 0 && e.path().extension() == ".dat")) fs::remove(e.path());
  }

  // The same moments played headless: the settled title; the first message
  // shown in full after the movie was cut short by a click; the second after
  // the name dialog was answered.
  auto click = [](int tick, int x, int y) {
    return std::to_string(tick) + " click " + std::to_string(x) + " " + std::to_string(y) + "\n";
  };
  const std::string start = click(60, kNewGameX, kNewGameY) + click(100, kClickX, kClickY);
  const std::string named = "1 answer-name \"" + std::string(kName) + "\"\n";
  Reference title, first, second;
  ASSERT_TRUE(MakeReference(work.path(), "title", "", 100, &title, &why)) << why;
  ASSERT_TRUE(MakeReference(work.path(), "first", start, 200, &first, &why)) << why;
  ASSERT_TRUE(MakeReference(work.path(), "second", named + start + click(200, kClickX, kClickY), 320, &second, &why))
      << why;
  ASSERT_TRUE(SavePicture(kShots / "title-headless.png", title.picture, &why)) << why;
  ASSERT_TRUE(SavePicture(kShots / "scene-headless.png", second.picture, &why)) << why;

  const std::string log = (work.path() / "velmora.log").string();
  const fs::path saves = work.path() / "saves-window";
  fs::create_directories(saves);
  CProgram program({"--mute", "--trace", "--save-dir", saves.string(), gDemo.string()}, log);
  CPlayedWindow w(x, program, log);
  ASSERT_TRUE(w.FindWindow(&why)) << why << "\n" << ReadText(log);
  // Out of the buttons' way, as the headless run's pointer is.
  ASSERT_TRUE(w.Do("mousemove --window " + w.Id() + " 780 20"));

  const Box whole{0, 0, kWidth, kHeight};
  ASSERT_TRUE(w.WaitFor([&](const Picture& p) { return Unlike(p, title, whole, "the title"); })) << w.Seen("title");
  const Picture atTitle = w.Last();
  ASSERT_TRUE(SavePicture(kShots / "title.png", atTitle, &why)) << why;
  std::cout << "title screenshot: " << (kShots / "title.png").string() << "\n";
  // The sky is drawn, and the three buttons' panels stand out from it.
  for (auto [px, py] : {std::pair{20, 20}, {400, 40}, {770, 300}, {20, 420}})
    EXPECT_GT(MeanBrightness(atTitle, {px, py, px + 10, py + 10}), 16u) << "black at (" << px << "," << py << ")";
  for (int top : {360, 414, 468}) {
    const uint32_t panel = MeanBrightness(atTitle, {300, top + 30, 500, top + 38});
    const uint32_t beside = MeanBrightness(atTitle, {240, top + 30, 280, top + 38});
    EXPECT_GT(panel, beside + 20) << "no button panel at y " << top;
  }

  ASSERT_TRUE(w.Click(kNewGameX, kNewGameY));
  // The opening movie, where there is one, is cut short by a click; the
  // first message then comes up in full.
  const Box message{0, kMessageTop, kWidth, kHeight};
  bool movieCut = false;
  ASSERT_TRUE(w.WaitFor([&](const Picture& p) { return Unlike(p, first, message, "the first message"); },
                        [&] {
                          if (!movieCut && ReadText(log).find(" MOVIE -> ") != std::string::npos)
                            movieCut = w.Click(kClickX, kClickY);
                        }))
      << w.Seen("first-message");
  const Picture beforeDialog = w.Last();

  // The next click opens the name dialog over the picture.
  ASSERT_TRUE(w.Click(kClickX, kClickY));
  const Box dialog{kDialogX, kDialogY, kDialogX + kDialogWidth, kDialogY + kDialogHeight};
  ASSERT_TRUE(w.WaitFor([&](const Picture& p) { return Same(p, beforeDialog, dialog, "no name dialog"); }))
      << w.Seen("name-dialog");
  const Picture dialogOpen = w.Last();
  // The dialog has the keyboard once the window has the focus (and SDL has
  // seen it come); the name it shows is selected, so typing replaces it.
  ASSERT_TRUE(w.Do("windowfocus " + w.Id()));
  bool focused = false;
  for (int waited = 0; waited < kPatienceMs && !focused; waited += kPollMs) {
    focused = XDoFirstLine("getwindowfocus") == w.Id();
    if (!focused) ::usleep(kPollMs * 1000);
  }
  ASSERT_TRUE(focused) << "the window never got the keyboard focus";
  ::usleep(300 * 1000);
  ASSERT_TRUE(w.Do("type --delay 40 " + std::string(kName)));
  ASSERT_TRUE(w.WaitFor([&](const Picture& p) {
    return Same(p, dialogOpen, dialog, "the typed name is not in the dialog");
  })) << w.Seen("typed-name");
  ASSERT_TRUE(SavePicture(kShots / "name-dialog.png", w.Last(), &why)) << why;
  ASSERT_TRUE(w.Do("key Return"));

  ASSERT_TRUE(w.WaitFor([&](const Picture& p) { return Unlike(p, second, message, "the second message"); }))
      << w.Seen("second-message");
  const Picture scene = w.Last();
  ASSERT_TRUE(SavePicture(kShots / "scene.png", scene, &why)) << why;
  std::cout << "first scene screenshot: " << (kShots / "scene.png").string() << "\n";
  // The message, which opens with the name, is the one the headless run
  // answered with the same name; it is written, and the dialog is gone.
  EXPECT_GT(InkIn(scene, {kTextLeft, kTextTop, kTextRight, kTextBottom}), 200);
  EXPECT_EQ(Differences(scene, beforeDialog, dialog, {}), 0) << "the dialog is still on the screen";
}

}  // namespace
