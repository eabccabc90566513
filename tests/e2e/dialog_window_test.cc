// The close question as the player meets it: drawn by velmora inside its own
// window (on a bare virtual X server, no window manager, only the server's
// built-in fonts), answered with Return, never a second window; the same
// panel in the frames of a headless run, laid over the picture and gone from
// it (and from the back surface, so from a save's thumbnail) once answered,
// as is the box of a picture that cannot be read. And the window keeps
// answering while the script loops without a wait or waits for a program
// opened with SHELLEXEC.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/dialog_box.h"
#include "platform/platform.h"
#include "platform/png.h"
#include "tests/e2e/game_harness.h"
#include "tests/e2e/x11_fixture.h"
#include "tests/support/recording_message_box.h"

// Last: Xlib's macros (None, Bool, Status...) would trip the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using namespace x11test;

constexpr int kWidth = 800, kHeight = 600;
// Every wait is bounded by this; a loaded machine gets it in full.
constexpr int kPatienceMs = 30000;
constexpr int kPollMs = 100;
// The pictures the games show, away from every colour the box uses.
constexpr uint32_t kGround = 0xFF407050u;
constexpr uint32_t kLater = 0xFF905020u;
const fs::path kShots = fs::path(VELMORA_BINARY_DIR) / "tests" / "dialog_xvfb";

struct Picture {
  std::vector<uint32_t> pixels;  // top-down
  int width = 0, height = 0;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFFu; }
};

// Polls `ready` until it holds or the patience runs out.
bool Within(const std::function<bool()>& ready) {
  for (int waited = 0; waited < kPatienceMs; waited += kPollMs) {
    if (ready()) return true;
    ::usleep(kPollMs * 1000);
  }
  return ready();
}

// The close question as velmora draws it, with the fonts this machine has.
std::unique_ptr<CDialogBox> CloseQuestion(platform::IFontService* fonts) {
  auto box = std::make_unique<CDialogBox>(fonts);
  box->Open(Sjis("ゲームを終了します").c_str(), "Velmora", platform::MB_OKCANCEL | platform::MB_ICONQUESTION,
            kWidth, kHeight);
  return box;
}

CRect PanelRect(const CDialogBox& box) {
  return CRect::FromSize(box.Panel().x, box.Panel().y, box.Panel().Width(), box.Panel().Height());
}

// Pixels of the panel's place in `p` that are not the panel's.
int PanelDifferences(const Picture& p, const CDialogBox& box) {
  const CRect r = PanelRect(box);
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += p.At(x, y) != (box.Panel().GetPixel(x - r.left, y - r.top) & 0xFFFFFFu);
  return n;
}

// Pixels of `p` outside `except` that are not `colour`.
int NotColour(const Picture& p, uint32_t colour, const CRect& except = {}) {
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) n += !except.Contains(x, y) && p.At(x, y) != (colour & 0xFFFFFFu);
  return n;
}

// The characters of "ゲームを終了します" that have no glyph pixels on the
// box's ground, by their index.
std::string CharactersWithoutInk(const Picture& p, const CDialogBox& box) {
  const CRect text = box.TextRect();
  std::string missing;
  for (int i = 0; i < 9; ++i) {
    int ink = 0;
    for (int y = text.top; y < text.bottom; ++y)
      for (int x = text.left + i * CDialogBox::kTextSize; x < text.left + (i + 1) * CDialogBox::kTextSize; ++x)
        ink += p.At(x, y) != (CDialogBox::kBodyColour & 0xFFFFFFu);
    if (ink <= 8) missing += std::to_string(i) + " ";
  }
  return missing;
}

std::string Keep(const Picture& p, const std::string& name) {
  fs::create_directories(kShots);
  const fs::path path = kShots / (name + ".png");
  std::string why;
  return platform::WritePng(path.string(), p.pixels.data(), p.width, p.height, p.width, &why) ? path.string() : why;
}

// The frames a headless run dumped, in order.
std::vector<Picture> Frames(const fs::path& dir) {
  std::vector<fs::path> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path());
  std::sort(names.begin(), names.end());
  std::vector<Picture> frames;
  for (const fs::path& name : names) {
    Picture p;
    std::string why;
    if (platform::ReadPng(name.string(), &p.pixels, &p.width, &p.height, &why)) frames.push_back(std::move(p));
    else ADD_FAILURE() << why;
  }
  return frames;
}

