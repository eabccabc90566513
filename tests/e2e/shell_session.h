// A fixture game's shell driven message by message in this process, with
// the shell options a test chooses: messages go straight to the window
// procedure, ticks run through the message loop on virtual time, and the
// test looks at both the picture on the window and the game's back surface.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/message_loop.h"
#include "app/shell.h"
#include "engine/game_system.h"
#include "graphics/surface.h"
#include "platform/platform.h"
#include "tests/e2e/game_harness.h"

class CShellSession {
 public:
  // Boots the game in its directory (the current one while the session
  // lasts), opens the window and lets the start-up script past its first
  // wait. `configure` may set options that need the platform (its clock).
  explicit CShellSession(CGameFixture& game, ShellOptions options = {},
                         const std::function<void(platform::IPlatform&, ShellOptions&)>& configure = {})
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(game.Dir());
    std::string error;
    platform_ = platform::CreateHeadlessPlatform({}, &error);
    if (!platform_) {
      ADD_FAILURE() << error;
      return;
    }
    if (configure) configure(*platform_, options);
    shell_ = std::make_unique<CShell>(*platform_, std::move(options));
    shell_->Boot();
    if (!shell_->OpenWindow()) {
      ADD_FAILURE() << "no window";
      return;
    }
    Drain();
  }
  ~CShellSession() {
    shell_.reset();
    platform_.reset();
    std::filesystem::current_path(previous_);
  }
  CShellSession(const CShellSession&) = delete;
  CShellSession& operator=(const CShellSession&) = delete;

  bool Ready() const { return shell_ && shell_->Game(); }
  CShell& Shell() { return *shell_; }
  CGameSystem& Game() { return *shell_->Game(); }
  platform::IPlatform& Platform() { return *platform_; }

  void Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
    shell_->WindowProc(platform::Message{message, wParam, lParam});
  }
  // A key pressed and released.
  void Key(uint32_t vk) {
    Send(platform::WM_KEYDOWN, vk, platform::KeyDownLParam(false));
    Send(platform::WM_KEYUP, vk, platform::KeyUpLParam());
  }
  void Pad(uint32_t button, bool pressed) { Send(platform::WM_PADBUTTON, button, pressed ? 1 : 0); }
  void PadPress(uint32_t button) {
    Pad(button, true);
    Pad(button, false);
  }
  // Whatever is queued now.
  void Drain() {
    platform::Message m;
    while (platform_->Queue().Peek(&m) && m.message != platform::WM_QUIT) shell_->WindowProc(m);
  }
  // Plays on for n ticks of virtual time.
  void Ticks(uint32_t n) {
    MessageLoopOptions loop;
    loop.stopAfterTicks = n;
    RunMessageLoop(platform_->Queue(), platform_->Clock(), [this](const platform::Message& m) { shell_->WindowProc(m); },
                   loop);
  }

  // The picture on the window.
  Frame Presented() const {
    Frame f;
    if (platform::IFrameCapture* capture = platform_->Capture()) capture->LastFrame(&f.pixels, &f.width, &f.height);
    return f;
  }
  // The game's back surface, top-down like a frame.
  Frame Back() {
    Frame f;
    const CSurface& back = *Game().backSurface;
    f.width = back.Width();
    f.height = back.Height();
    f.pixels.resize(back.PixelCount());
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) f.pixels[static_cast<size_t>(y) * f.width + x] = back.GetPixel(x, y);
    return f;
  }

 private:
  std::filesystem::path previous_;
  std::unique_ptr<platform::IPlatform> platform_;
  std::unique_ptr<CShell> shell_;
};

// Pixels whose colour (alpha aside) differs between two pictures of one size.
inline int CountDifferences(const Frame& a, const Frame& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) n += ((a.pixels[i] ^ b.pixels[i]) & 0xFFFFFFu) != 0;
  return n;
}
