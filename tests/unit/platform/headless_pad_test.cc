// Game-controller lines of the input script: the messages a headless run
// posts for them are the ones the SDL backend posts for a real controller.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

using namespace platform;

std::unique_ptr<IPlatform> Headless(const std::string& script) {
  HeadlessOptions o;
  o.inputScript = script;
  std::string error;
  auto p = CreateHeadlessPlatform(o, &error);
  EXPECT_TRUE(p) << error;
  return p;
}

// Controller messages up to a virtual time: "press a", "release a",
// "connect 3", "remove 3".
std::string PadMessages(IPlatform& p, uint32_t untilMs) {
  static const char* const kNames[] = {"a",  "b",  "x",    "y",     "back", "start", "lb",
                                       "rb", "up", "down", "left",  "right", "lt",  "rt"};
  std::string log;
  Message m;
  while (p.Clock().TickCount() < untilMs || p.Queue().Peek(&m)) {
    if (p.Clock().TickCount() < untilMs && !p.Queue().Get(&m, untilMs - p.Clock().TickCount())) {
      continue;
    }
    if (m.message == WM_PADBUTTON) {
      log += std::string(m.lParam ? "press " : "release ") +
             (m.wParam < kPadButtonCount ? kNames[m.wParam] : "?") + "; ";
    } else if (m.message == WM_PADDEVICE) {
      log += std::string(m.wParam ? "connect " : "remove ") + std::to_string(m.lParam) + "; ";
    }
  }
  return log;
}

TEST(HeadlessPad, ButtonsAndDevicesPostPadMessages) {
  struct Case {
    const char* script;
    const char* expected;
  } cases[] = {
      {"1 pad a\n", "press a; release a; "},
      {"1 pad-press LT\n2 pad-release lt\n", "press lt; release lt; "},
      // A held button is not pressed again, nor a free one released.
      {"1 pad-press start\n2 pad-press start\n3 pad-release start\n4 pad-release start\n",
       "press start; release start; "},
      {"1 pad-release b\n", ""},
      {"1 pad-connect 0\n2 pad-connect 7\n3 pad-disconnect 7\n", "connect 0; connect 7; remove 7; "},
      // Only a known controller is connected once and removed once.
      {"1 pad-connect 2\n2 pad-connect 2\n3 pad-disconnect 2\n4 pad-disconnect 2\n5 pad-disconnect 9\n",
       "connect 2; remove 2; "},
      // Pulled out while held: the buttons are let go first.
      {"1 pad-connect 0\n2 pad-press up\n2 pad-press rb\n3 pad-disconnect 0\n4 pad-release up\n",
       "connect 0; press up; press rb; release rb; release up; remove 0; "},
  };
  for (const Case& c : cases) {
    auto p = Headless(c.script);
    ASSERT_TRUE(p->CreateMainWindow("Velmora", 800, 600, kMainWindowStyle));
    EXPECT_EQ(PadMessages(*p, 400), c.expected) << c.script;
  }
}

TEST(HeadlessPad, TheNameDialogLosesPressesButNotTheReleaseOfAHeldButton) {
  auto p = Headless(
      "1 pad-press a\n"
      "3 pad-press b\n"     // while the dialog is open: lost
      "4 pad-release a\n"   // pressed before it: released
      "5 pad-release b\n"   // never reported held: nothing
      "6 key return\n"
      "8 pad b\n");
  IWindow* w = p->CreateMainWindow("Velmora", 800, 600, kMainWindowStyle);
  ASSERT_TRUE(w);
  EXPECT_EQ(PadMessages(*p, 80), "press a; ");
  ITextInputServices* text = p->TextInput();
  ASSERT_TRUE(text);
  std::string typed;
  ASSERT_TRUE(text->NameDialog().Run(10, 10, "Taro", &typed));
  EXPECT_EQ(PadMessages(*p, 400), "release a; press b; release b; ");
}

}  // namespace