// The index of the first frame that shows the box's panel; -1 for none.
int FrameWithPanel(const std::vector<Picture>& frames, const CDialogBox& box) {
  for (size_t i = 0; i < frames.size(); ++i)
    if (frames[i].width == kWidth && frames[i].height == kHeight && PanelDifferences(frames[i], box) == 0)
      return static_cast<int>(i);
  return -1;
}

// velmora played headless to its end, bounded so that a run that never
// ends fails instead of holding the suite.
struct HeadlessRun {
  ProgramRun run;
  std::vector<Picture> frames;
  nlohmann::json state;
};

HeadlessRun PlayHeadless(const fs::path& game, const std::string& name, const std::string& input, int ticks) {
  const fs::path frames = game / ("frames-" + name), script = game / (name + ".txt"),
                 state = game / (name + ".json");
  std::ofstream(script) << input;
  HeadlessRun r;
  r.run = RunVelmoraUnder("timeout -s KILL 120", "--headless --mute --input " + ShellQuote(script.string()) +
                                                     " --ticks " + std::to_string(ticks) + " --dump-frames " +
                                                     ShellQuote(frames.string()) + " --dump-state " +
                                                     ShellQuote(state.string()) + " " + ShellQuote(game.string()));
  if (fs::is_directory(frames)) r.frames = Frames(frames);
  if (fs::exists(state)) r.state = nlohmann::json::parse(ReadText(state.string()), nullptr, false);
  return r;
}

std::string Work(const nlohmann::json& state, const char* name) {
  if (!state.is_object() || !state.contains("work") || !state["work"].contains(name)) return "";
  return state["work"][name].get<std::string>();
}

