// Native SDL events become the window messages of Win32, and the SDL queue
// carries posted messages from any thread. Runs without a display (SDL's
// dummy video driver where a video subsystem is needed).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/platform.h"
#include "platform/sdl/sdl_input.h"

namespace {

using namespace platform;

// Hand-made SDL events go through CSdlEventTranslator together with a window geometry, and the
// Messages it appends are compared with the values Win32 would give. The translator remembers held
// keys and buttons, wheel fractions and the files of a drop between calls, so the order of events
// within a test matters. KeyEvent and the two geometry helpers supply the input. The last test
// instead creates an SDL platform and checks its queue with a second thread posting.
SDL_Event KeyEvent(Uint32 type, SDL_Keycode sym, SDL_Scancode sc, int repeat = 0) {
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = sc;
  e.key.repeat = static_cast<Uint8>(repeat);
  return e;
}

// Window, output and picture are all 800x600, so window coordinates equal picture coordinates. The
// screen origin (100, 50) is not zero, so a message in screen coordinates can be told from one in
// client coordinates.
SdlWindowGeometry WindowGeometry() {
  SdlWindowGeometry g;
  g.windowWidth = g.outputWidth = 800;
  g.windowHeight = g.outputHeight = 600;
  g.screenX = 100;
  g.screenY = 50;
  g.fit = CPictureFit::Place(800, 600, 800, 600, false);
  return g;
}

// Full screen on 1920x1080, with a window reported at half the pixel size
// (a high-density screen).
SdlWindowGeometry FullScreenGeometry() {
  SdlWindowGeometry g;
  g.windowWidth = 960;
  g.windowHeight = 540;
  g.outputWidth = 1920;
  g.outputHeight = 1080;
  // The picture grows by 1080 / 600 = 1.8 to 1440x1080, leaving side bars of (1920 - 1440) / 2 =
  // 240 output pixels, or 120 window units. Window x 480 is output 960; (960 - 240) / 1.8 gives
  // picture x 400.
  g.fit = CPictureFit::Place(1920, 1080, 800, 600, true);
  return g;
}

// The scancode is the fallback for a symbol with no virtual key of its own, as with the Cyrillic
// letter. Left and right modifiers share one code, and a key unknown both ways gives 0.
TEST(SdlKeys, TranslateToVirtualKeyCodes) {
  struct Case {
    SDL_Keycode sym;
    SDL_Scancode sc;
    uint32_t vk;
  } cases[] = {
      {SDLK_a, SDL_SCANCODE_A, 'A'},           {SDLK_z, SDL_SCANCODE_Z, 'Z'},
      {SDLK_q, SDL_SCANCODE_A, 'Q'},           // AZERTY: the symbol decides
      {SDLK_0, SDL_SCANCODE_0, '0'},           {SDLK_9, SDL_SCANCODE_9, '9'},
      {SDLK_F1, SDL_SCANCODE_F1, VK_F1},       {SDLK_F12, SDL_SCANCODE_F12, VK_F12},
      {SDLK_F13, SDL_SCANCODE_F13, VK_F1 + 12}, {SDLK_UP, SDL_SCANCODE_UP, VK_UP},
      {SDLK_DOWN, SDL_SCANCODE_DOWN, VK_DOWN}, {SDLK_LEFT, SDL_SCANCODE_LEFT, VK_LEFT},
      {SDLK_RIGHT, SDL_SCANCODE_RIGHT, VK_RIGHT}, {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, VK_PRIOR},
      {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, VK_NEXT}, {SDLK_HOME, SDL_SCANCODE_HOME, VK_HOME},
      {SDLK_END, SDL_SCANCODE_END, VK_END},    {SDLK_RETURN, SDL_SCANCODE_RETURN, VK_RETURN},
      {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, VK_RETURN}, {SDLK_SPACE, SDL_SCANCODE_SPACE, VK_SPACE},
      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, VK_ESCAPE}, {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, VK_SHIFT},
      {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, VK_SHIFT}, {SDLK_LCTRL, SDL_SCANCODE_LCTRL, VK_CONTROL},
      {SDLK_RCTRL, SDL_SCANCODE_RCTRL, VK_CONTROL}, {SDLK_TAB, SDL_SCANCODE_TAB, VK_TAB},
      {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, VK_BACK}, {SDLK_DELETE, SDL_SCANCODE_DELETE, VK_DELETE},
      {SDLK_KP_5, SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5}, {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, VK_OEM_1},
      {SDLK_SLASH, SDL_SCANCODE_SLASH, VK_OEM_2},
      // A Cyrillic layout's letter key still gives its letter's code.
      {0x0444, SDL_SCANCODE_A, 'A'},
      {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VirtualKeyFromSdl(c.sym, c.sc), c.vk) << SDL_GetKeyName(c.sym);
  }
}

