// The input script of headless runs.
#include <gtest/gtest.h>

#include <iterator>

#include "platform/headless/input_script.h"
#include "platform/platform.h"

namespace {

using platform::InputEvent;
using platform::ParseInputScript;
using K = InputEvent::Kind;
using B = InputEvent::Button;

// The script holds absolute and relative ticks, a comment, a blank line, quoted names and a CRLF
// line end. The position of an event in the list decides which field is checked below, so a line
// added to the middle of the script shifts the later indices.
TEST(InputScript, ParsesEveryCommand) {
  const char* text =
      "# a comment, then a blank line\n"
      "\n"
      "1 move 10 20\n"
      "2 click 400 300   # trailing comment\n"
      "2 rclick -5 7\n"
      "3 down 1 2\n"
      "+1 up 3 4\n"
      "+0 rdown 5 6\n"
      "5 rup 7 8\n"
      "6 press ctrl\n"
      "6 release Shift\n"
      "7 key return\r\n"
      "8 wheel 1\n"
      "8 wheel -2\n"
      "8 wheel 0.5\n"
      "9 drop scx\\test.scx \"with space.scx\"\n"
      "10 type  \xE5\x90\x8D\xE5\x89\x8D and #more\n"  // 名前: all of it is typed
      "11 answer cancel\n"
      "12 close\n";
  // "+N" counts from the tick of the line before: "3 down" followed by "+1 up" gives 4, and "+0
  // rdown" then stays at 4. Both ticks are expected as plain numbers in the table.
  std::vector<InputEvent> ev;
  std::string error;
  ASSERT_TRUE(ParseInputScript(text, &ev, &error)) << error;
  // The comment line and the blank line give no event. The size must hold before the loop, which
  // indexes the expected table by the event's position.
  ASSERT_EQ(ev.size(), 17u);
  struct Expect {
    uint64_t tick;
    K kind;
  } expect[] = {{1, K::Move},   {2, K::Click},   {2, K::Click},   {3, K::Down}, {4, K::Up},
                {4, K::Down},   {5, K::Up},      {6, K::Press},   {6, K::Release},
                {7, K::Key},    {8, K::Wheel},   {8, K::Wheel},   {8, K::Wheel},
                {9, K::Drop},   {10, K::Type},   {11, K::Answer}, {12, K::Close}};
  for (size_t i = 0; i < ev.size(); ++i) {
    EXPECT_EQ(ev[i].tick, expect[i].tick) << i;
    EXPECT_EQ(ev[i].kind, expect[i].kind) << i;
  }
  EXPECT_EQ(ev[0].x, 10);
  EXPECT_EQ(ev[0].y, 20);
  EXPECT_EQ(ev[0].line, 3);
  // Right-button commands have no kind of their own: "rclick" is a Click whose button is Right.
  EXPECT_EQ(ev[2].button, B::Right);
  EXPECT_EQ(ev[2].x, -5);
  EXPECT_EQ(ev[5].button, B::Right);
  EXPECT_EQ(ev[7].key, platform::VK_CONTROL);
  EXPECT_EQ(ev[8].key, platform::VK_SHIFT);
  // The carriage return before the newline is not part of the key name; otherwise "return\r" would
  // match no key.
  EXPECT_EQ(ev[9].key, platform::VK_RETURN);
  // One notch is 120 units, as in Win32, and fractions are kept: 1 gives 120, -2 gives -240 and
  // 0.5 gives 60.
  EXPECT_EQ(ev[10].delta, 120);
  EXPECT_EQ(ev[11].delta, -240);
  EXPECT_EQ(ev[12].delta, 60);
  // A space separates names unless it is inside quotes, and the quotes are dropped. The backslash
  // is an ordinary character, not an escape.
  ASSERT_EQ(ev[13].files.size(), 2u);
  EXPECT_EQ(ev[13].files[0], "scx\\test.scx");
  EXPECT_EQ(ev[13].files[1], "with space.scx");
  // The typed text arrives in Shift-JIS although the script is UTF-8. The second space after
  // "type" is dropped, while "#more" stays, unlike the trailing comment of the click line.
  EXPECT_EQ(ev[14].text, "\x96\xBC\x91\x4F and #more");  // Shift-JIS 名前
  EXPECT_EQ(ev[15].answer, platform::IDCANCEL);
}

// The commands with a "w" before the mouse action give the same kinds as the plain ones, told
// apart by inWindow alone. Resize uses x and y for the width and height.
TEST(InputScript, ParsesWindowAndControllerCommands) {
  const char* text =
      "1 resize 1000 700\n"
      "2 wmove -5 7\n"
      "2 wclick 500 350\n"
      "3 wdown 1 2\n"
      "3 wup 3 4\n"
      "4 pad A\n"
      "4 pad-press lt\n"
      "4 pad-release Start\n"
      "5 pad-connect 0\n"
      "5 pad-disconnect 12\n";
  std::vector<InputEvent> ev;
  std::string error;
  ASSERT_TRUE(ParseInputScript(text, &ev, &error)) << error;
  // A field that a command does not set must keep its default, so each row lists all of them.
  // Controller 0 looks the same as the default device, and only the 12 shows that the number is
  // really stored.
  struct Expect {
    K kind;
    bool inWindow;
    int x, y;
    uint32_t padButton;
    int device;
  } expect[] = {
      {K::Resize, false, 1000, 700, 0, 0},
      {K::Move, true, -5, 7, 0, 0},
      {K::Click, true, 500, 350, 0, 0},
      {K::Down, true, 1, 2, 0, 0},
      {K::Up, true, 3, 4, 0, 0},
      {K::Pad, false, 0, 0, platform::kPadA, 0},
      {K::PadPress, false, 0, 0, platform::kPadLeftTrigger, 0},
      {K::PadRelease, false, 0, 0, platform::kPadStart, 0},
      {K::PadConnect, false, 0, 0, 0, 0},
      {K::PadDisconnect, false, 0, 0, 0, 12},
  };
  ASSERT_EQ(ev.size(), std::size(expect));
  for (size_t i = 0; i < ev.size(); ++i) {
    EXPECT_EQ(ev[i].kind, expect[i].kind) << i;
    EXPECT_EQ(ev[i].inWindow, expect[i].inWindow) << i;
    EXPECT_EQ(ev[i].x, expect[i].x) << i;
    EXPECT_EQ(ev[i].y, expect[i].y) << i;
    EXPECT_EQ(ev[i].padButton, expect[i].padButton) << i;
    EXPECT_EQ(ev[i].device, expect[i].device) << i;
    // No command here names a button, so even the pad and resize events carry Left.
    EXPECT_EQ(ev[i].button, B::Left) << i;
  }
}

// "+1 key d" follows a line at tick 5 and becomes 6, so relative ticks are resolved in line order,
// before sorting. The sort must be stable: a and c share tick 5 and stay in the order they were
// written.
TEST(InputScript, OrdersByTickKeepingLineOrderWithinATick) {
  std::vector<InputEvent> ev;
  std::string error;
  ASSERT_TRUE(ParseInputScript("5 key a\n2 key b\n5 key c\n+1 key d\n0 key e\n", &ev, &error));
  std::string order;
  // A letter's virtual key is its upper-case character, so "key e" at tick 0 adds "E0 " to the
  // string.
  for (const InputEvent& e : ev) order += static_cast<char>(e.key) + std::to_string(e.tick) + " ";
  EXPECT_EQ(order, "E0 B2 A5 C5 D6 ");
}

TEST(InputScript, RejectsBadLinesNamingTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"click 1 2\n", "line 1: bad tick 'click'"},
      {"\n\n3 jump 1 2\n", "line 3: unknown command 'jump'"},
      {"1 click 1\n", "line 1: click: expected X Y"},
      {"1 click a b\n", "line 1: click: expected X Y"},
      {"1 click 1 2 3\n", "line 1: click: expected X Y"},
      {"1 move 40000 2\n", "line 1: move: expected X Y"},
      {"1 key\n", "line 1: key: expected a key name"},
      {"1 press nokey\n", "line 1: press: expected a key name"},
      {"1 wheel up\n", "line 1: wheel: expected notches"},
      {"1 wheel 1e9\n", "line 1: wheel: expected notches"},
      {"1 drop\n", "line 1: drop: expected one or more file names"},
      {"1 drop \"open\n", "line 1: unterminated quote"},
      {"1 type\n", "line 1: type: expected text"},
      {"1 answer maybe\n", "line 1: answer: expected ok"},
      {"1 close now\n", "line 1: close: takes no arguments"},
      {"-1 close\n", "line 1: bad tick '-1'"},
      {"1\n", "line 1: expected: TICK COMMAND"},
      {"1 resize 800\n", "line 1: resize: expected WIDTH HEIGHT"},
      {"1 resize 0 600\n", "line 1: resize: expected WIDTH HEIGHT"},
      {"1 resize 800 20000\n", "line 1: resize: expected WIDTH HEIGHT"},
      {"1 wclick 1\n", "line 1: wclick: expected X Y"},
      {"1 wmove 1 2 3\n", "line 1: wmove: expected X Y"},
      {"1 pad select\n", "line 1: pad: expected a pad button"},
      {"1 pad\n", "line 1: pad: expected a pad button"},
      {"1 pad-press a b\n", "line 1: pad-press: expected a pad button"},
      {"1 pad-connect -1\n", "line 1: pad-connect: expected a controller number"},
      {"1 pad-disconnect one\n", "line 1: pad-disconnect: expected a controller number"},
  };
  for (const Case& c : cases) {
    std::vector<InputEvent> ev;
    std::string error;
    EXPECT_FALSE(ParseInputScript(c.text, &ev, &error)) << c.text;
    // Finding the text at position 0 makes this a prefix test, so a message may go on after the
    // expected part, for example with a list of the accepted words.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
    EXPECT_TRUE(ev.empty());
  }
}

}  // namespace