// The X server as a window manager and a person see it: a window's picture,
// the close box of its frame (WM_DELETE_WINDOW), and which windows are up.
// libX11 is loaded as SDL loads it; the test program does not link it.
class CXServer {
 public:
  CXServer() {
    lib_ = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib_) {
      error_ = std::string("libX11 cannot be loaded: ") + ::dlerror();
      return;
    }
    auto get = [&](auto& f, const char* name) {
      f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(::dlsym(lib_, name));
      if (!f) error_ = std::string("libX11 lacks ") + name;
    };
    get(openDisplay_, "XOpenDisplay");
    get(closeDisplay_, "XCloseDisplay");
    get(getImage_, "XGetImage");
    get(getAttributes_, "XGetWindowAttributes");
    get(setErrorHandler_, "XSetErrorHandler");
    get(sync_, "XSync");
    get(internAtom_, "XInternAtom");
    get(sendEvent_, "XSendEvent");
    get(queryTree_, "XQueryTree");
    get(free_, "XFree");
    if (!error_.empty()) return;
    CDriverAllocations quiet;
    display_ = openDisplay_(nullptr);
    if (!display_) {
      error_ = "cannot connect to the virtual X server";
      return;
    }
    // A window that goes away between two looks is an X error; the default
    // handler would end the test program over it.
    previousHandler_ = setErrorHandler_(&CXServer::OnError);
  }
  ~CXServer() {
    if (display_) {
      CDriverAllocations quiet;
      setErrorHandler_(previousHandler_);
      closeDisplay_(display_);
    }
  }
  CXServer(const CXServer&) = delete;
  CXServer& operator=(const CXServer&) = delete;

  const std::string& Error() const { return error_; }

  bool Grab(unsigned long window, Picture* out, std::string* why) {
    CDriverAllocations quiet;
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

  // What a window manager sends when the frame's close box is clicked.
  bool AskToClose(unsigned long window) {
    CDriverAllocations quiet;
    failed_ = false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = internAtom_(display_, "WM_PROTOCOLS", 0);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(internAtom_(display_, "WM_DELETE_WINDOW", 0));
    e.xclient.data.l[1] = CurrentTime;
    sendEvent_(display_, window, 0, NoEventMask, &e);
    sync_(display_, 0);
    return !failed_;
  }

  // Top-level windows on show. With no window manager every one of them,
  // a toolkit's message box included, is a child of the root.
  int ViewableTopLevels() {
    CDriverAllocations quiet;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!queryTree_(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return -1;
    int viewable = 0;
    for (unsigned i = 0; i < count; ++i) {
      failed_ = false;
      XWindowAttributes a{};
      if (getAttributes_(display_, children[i], &a) && !failed_ && a.map_state == IsViewable) ++viewable;
    }
    if (children) free_(children);
    return viewable;
  }

 private:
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
  Atom (*internAtom_)(Display*, const char*, int) = nullptr;
  int (*sendEvent_)(Display*, ::Window, int, long, XEvent*) = nullptr;
  int (*queryTree_)(Display*, ::Window, ::Window*, ::Window*, ::Window**, unsigned*) = nullptr;
  int (*free_)(void*) = nullptr;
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

// One windowed run: the program, its window and what the X server shows of
// it. Each step says, when it fails, what it saw last.
class CWindowedRun {
 public:
  CWindowedRun(CXServer& x, const fs::path& game, const std::string& name,
               const std::vector<std::string>& extraArgs = {})
      : x_(x), name_(name), log_((game / (name + ".log")).string()), state_((game / (name + ".json")).string()) {
    std::vector<std::string> args = {"--dump-state", state_};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    args.push_back(game.string());
    program_ = std::make_unique<CProgram>(args, log_);
  }

  bool FindWindow() {
    Within([&] {
      if (program_->Ended()) return true;
      window_ = XDoFirstLine("search --onlyvisible --name '^Velmora$'");
      return !window_.empty();
    });
    seen_ = window_.empty() ? "no Velmora window" : "";
    return !window_.empty();
  }
  unsigned long Window() const { return std::stoul(window_); }

  // Looks at the window until `wrong` (what is wrong with the picture, or
  // nothing) finds nothing.
  bool WaitForPicture(const std::function<std::string(const Picture&)>& wrong) {
    const bool ok = Within([&] {
      if (program_->Ended()) {
        seen_ = "the program ended";
        return true;
      }
      std::string why;
      if (!x_.Grab(Window(), &last_, &why)) {
        seen_ = why;
        return false;
      }
      if (last_.width != kWidth || last_.height != kHeight) {
        seen_ = "the window is " + std::to_string(last_.width) + "x" + std::to_string(last_.height);
        return false;
      }
      seen_ = wrong(last_);
      return seen_.empty();
    });
    return ok && seen_.empty();
  }
  const Picture& Last() const { return last_; }

  // The player presses Return in the window.
  bool PressReturn() { return XDo("windowfocus " + window_ + " key Return"); }
  bool AskToClose() { return x_.AskToClose(Window()); }

  // The exit status once it ended by itself; -2 when it did not.
  int ExitStatus() {
    if (!Within([&] { return program_->Ended(); })) return -2;
    return program_->Wait();
  }
  nlohmann::json State() const { return nlohmann::json::parse(ReadText(state_), nullptr, false); }

  // What the last step saw, with the last picture kept for people to look
  // at, and the program's output.
  std::string Seen(const std::string& step) {
    const std::string kept = last_.width ? Keep(last_, name_ + "-" + step) : "no picture";
    return step + ": " + seen_ + "; last picture: " + kept + "\n" + ReadText(log_);
  }

 private:
  CXServer& x_;
  std::string name_, log_, state_;
  std::unique_ptr<CProgram> program_;
  std::string window_;
  Picture last_;
  std::string seen_;
};

// The picture is all `colour`.
std::function<std::string(const Picture&)> Shows(uint32_t colour) {
  return [colour](const Picture& p) {
    const int n = NotColour(p, colour);
    return n ? std::to_string(n) + " pixels are not the game's picture" : std::string();
  };
}

// The close question's panel over a picture all `colour`.
std::function<std::string(const Picture&)> AsksOver(const CDialogBox& box, uint32_t colour) {
  return [&box, colour](const Picture& p) {
    if (const int n = PanelDifferences(p, box)) return std::to_string(n) + " pixels of the panel differ from the box";
    if (const int n = NotColour(p, colour, PanelRect(box)))
      return std::to_string(n) + " pixels around the panel are not the game's picture";
    return std::string();
  };
}

// A game that shows one picture and waits; `after` follows once the window
// is open and the picture is up.
void WriteGame(CGameFixture& game, const std::string& after) {
  game.WriteBmp("bg/a.bmp", kWidth, kHeight, kGround);
  game.WriteBmp("bg/b.bmp", kWidth, kHeight, kLater);
  game.WriteScript("scx/init_system.scx", "/WAIT\n/READ <BG> \"bg\\a.bmp\"\n/DISPON <BG>\n" + after);
}

// Xvfb as the fixture starts it: no window manager, only the server's
// built-in fonts. The boxes are velmora's own, so none of that matters.
class DialogXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("Xvfb") || !HaveProgram("xdotool"))
      GTEST_SKIP() << "needs Xvfb and xdotool (./build.sh deps installs them)";
    display_ = std::make_unique<CVirtualDisplay>();
    ASSERT_TRUE(display_->ok()) << display_->Error();
    x_ = std::make_unique<CXServer>();
    if (!x_->Error().empty()) GTEST_SKIP() << x_->Error();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    fonts_ = platform::CreateFontService({}, &error);
    ASSERT_TRUE(fonts_) << error;
    box_ = CloseQuestion(fonts_.get());
  }
  void TearDown() override {
    x_.reset();
    display_.reset();
  }

  std::unique_ptr<CVirtualDisplay> display_;
  std::unique_ptr<CXServer> x_;
  std::unique_ptr<platform::IFontService> fonts_;
  std::unique_ptr<CDialogBox> box_;
};