TEST(SdlKeys, PressRepeatAndReleaseCarryWin32Parameters) {
  // One translator takes the whole sequence: F4 becomes WM_SYSKEYDOWN only because the Alt pressed
  // before it is still held, and the F4 event itself carries no modifier.
  CSdlEventTranslator t;
  std::vector<Message> out;
  auto g = WindowGeometry();
  t.Translate(KeyEvent(SDL_KEYDOWN, SDLK_LCTRL, SDL_SCANCODE_LCTRL), g, &out);
  t.Translate(KeyEvent(SDL_KEYDOWN, SDLK_LCTRL, SDL_SCANCODE_LCTRL, 1), g, &out);
  t.Translate(KeyEvent(SDL_KEYUP, SDLK_LCTRL, SDL_SCANCODE_LCTRL), g, &out);
  t.Translate(KeyEvent(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT), g, &out);
  t.Translate(KeyEvent(SDL_KEYDOWN, SDLK_F4, SDL_SCANCODE_F4), g, &out);
  t.Translate(KeyEvent(SDL_KEYUP, SDLK_LALT, SDL_SCANCODE_LALT), g, &out);
  t.Translate(KeyEvent(SDL_KEYDOWN, SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN), g, &out);
  // Seven events give six messages, as the unknown key yields none. Stopping here on another count
  // also keeps the loop below inside expect.
  ASSERT_EQ(out.size(), 6u);
  struct Expect {
    uint32_t message;
    uintptr_t wParam;
    // The low word is the repeat count, 1. Bit 30 says the key was already down and bit 31 that it
    // is being released: a repeat is 0x40000001, a release 0xC0000001.
    uint32_t lParam;
  } expect[] = {
      {WM_KEYDOWN, VK_CONTROL, 0x00000001u},   {WM_KEYDOWN, VK_CONTROL, 0x40000001u},
      {WM_KEYUP, VK_CONTROL, 0xC0000001u},     {WM_SYSKEYDOWN, VK_MENU, 0x00000001u},
      {WM_SYSKEYDOWN, VK_F1 + 3, 0x00000001u}, {WM_SYSKEYUP, VK_MENU, 0xC0000001u},
  };
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].message, expect[i].message) << i;
    EXPECT_EQ(out[i].wParam, expect[i].wParam) << i;
    EXPECT_EQ(static_cast<uint32_t>(out[i].lParam), expect[i].lParam) << i;
  }
}

