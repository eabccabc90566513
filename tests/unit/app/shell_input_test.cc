// The window procedure's input rows over a booted shell: Shift and Ctrl
// switching skip once however long they repeat, the wheel's step rule, a
// click while the engine is busy, the voice mark of the sound notices, the
// client size the settings ask for, and the start-up gates.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/message_log.h"
#include "app/shell.h"
#include "engine/game_system.h"
#include "engine/system_store.h"
#include "platform/platform.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace platform;

// A game directory with a start-up script, the current directory for the
// scope, and a shell booted in it with its window open.
class ShellInputTest : public ::testing::Test {
 protected:
  void Start(const std::string& script, int winx = 0, int winy = 0) {
    std::string crlf;
    for (char c : script) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    dir_.Write("scx/init_system.scx", crlf);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    std::string error;
    platform_ = CreateHeadlessPlatform({}, &error);
    ASSERT_TRUE(platform_) << error;
    shell_ = std::make_unique<CShell>(*platform_, ShellOptions{});
    shell_->Boot();
    if (winx) shell_->Store()->SetNumber("winx", winx);
    if (winy) shell_->Store()->SetNumber("winy", winy);
    ASSERT_TRUE(shell_->OpenWindow());
    // The first message runs the engine on from its start-up wait.
    Message m;
    while (platform_->Queue().Peek(&m)) shell_->WindowProc(m);
  }
  ~ShellInputTest() override {
    shell_.reset();
    platform_.reset();
    if (!previous_.empty()) std::filesystem::current_path(previous_);
  }

  void Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
    shell_->WindowProc(Message{message, wParam, lParam});
  }
  CGameSystem& Game() { return *shell_->Game(); }
  int32_t Work(const char* name) { return Game().work.Get(name); }

  CTempDir dir_;
  std::filesystem::path previous_;
  std::unique_ptr<IPlatform> platform_;
  std::unique_ptr<CShell> shell_;
};

TEST_F(ShellInputTest, HeldShiftOrCtrlSwitchesSkipOnceAndReleaseSwitchesItOff) {
  Start("/WAIT\n/KEYWAIT\n");
  for (uint32_t key : {VK_SHIFT, VK_CONTROL}) {
    Send(WM_KEYDOWN, key, KeyDownLParam(false));
    EXPECT_TRUE(Game().SkipRequested());
    // Something else switches skip off while the key is still held: the
    // repeats must not switch it on again.
    Game().SetSkip(false);
    Send(WM_KEYDOWN, key, KeyDownLParam(true));
    Send(WM_KEYDOWN, key, KeyDownLParam(true));
    EXPECT_FALSE(Game().SkipRequested());
    Game().SetSkip(true);
    Game().SetAuto(true);
    Send(WM_KEYUP, key, KeyUpLParam());
    EXPECT_FALSE(Game().SkipRequested());
    EXPECT_FALSE(Game().AutoOn());
  }
  // In a menu neither key does anything.
  Game().work.SetNumber("mode", 1);
  Send(WM_KEYDOWN, VK_CONTROL, KeyDownLParam(false));
  EXPECT_FALSE(shell_->Store()->GetSkipFlag());
  shell_->Store()->SetSkipFlag(true);
  Send(WM_KEYUP, VK_CONTROL, KeyUpLParam());
  EXPECT_TRUE(shell_->Store()->GetSkipFlag());
}

TEST_F(ShellInputTest, TheWheelStepsByWholeNotchesTowardZero) {
  // A menu that waits again after every page.
  Start("/WAIT\n/SET 'mode' \"1\"\n#PAGE\n/KEYWAIT\n/JUMP @PAGE\n");
  ASSERT_TRUE(shell_->InputAccepted());
  struct Case {
    int delta;
    int32_t exec;
  } cases[] = {
      {WHEEL_DELTA, 53},       // a notch away from the player: up
      {-WHEEL_DELTA, 54},      // toward: down
      {60, 54},                // less than a notch: a step of 0, down
      {-60, 54},
      {3 * WHEEL_DELTA, 53},
  };
  for (const Case& c : cases) {
    Game().work.SetNumber("exec", 0);
    Send(WM_MOUSEWHEEL, MakeWheelWParam(c.delta, 0), MakePointLParam(10, 10));
    EXPECT_EQ(Work("exec"), c.exec) << c.delta;
  }
  // Mode 10 pages nowhere.
  Game().work.SetNumber("mode", 10);
  Game().work.SetNumber("exec", 7);
  Send(WM_MOUSEWHEEL, MakeWheelWParam(WHEEL_DELTA, 0), 0);
  Send(WM_KEYDOWN, VK_NEXT, KeyDownLParam(false));
  EXPECT_EQ(Work("exec"), 7);
}

TEST_F(ShellInputTest, AClickWhileTheEngineIsBusyOnlyStopsSkipping) {
  Start("/WAIT\n/WAIT [100000]\n/SET 'after' \"1\"\n/KEYWAIT\n");
  ASSERT_FALSE(shell_->InputAccepted());
  shell_->Store()->SetSkipFlag(true);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(100, 100));
  Send(WM_LBUTTONUP, 0, MakePointLParam(100, 100));
  EXPECT_FALSE(shell_->Store()->GetSkipFlag());
  EXPECT_NE(Work("after"), 1);
  // Keys and the wheel are not taken either.
  Send(WM_KEYDOWN, VK_RETURN, KeyDownLParam(false));
  Send(WM_MOUSEWHEEL, MakeWheelWParam(-WHEEL_DELTA, 0), 0);
  EXPECT_NE(Work("after"), 1);
}

TEST_F(ShellInputTest, OnlyTheVoiceChannelsNoticesMoveTheVoiceMark) {
  Start("/WAIT\n/KEYWAIT\n");
  CMessageLog& log = *shell_->MessageLog();
  struct Case {
    uintptr_t channel;
    intptr_t what;
    bool playing;
  } cases[] = {{0, 0, true}, {1, 1, true}, {0, 1, false}, {3, 0, false}, {0, 0, true}, {0, 2, false}};
  for (const Case& c : cases) {
    Send(WM_SOUNDNOTIFY, c.channel, c.what);
    EXPECT_EQ(log.VoicePlaying(), c.playing) << c.channel << " " << c.what;
  }
}

TEST_F(ShellInputTest, TheClientAreaIsTheSizeTheSettingsAsk) {
  struct Case {
    int winx, winy, width, height;
  } cases[] = {{0, 0, 800, 600}, {640, 480, 640, 480}, {1024, 768, 1024, 768}};
  for (const Case& c : cases) {
    Start("/WAIT\n/KEYWAIT\n", c.winx, c.winy);
    int width = 0, height = 0;
    shell_->Window()->GetClientSize(&width, &height);
    EXPECT_EQ(width, c.width) << c.winx << "x" << c.winy;
    EXPECT_EQ(height, c.height) << c.winx << "x" << c.winy;
    shell_.reset();
    platform_.reset();
    std::filesystem::current_path(previous_);
  }
}

TEST(ShellGates, TheDirectXGatePassesWhenTheVersionCannotBeRead) {
  CRecordingMessageBox box;
  EXPECT_TRUE(CheckDirectXGate(&box));
  EXPECT_TRUE(box.shown.empty());
}

}  // namespace