TEST_F(DialogXvfb, CloseQuestionIsDrawnInTheWindowAsHeadlessShowsItAndReturnEndsTheProgram) {
  CGameFixture game;
  WriteGame(game, "/KEYWAIT\n");

  // The same box in a headless run's frames.
  HeadlessRun headless = PlayHeadless(game.Dir(), "headless", "10 close\n", 40);
  ASSERT_EQ(headless.run.status, 0) << headless.run.output;
  const int asked = FrameWithPanel(headless.frames, *box_);
  ASSERT_GE(asked, 0) << "no dumped frame shows the close question\n" << headless.run.output;
  const Picture& reference = headless.frames[static_cast<size_t>(asked)];

  CWindowedRun run(*x_, game.Dir(), "close");
  ASSERT_TRUE(run.FindWindow()) << run.Seen("window");
  ASSERT_TRUE(run.WaitForPicture(Shows(kGround))) << run.Seen("picture");
  EXPECT_EQ(x_->ViewableTopLevels(), 1);

  ASSERT_TRUE(run.AskToClose());
  ASSERT_TRUE(run.WaitForPicture([&](const Picture& p) {
    int n = 0;
    for (size_t i = 0; i < p.pixels.size(); ++i) n += (p.pixels[i] & 0xFFFFFFu) != (reference.pixels[i] & 0xFFFFFFu);
    return n ? std::to_string(n) + " pixels differ from the headless frame with the box" : std::string();
  })) << run.Seen("asked");
  // Japanese where the text is, drawn with velmora's fonts whatever the X
  // server has; and no window of its own for the box.
  EXPECT_EQ(CharactersWithoutInk(run.Last(), *box_), "") << Keep(run.Last(), "close-asked");
  EXPECT_EQ(x_->ViewableTopLevels(), 1);

  ASSERT_TRUE(run.PressReturn());
  EXPECT_EQ(run.ExitStatus(), 0) << run.Seen("answered");
}

TEST_F(DialogXvfb, LoopWithoutAWaitStillPaintsAsksAndCloses) {
  CGameFixture game;
  // The picture goes up in the same run of the engine that enters the loop:
  // only a turn given back to the message loop puts it on the window.
  WriteGame(game, "#L\n/ADD 'n' [1]\n/JUMP @L\n");
  CWindowedRun run(*x_, game.Dir(), "loop");
  ASSERT_TRUE(run.FindWindow()) << run.Seen("window");
  ASSERT_TRUE(run.WaitForPicture(Shows(kGround))) << run.Seen("picture");
  ASSERT_TRUE(run.AskToClose());
  ASSERT_TRUE(run.WaitForPicture(AsksOver(*box_, kGround))) << run.Seen("asked");
  ASSERT_TRUE(run.PressReturn());
  ASSERT_EQ(run.ExitStatus(), 0) << run.Seen("answered");
  EXPECT_GT(std::atol(Work(run.State(), "n").c_str()), 0) << run.State().dump();
}