TEST(SdlMouse, ButtonsAndMovesCarryHeldFlagsAndPictureCoordinates) {
  struct Case {
    SdlWindowGeometry g;
    int wx, wy;  // window units
    int x, y;    // picture coordinates
  } cases[] = {
      {WindowGeometry(), 0, 0, 0, 0},
      {WindowGeometry(), 799, 599, 799, 599},
      {WindowGeometry(), -20, 700, -20, 700},  // captured, outside the client area
      {FullScreenGeometry(), 120, 0, 0, 0},     // left edge of the letterbox
      {FullScreenGeometry(), 480, 270, 400, 300},
      {FullScreenGeometry(), 839, 539, 799, 599},
      {FullScreenGeometry(), 10, 10, -122, 11},  // on the bar: outside the picture
  };
  for (const Case& c : cases) {
    // Each case needs a fresh translator, because the sequence ends with Shift and the right
    // button still held.
    CSdlEventTranslator t;
    std::vector<Message> out;
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = c.wx;
    e.button.y = c.wy;
    t.Translate(e, c.g, &out);
    // The Shift press gives out[1], which is not checked itself; it is there so that the later
    // mouse messages must carry MK_SHIFT.
    SDL_Event k = KeyEvent(SDL_KEYDOWN, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
    t.Translate(k, c.g, &out);
    e.type = SDL_MOUSEMOTION;
    e.motion.x = c.wx;
    e.motion.y = c.wy;
    t.Translate(e, c.g, &out);
    // SDL_Event is a union, so the motion fields overlay the button fields; clearing it keeps
    // leftovers of the move out of the release.
    SDL_zero(e);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = c.wx;
    e.button.y = c.wy;
    t.Translate(e, c.g, &out);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    t.Translate(e, c.g, &out);
    ASSERT_EQ(out.size(), 5u);
    const intptr_t lp = MakePointLParam(c.x, c.y);
    EXPECT_EQ(out[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(out[0].wParam, MK_LBUTTON);
    EXPECT_EQ(out[0].lParam, lp) << c.wx << "," << c.wy << " -> " << PointX(out[0].lParam) << ","
                                 << PointY(out[0].lParam);
    EXPECT_EQ(out[2].message, WM_MOUSEMOVE);
    EXPECT_EQ(out[2].wParam, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(out[2].lParam, lp);
    EXPECT_EQ(out[3].message, WM_LBUTTONUP);
    // A press includes its own button in the flags, but a release shows the state afterwards, so
    // MK_LBUTTON is gone.
    EXPECT_EQ(out[3].wParam, MK_SHIFT);
    EXPECT_EQ(out[4].message, WM_RBUTTONDOWN);
    EXPECT_EQ(out[4].wParam, MK_RBUTTON | MK_SHIFT);
  }
}

TEST(SdlMouse, WheelGivesWholeNotchesOf120WithScreenCoordinates) {
  CSdlEventTranslator t;
  auto g = WindowGeometry();
  std::vector<Message> out;
  auto wheel = [&](float y, bool flipped = false) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.preciseY = y;
    // The cast turns 0.4 into 0, so the fractions can add up only if the translator reads
    // preciseY.
    e.wheel.y = static_cast<Sint32>(y);
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = 10;
    e.wheel.mouseY = 20;
    t.Translate(e, g, &out);
  };
  wheel(1);       // away from the user
  wheel(-2);      // towards the user
  wheel(1, true);  // a flipped device's "1" is towards the user
  wheel(0.4f);    // a touchpad's fractions add up to notches
  wheel(0.4f);
  wheel(0.4f);
  // Six calls give four messages: 0.4 and 0.8 stay below a notch, and the third fraction brings
  // the sum to 1.2, which sends one notch.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(WheelDelta(out[0].wParam), 120);
  EXPECT_EQ(WheelDelta(out[1].wParam), -240);
  EXPECT_EQ(WheelDelta(out[2].wParam), -120);
  EXPECT_EQ(WheelDelta(out[3].wParam), 120);
  for (const Message& m : out) {
    EXPECT_EQ(m.message, WM_MOUSEWHEEL);
    // Wheel messages carry screen coordinates: the origin (100, 50) plus the pointer (10, 20).
    EXPECT_EQ(m.lParam, MakePointLParam(110, 70));
  }
}

TEST(SdlWindowEvents, CloseDropAndExposeBecomeWindowMessages) {
  CSdlEventTranslator t;
  auto g = WindowGeometry();
  std::vector<Message> out;
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  t.Translate(e, g, &out);
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  t.Translate(e, g, &out);

  // These arrays are local storage, so the translator must not free the names it is handed.
  char a[] = "/games/\xE5\x90\x8D.scx";  // 名.scx
  char b[] = "/games/b.scx";
  auto drop = [&](Uint32 type, char* file) {
    SDL_Event d;
    SDL_zero(d);
    d.type = type;
    d.drop.file = file;
    t.Translate(d, g, &out);
  };
  // Not accepting files: a drop comes to nothing.
  drop(SDL_DROPBEGIN, nullptr);
  drop(SDL_DROPFILE, a);
  drop(SDL_DROPCOMPLETE, nullptr);
  t.SetAcceptFiles(true);
  drop(SDL_DROPBEGIN, nullptr);
  drop(SDL_DROPFILE, a);
  drop(SDL_DROPFILE, b);
  drop(SDL_DROPCOMPLETE, nullptr);
  // The refused drop adds nothing, and the accepted one gives a single message for both files,
  // sent once the drop is complete.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].message, WM_CLOSE);
  EXPECT_EQ(out[0].wParam, 0u);  // the close box asks
  EXPECT_EQ(out[1].message, WM_PAINT);
  EXPECT_EQ(out[2].message, WM_DROPFILES);
  std::vector<std::string> files;
  ASSERT_TRUE(t.TakeDroppedFiles(out[2].wParam, &files));
  // Names arrive as UTF-8 and are handed out in Shift-JIS: E5 90 8D becomes 96 BC, while ASCII
  // stays as it is. The refused drop's file must not show up in the list.
  EXPECT_EQ(files, (std::vector<std::string>{"/games/\x96\xBC.scx", "/games/b.scx"}));
  // Taking the files uses up the handle in wParam, so a second take fails.
  EXPECT_FALSE(t.TakeDroppedFiles(out[2].wParam, &files));
}

TEST(SdlQueue, CarriesPostedMessagesFromAnyThreadInOrder) {
  // The dummy driver needs no display.
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::string error;
  auto p = CreateSdlPlatform({}, &error);
  ASSERT_TRUE(p) << error;
  // SDL is one per process.
  EXPECT_FALSE(CreateSdlPlatform({}, &error));
  IMessageQueue& q = p->Queue();
  // The thread starts before the reading loop, so posts and reads can overlap. The values i and -i
  // let the reader check the order and both parameters.
  std::thread poster([&q] {
    for (int i = 0; i < 300; ++i) q.Post(WM_SOUNDNOTIFY, static_cast<uintptr_t>(i), -i);
  });
  int next = 0;
  Message m;
  // The timeout ends the loop if a message gets lost, so the test fails on the count instead of
  // hanging.
  while (next < 300 && q.Get(&m, 5000)) {
    // The platform may queue messages of its own, which don't count.
    if (m.message != WM_SOUNDNOTIFY) continue;
    EXPECT_EQ(m.wParam, static_cast<uintptr_t>(next));
    EXPECT_EQ(m.lParam, -next);
    ++next;
  }
  // Destroying a thread that was not joined terminates the process, so the loop above uses EXPECT,
  // which can't return early past this join.
  poster.join();
  EXPECT_EQ(next, 300);
  q.PostQuit(5);
  ASSERT_TRUE(q.Get(&m, 1000));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 5u);
  // An empty queue waits no longer than asked.
  EXPECT_FALSE(q.Get(&m, 30));
  // q refers into the platform and must not be used after this.
  p.reset();
  ::unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
