// The SDL text entry box and name dialog with SDL's dummy video driver:
// native text and key events reach the box or the dialog instead of the
// main window, the box is drawn over the picture, Enter comes out as the
// box's message, and the dialog's own loop keeps what was posted meanwhile.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_readback.h"

namespace {

using namespace platform;

class CDummyVideo {
 public:
  CDummyVideo() { ::setenv("SDL_VIDEODRIVER", "dummy", 1); }
  ~CDummyVideo() { ::unsetenv("SDL_VIDEODRIVER"); }
};

void PushText(const char* utf8) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  ASSERT_EQ(SDL_PushEvent(&e), 1) << "text input is off";
}

void PushComposition(const char* utf8, int start) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_TEXTEDITING;
  std::strncpy(e.edit.text, utf8, sizeof e.edit.text - 1);
  e.edit.start = start;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void PushKey(SDL_Keycode sym, SDL_Scancode scancode, bool down = true) {
  SDL_Event e;
  SDL_zero(e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = scancode;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// What the queue holds now, without paint messages.
std::vector<Message> Take(IPlatform& p) {
  std::vector<Message> got;
  Message m;
  while (p.Queue().Peek(&m)) {
    if (m.message != WM_PAINT) got.push_back(m);
  }
  return got;
}

bool Has(const std::vector<Message>& ms, uint32_t message, uintptr_t wParam) {
  for (const Message& m : ms)
    if (m.message == message && m.wParam == wParam) return true;
  return false;
}

TEST(SdlTextEntry, TakesTypingWhileShownAndDrawsOverThePicture) {
  CDummyVideo video;
  std::string error;
  auto p = CreateSdlPlatform({}, &error);
  ASSERT_TRUE(p) << error;
  IWindow* w = p->CreateMainWindow("Velmora", 800, 600, kMainWindowStyle);
  ASSERT_TRUE(w);
  std::vector<uint32_t> black(800 * 600, 0xFF000000u);
  w->Present(black.data(), 800, 600, 800, {0, 0, 800, 600});

  ITextEntry& box = p->TextInput()->TextEntry();
  ASSERT_TRUE(box.Create(w, nullptr));
  box.Move(100, 100, 200, 20);
  box.Show(true);
  EXPECT_TRUE(SDL_IsTextInputActive());

  PushText("Tar\xC5\x8D");            // Tarō: ō has no Shift-JIS code
  PushComposition("\xE3\x81\x8B", 1);  // か being composed
  PushKey(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);  // the input method's
  std::vector<Message> got = Take(*p);
  EXPECT_EQ(box.GetText(), "Tar");
  PushComposition("", 0);  // given up
  PushKey(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
  PushKey(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, false);
  PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
  PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, false);
  got = Take(*p);
  EXPECT_EQ(box.GetText(), "Ta");
  EXPECT_TRUE(Has(got, WM_TEXTENTRYKEYDOWN, VK_RETURN));
  EXPECT_FALSE(Has(got, WM_KEYDOWN, VK_RETURN));
  EXPECT_FALSE(Has(got, WM_KEYUP, VK_RETURN));
  EXPECT_FALSE(Has(got, WM_KEYDOWN, VK_BACK));

  // The box lies over the picture: white, with the caret after "Ta"
  // (margin 1 + two half-width cells of the 16-pixel system font).
  std::vector<uint32_t> shown;
  int width = 0, height = 0;
  ASSERT_TRUE(ReadBackSdlWindow(w, &shown, &width, &height, &error)) << error;
  ASSERT_EQ(width, 800);
  auto at = [&](int x, int y) { return shown[static_cast<size_t>(y) * 800 + x] & 0xFFFFFFu; };
  EXPECT_EQ(at(250, 110), 0xFFFFFFu);
  EXPECT_EQ(at(117, 105), 0x000000u);
  EXPECT_EQ(at(50, 50), 0x000000u);
  EXPECT_EQ(at(310, 110), 0x000000u);

  // Hidden, the box is gone from the picture and keys are the window's.
  box.Show(false);
  EXPECT_FALSE(SDL_IsTextInputActive());
  PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
  got = Take(*p);
  EXPECT_TRUE(Has(got, WM_KEYDOWN, VK_RETURN));
  EXPECT_FALSE(Has(got, WM_TEXTENTRYKEYDOWN, VK_RETURN));
  ASSERT_TRUE(ReadBackSdlWindow(w, &shown, &width, &height, &error)) << error;
  EXPECT_EQ(at(250, 110), 0x000000u);
}

TEST(SdlNameDialog, RunsItsOwnLoopUntilEnterAndKeepsWhatWasPosted) {
  CDummyVideo video;
  std::string error;
  auto p = CreateSdlPlatform({}, &error);
  ASSERT_TRUE(p) << error;
  INameDialog& dialog = p->TextInput()->NameDialog();
  std::string typed = "unchanged";
  EXPECT_FALSE(dialog.Run(0, 0, "Taro", &typed));  // no main window
  EXPECT_EQ(typed, "unchanged");
  IWindow* w = p->CreateMainWindow("Velmora", 800, 600, kMainWindowStyle);
  ASSERT_TRUE(w);
  std::vector<uint32_t> black(800 * 600, 0xFF000000u);
  w->Present(black.data(), 800, 600, 800, {0, 0, 800, 600});
  Take(*p);

  // The player's keyboard, queued before the dialog opens (SDL takes text
  // events only while text input is on).
  SDL_StartTextInput();
  ASSERT_TRUE(p->Queue().Post(WM_USER, 7, 0));
  PushText("Hana");  // replaces the name, which the dialog shows selected
  PushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);  // no Cancel
  SDL_Event close;
  SDL_zero(close);
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  ASSERT_EQ(SDL_PushEvent(&close), 1);
  PushText("ko");
  PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
  ASSERT_TRUE(dialog.Run(300, 200, "Taro", &typed));
  EXPECT_EQ(typed, "Hanako");
  EXPECT_FALSE(SDL_IsTextInputActive());  // no box is shown

  // What was posted meanwhile, and the close request, come after it in
  // order; the keys were the dialog's.
  std::vector<Message> got = Take(*p);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, WM_USER);
  EXPECT_EQ(got[0].wParam, 7u);
  EXPECT_EQ(got[1].message, WM_CLOSE);
}

}  // namespace