// The program SHELLEXEC opens, in place of the desktop's: it notes its pid
// and sleeps. Put first on PATH for the scope.
class CStandInOpener {
 public:
  CStandInOpener(const fs::path& game, int seconds) : bin_(game / "bin"), pidFile_(game / "opener.pid") {
    fs::create_directories(bin_);
    const fs::path opener = bin_ / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\necho $$ > " << ShellQuote(pidFile_.string()) << "\nexec sleep " << seconds
                          << "\n";
    fs::permissions(opener, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    previousPath_ = path ? path : "";
    ::setenv("PATH", (bin_.string() + ":" + previousPath_).c_str(), 1);
  }
  ~CStandInOpener() {
    ::setenv("PATH", previousPath_.c_str(), 1);
    if (const pid_t pid = Pid(); pid > 0) ::kill(pid, SIGKILL);
  }
  // 0 until it has started.
  pid_t Pid() const { return static_cast<pid_t>(std::atol(ReadText(pidFile_.string()).c_str())); }
  bool Running() const { return Pid() > 0 && ::kill(Pid(), 0) == 0; }

 private:
  fs::path bin_, pidFile_;
  std::string previousPath_;
};

TEST_F(DialogXvfb, ProgramOpenedByShellExecHoldsTheScriptButNotTheWindow) {
  struct Case {
    const char* name;
    int sleeps;         // seconds the opened program runs
    bool waitsItOut;    // the window is closed after it ended, not while it runs
  };
  const Case cases[] = {{"closed-while-open", 60, false}, {"program-ended", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGameFixture game;
    game.WriteFile("readme.txt", "read me\n");
    WriteGame(game, "/SHELLEXEC \"readme.txt\" [1]\n/SET 'after' \"1\"\n/READ <BG> \"bg\\b.bmp\"\n/DISPON <BG>\n"
                    "/KEYWAIT\n");
    CStandInOpener opener(game.Dir(), c.sleeps);
    CWindowedRun run(*x_, game.Dir(), c.name);
    ASSERT_TRUE(run.FindWindow()) << run.Seen("window");
    ASSERT_TRUE(Within([&] { return opener.Pid() > 0; })) << "the opener was not started\n" << run.Seen("opener");
    if (c.waitsItOut) {
      // Its end lets the script go on, which shows the second picture.
      ASSERT_TRUE(run.WaitForPicture(Shows(kLater))) << run.Seen("resumed");
    } else {
      // Still up while the opened program runs, and the script still waits.
      ASSERT_TRUE(run.WaitForPicture(Shows(kGround))) << run.Seen("waiting");
      ASSERT_TRUE(opener.Running()) << "the opened program ended before the window was closed";
    }
    const uint32_t ground = c.waitsItOut ? kLater : kGround;
    ASSERT_TRUE(run.AskToClose());
    ASSERT_TRUE(run.WaitForPicture(AsksOver(*box_, ground))) << run.Seen("asked");
    ASSERT_TRUE(run.PressReturn());
    // Bounded well below the opened program's 60 s: its end is not awaited
    // (whether it is ended with the program is not this test's matter).
    ASSERT_EQ(run.ExitStatus(), 0) << run.Seen("answered");
    EXPECT_EQ(Work(run.State(), "after"), c.waitsItOut ? "1" : "") << run.State().dump();
  }
}

TEST(DialogHeadless, LoopWithoutAWaitEndsWithTheTicksOrTheCloseQuestion) {
  struct Case {
    const char* name;
    const char* input;
    int ticks;
    const char* said;  // on stderr, when something is
  };
  const Case cases[] = {
      {"ticks", "", 50, ""},
      {"closed", "10 close\n", 100000, "[Velmora] ゲームを終了します -> OK"},
  };
  CGameFixture game;
  WriteGame(game, "#L\n/ADD 'n' [1]\n/JUMP @L\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessRun r = PlayHeadless(game.Dir(), c.name, c.input, c.ticks);
    ASSERT_EQ(r.run.status, 0) << r.run.output;
    EXPECT_NE(r.run.output.find(c.said), std::string::npos) << r.run.output;
    EXPECT_GT(std::atol(Work(r.state, "n").c_str()), 0) << r.state.dump();
  }
}

TEST(DialogHeadless, BoxIsLaidOverThePictureAndLeavesTheBackSurfaceClean) {
  std::string error;
  auto fonts = platform::CreateFontService({}, &error);
  ASSERT_TRUE(fonts) << error;
  // Each box is cancelled; the save that follows takes its thumbnail from
  // the back surface, shown then alone in the top-left corner. A box that a
  // command raises is followed by the save within the same run of the
  // engine, before anything is composed again.
  const std::string save =
      "/SAVEDATA [2]\n/DISPOFF <BG>\n/SAMNAIL <DATA1> [2]\n/DISPON <DATA1>\n/SET 'shown' \"1\"\n/KEYWAIT\n";
  struct Case {
    const char* name;
    std::string after;  // once the picture is up
    const char* input;
    std::string text, caption;  // Shift-JIS
    unsigned style;
    const char* said;
    bool japanese;  // the text is "ゲームを終了します"
  };
  const Case cases[] = {
      {"close question", "/KEYWAIT\n" + save, "10 answer cancel\n10 close\n15 key return\n", Sjis("ゲームを終了します"),
       "Velmora", platform::MB_OKCANCEL | platform::MB_ICONQUESTION, "[Velmora] ゲームを終了します -> Cancel", true},
      {"missing picture", "/KEYWAIT\n/READ <TMP> \"bg\\missing.bmp\"\n" + save, "10 key return\n",
       "bg\\missing.bmp", Sjis("読み込みエラー"), platform::MB_RETRYCANCEL | platform::MB_ICONQUESTION,
       "[読み込みエラー] bg\\missing.bmp -> Cancel", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDialogBox box(fonts.get());
    box.Open(c.text.c_str(), c.caption.c_str(), c.style, kWidth, kHeight);
    CGameFixture game;
    WriteGame(game, c.after);
    HeadlessRun r = PlayHeadless(game.Dir(), "run", c.input, 25);
    ASSERT_EQ(r.run.status, 0) << r.run.output;
    EXPECT_NE(r.run.output.find(c.said), std::string::npos) << r.run.output;
    ASSERT_EQ(Work(r.state, "shown"), "1") << r.run.output;

    const int asked = FrameWithPanel(r.frames, box);
    ASSERT_GE(asked, 1) << "no dumped frame after the first shows the box\n" << r.run.output;
    ASSERT_LT(static_cast<size_t>(asked) + 1, r.frames.size());
    const Picture& withBox = r.frames[static_cast<size_t>(asked)];
    const Picture& answered = r.frames[static_cast<size_t>(asked) + 1];
    // The picture around the panel, the Japanese text in it, and the
    // picture alone again once the box is answered.
    const std::string tag = std::string("headless-") + (c.japanese ? "close" : "picture");
    EXPECT_EQ(NotColour(withBox, kGround, PanelRect(box)), 0) << Keep(withBox, tag + "-asked");
    if (c.japanese) {
      EXPECT_EQ(CharactersWithoutInk(withBox, box), "") << Keep(withBox, tag + "-asked");
    }
    EXPECT_EQ(NotColour(answered, kGround), 0) << Keep(answered, tag + "-answered");

    // The 112 x 84 thumbnail is the game's picture alone, on black.
    const Picture& last = r.frames.back();
    int wrong = 0;
    for (int y = 0; y < 84; ++y)
      for (int x = 0; x < 112; ++x) wrong += last.At(x, y) != (kGround & 0xFFFFFFu);
    EXPECT_EQ(wrong, 0) << Keep(last, tag + "-thumbnail");
    EXPECT_EQ(last.At(112, 40), 0u);
    EXPECT_EQ(last.At(50, 84), 0u);
  }
}

}  // namespace
