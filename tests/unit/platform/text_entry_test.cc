// The text entry box's editing model and layout, and the headless box and
// name dialog fed by the input script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/input_script.h"
#include "platform/platform.h"
#include "platform/text_entry_model.h"

namespace {

using namespace platform;

// Shift-JIS of the characters the cases use.
const std::string kA = "\x82\xA0";   // あ
const std::string kI = "\x82\xA2";   // い
const std::string kU = "\x82\xA4";   // う
const std::string kAa = "\x88\x9F";  // 亜: its trail byte is also a lead byte
const std::string kKa = "\xB1";      // ｱ, one byte

// One step of typing: text (Shift-JIS) or a key.
struct Step {
  std::string text;
  uint32_t key = 0;
};
Step T(std::string s) { return {std::move(s), 0}; }
Step K(uint32_t vk) { return {"", vk}; }

TEST(TextEntryModel, EditsShiftJisByCharacterUnderTheLimit) {
  struct Case {
    const char* name;
    std::string initial;
    int limit;
    std::vector<Step> steps;
    std::string text;
    size_t caret;
  } cases[] = {
      {"insert at the caret", "", 0, {T("abc"), K(VK_LEFT), K(VK_LEFT), T("X")}, "aXbc", 2},
      {"home and end", "bc", 0, {K(VK_HOME), T("a"), K(VK_END), T("d")}, "abcd", 4},
      {"backspace takes a whole double-byte character", kA + kI + kU, 0, {K(VK_BACK)}, kA + kI, 4},
      {"left steps over a whole character", kA + "b" + kI, 0, {K(VK_LEFT), K(VK_LEFT), T("x")},
       kA + "x" + "b" + kI, 3},
      {"a trail byte that looks like a lead", "a" + kAa + kAa, 0, {K(VK_BACK), K(VK_LEFT), K(VK_BACK)},
       kAa, 0},
      {"a one-byte character after a trail that looks like a lead", kAa + "a", 0,
       {K(VK_BACK), K(VK_LEFT)}, kAa, 0},
      {"delete takes the character after", kA + kKa + kI, 0, {K(VK_HOME), K(VK_RIGHT), K(VK_DELETE)},
       kA + kI, 2},
      {"backspace at the start, delete at the end", "ab", 0,
       {K(VK_DELETE), K(VK_HOME), K(VK_BACK), K(VK_LEFT)}, "ab", 0},
      {"right stops at the end", "a", 0, {K(VK_HOME), K(VK_RIGHT), K(VK_RIGHT), T("b")}, "ab", 2},
      {"limit stops typing", "", 4, {T("abcdef")}, "abcd", 4},
      {"a double-byte character counts two", "ab", 5, {T(kA + kI)}, "ab" + kA, 4},
      {"a later one-byte character may still fit", "ab", 3, {T(kA + "c")}, "abc", 3},
      {"the limit does not cut text already there", "abcdef", 2, {T("x"), K(VK_BACK)}, "abcde", 5},
      {"control characters and broken characters are dropped", "", 0,
       {T("a\tb\x7F\r\n"), T("\x82"), T("\x82\x20"), T("\x80\xA0\xFD" "c")}, "ab c", 4},
      {"keys other than the editing keys change nothing", "ab", 0,
       {K(VK_RETURN), K(VK_ESCAPE), K(VK_UP), K('A')}, "ab", 2},
  };
  for (const Case& c : cases) {
    CTextEntryModel m;
    m.SetText(c.initial);
    m.SetLimit(c.limit);
    for (const Step& s : c.steps) {
      if (s.key) {
        m.PressKey(s.key);
      } else {
        m.TypeShiftJis(s.text);
      }
    }
    EXPECT_EQ(m.Text(), c.text) << c.name;
    EXPECT_EQ(m.Caret(), c.caret) << c.name;
  }
}

TEST(TextEntryModel, SelectionIsReplacedByTypingAndCollapsedByArrows) {
  CTextEntryModel m;
  m.SetText("Taro");
  m.SelectAll();
  m.PressKey(VK_LEFT);  // to the selection's start
  EXPECT_EQ(m.Caret(), 0u);
  EXPECT_FALSE(m.HasSelection());
  m.SelectAll();
  m.PressKey(VK_RIGHT);  // to its end
  EXPECT_EQ(m.Caret(), 4u);
  m.SelectAll();
  EXPECT_FALSE(m.TypeShiftJis("\x01"));  // nothing typed: the selection stays
  EXPECT_TRUE(m.HasSelection());
  EXPECT_TRUE(m.TypeShiftJis("Ji"));
  EXPECT_EQ(m.Text(), "Ji");
  m.SelectAll();
  m.PressKey(VK_BACK);
  EXPECT_EQ(m.Text(), "");
  // A limit leaves room for what replaces the selection.
  m.SetText("abcd");
  m.SetLimit(4);
  m.SelectAll();
  m.TypeShiftJis("wxyz!");
  EXPECT_EQ(m.Text(), "wxyz");
}

TEST(TextEntryModel, TypedUtf8BecomesShiftJisAndDropsWhatItCannotHold) {
  CTextEntryModel m;
  // An emoji, the euro sign and Hangul have no Shift-JIS code.
  EXPECT_TRUE(m.TypeUtf8("A\xF0\x9F\x98\x80\xE3\x81\x82\xE2\x82\xAC\xED\x95\x9C\xEF\xBD\xB1"));
  EXPECT_EQ(m.Text(), "A" + kA + kKa);  // A あ ｱ
  EXPECT_FALSE(m.TypeUtf8("\xF0\x9F\x98\x80"));
  EXPECT_EQ(m.Caret(), 4u);
}

TEST(TextEntryModel, SetTextKeepsWholeCharactersUpToTheMaximum) {
  CTextEntryModel m;
  m.SetText(std::string(kTextEntryMaxBytes - 1, 'a') + kA);
  EXPECT_EQ(m.Text().size(), static_cast<size_t>(kTextEntryMaxBytes - 1));
  EXPECT_EQ(m.Caret(), m.Text().size());
  EXPECT_EQ(ShiftJisPrefix("a" + kA + kI, 4), "a" + kA);
  EXPECT_EQ(ShiftJisPrefix(kA + kI, 3), kA);
  EXPECT_EQ(ShiftJisPrefix("ab", 0), "");
}

TEST(TextEntryModel, CompositionIsShownButEntersOnlyWhenCommitted) {
  CTextEntryModel m;
  m.SetText("ab");
  m.PressKey(VK_LEFT);
  m.SelectAll();
  // かな with the IME's cursor after its first character.
  m.SetComposition("\xE3\x81\x8B\xE3\x81\xAA", 1);
  EXPECT_TRUE(m.Composing());
  EXPECT_EQ(m.Text(), "");  // the selection went when the composition began
  EXPECT_EQ(m.Shown(), "\x82\xA9\x82\xC8");
  EXPECT_EQ(m.ShownCaret(), 2u);
  // Editing keys belong to the input method meanwhile.
  EXPECT_FALSE(m.PressKey(VK_BACK));
  EXPECT_EQ(m.Shown(), "\x82\xA9\x82\xC8");
  m.SetComposition("", 0);  // cancelled
  EXPECT_FALSE(m.Composing());
  EXPECT_EQ(m.Shown(), "");
  m.SetText("xy");
  m.PressKey(VK_LEFT);
  m.SetComposition("\xE3\x81\x8B", 1);
  EXPECT_EQ(m.Shown(), "x\x82\xA9y");
  EXPECT_EQ(m.Text(), "xy");
  m.TypeUtf8("\xE4\xBB\xAE");  // committed: 仮
  m.SetComposition("", 0);
  EXPECT_EQ(m.Text(), "x\x89\xBCy");
  EXPECT_EQ(m.Caret(), 3u);
}

// A font whose every glyph is a solid 2 x 3 block on the baseline.
class CBlockFont : public IFont {
 public:
  int Ascent() const override { return 12; }
  const GlyphBitmap* GetGlyph(uint32_t code) override {
    codes.push_back(code);
    glyph_.blackBoxX = 2;
    glyph_.blackBoxY = 3;
    glyph_.originX = 0;
    glyph_.originY = 3;
    glyph_.pitch = 4;
    glyph_.bits.assign(12, 64);
    return &glyph_;
  }
  std::vector<uint32_t> codes;

 private:
  GlyphBitmap glyph_;
};

TEST(TextEntryLayout, PlacesCharactersAtFixedPitchAndScrollsToTheCaret) {
  CTextEntryLayout l;
  l.SetBox(100, 50, 42, 18, false);
  l.SetCellHeight(16);
  EXPECT_EQ(l.TextX("a" + kA + "b", 1), 8);
  EXPECT_EQ(l.TextX("a" + kA + "b", 3), 24);
  EXPECT_EQ(l.TextX("a" + kA + "b", 4), 32);
  l.SetCellHeight(0);
  EXPECT_EQ(l.CellHeight(), 16);  // a height of 0 is the default
  EXPECT_TRUE(l.Contains(100, 50));
  EXPECT_FALSE(l.Contains(142, 50));

  CTextEntryModel m;
  m.SetText("abcdef");  // 48 pixels in a box with 40 inside
  l.KeepCaretVisible(m);
  EXPECT_EQ(l.ScrollX(), 48 - 40 + 1);
  m.PressKey(VK_HOME);
  l.KeepCaretVisible(m);
  EXPECT_EQ(l.ScrollX(), 0);
  // A click picks the nearest boundary.
  EXPECT_EQ(l.HitTest(m, 101 + 3), 0u);
  EXPECT_EQ(l.HitTest(m, 101 + 5), 1u);
  EXPECT_EQ(l.HitTest(m, 101 + 100), 6u);
  m.SetText(kA + "b");
  EXPECT_EQ(l.HitTest(m, 101 + 9), 2u);  // past the middle of あ
}

TEST(TextEntryLayout, DrawsTextSelectionCaretAndBorder) {
  CTextEntryLayout l;
  l.SetBox(0, 0, 40, 20, true);
  l.SetCellHeight(16);
  CTextEntryModel m;
  m.SetText("a" + kA);
  m.PressKey(VK_LEFT);  // caret after "a"
  CBlockFont font;
  std::vector<uint32_t> px;
  l.Draw(m, &font, true, &px);
  ASSERT_EQ(px.size(), 40u * 20u);
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * 40 + x]; };
  const uint32_t ink = CTextEntryLayout::kInk, paper = CTextEntryLayout::kBackground;
  EXPECT_EQ(font.codes, (std::vector<uint32_t>{'a', 0x82A0}));
  // Border, then a margin: text starts at x 2, the cell at y 1; the glyph
  // sits on the baseline (1 + ascent 12).
  EXPECT_EQ(at(0, 0), ink);
  EXPECT_EQ(at(39, 19), ink);
  EXPECT_EQ(at(2, 10), ink);   // 'a' rows 10..12
  EXPECT_EQ(at(3, 12), ink);
  EXPECT_EQ(at(2, 13), paper);
  EXPECT_EQ(at(4, 11), paper);
  EXPECT_EQ(at(10, 11), ink);  // the caret at 2 + 8, through the cell
  EXPECT_EQ(at(10, 1), ink);
  EXPECT_EQ(at(10, 17), paper);
  EXPECT_EQ(at(11, 11), ink);  // あ's glyph at 10
  EXPECT_EQ(at(20, 11), paper);

  // A selection is highlighted and its text drawn in the highlight's ink;
  // without a caret or a font only the boxes are drawn.
  m.SelectAll();
  l.Draw(m, &font, false, &px);
  EXPECT_EQ(at(5, 5), CTextEntryLayout::kSelectionBackground);
  EXPECT_EQ(at(2, 11), CTextEntryLayout::kSelectionInk);
  EXPECT_EQ(at(30, 5), paper);
  l.Draw(m, nullptr, false, &px);
  EXPECT_EQ(at(2, 11), CTextEntryLayout::kSelectionBackground);
}

// ---------------------------------------------------------------------------
// Headless

std::unique_ptr<IPlatform> Headless(const std::string& script) {
  HeadlessOptions o;
  o.inputScript = script;
  std::string error;
  auto p = CreateHeadlessPlatform(o, &error);
  EXPECT_TRUE(p) << error;
  return p;
}

// Messages until the queue gives none before `untilMs`, as "message:wParam".
std::vector<std::string> Drain(IPlatform& p, uint32_t untilMs) {
  std::vector<std::string> log;
  Message m;
  while (p.Clock().TickCount() < untilMs) {
    if (!p.Queue().Get(&m, untilMs - p.Clock().TickCount())) continue;
    if (m.message == WM_PAINT || m.message == WM_MOUSEMOVE) continue;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%X:%u", m.message, static_cast<unsigned>(m.wParam));
    log.push_back(buf);
  }
  return log;
}

TEST(HeadlessTextEntry, TypedTextAndEditingKeysGoToTheShownBoxAndEnterIsPosted) {
  auto p = Headless(
      "1 type Tar\xC5\x8D\xE3\x81\x8A\n"  // Tarō お: ō has no Shift-JIS code
      "2 key backspace\n"
      "2 key left\n"
      "2 type x\n"
      "3 click 102 55\n"  // on the box: the caret goes before the first character
      "3 type >\n"
      "3 click 300 300\n"
      "4 key return\n"
      "5 key escape\n");
  IWindow* w = p->CreateMainWindow("Velmora", 800, 600, kMainWindowStyle);
  ASSERT_TRUE(w);
  ITextInputServices* services = p->TextInput();
  ASSERT_TRUE(services);
  ITextEntry& box = services->TextEntry();
  EXPECT_FALSE(box.Create(nullptr, nullptr));
  ASSERT_TRUE(box.Create(w, nullptr));
  EXPECT_FALSE(box.Create(w, nullptr));  // one box
  box.Move(100, 50, 200, 24);
  box.SetFont(nullptr, 22);
  box.Show(true);
  EXPECT_TRUE(box.IsShown());
  const std::vector<std::string> log = Drain(*p, 160 + 1);
  // Only the click outside the box and the box's Enter reach the queue;
  // no WM_KEYDOWN, WM_KEYUP or WM_CHAR.
  EXPECT_EQ(log, (std::vector<std::string>{"201:1", "202:0", "8070:13"}));
  EXPECT_EQ(box.GetText(), ">Taxr");

  // Hidden, the box gives the keyboard back to the main window.
  box.Show(false);
  EXPECT_EQ(Drain(*p, 200 + 1), (std::vector<std::string>{"100:27", "101:27"}));
  EXPECT_EQ(box.GetText(), ">Taxr");
  box.SetLimit(3);
  box.SetText("abcdef");  // SetText ignores the limit
  EXPECT_EQ(box.GetText(), "abcdef");
  // The box goes with the main window.
  w->Destroy();
  EXPECT_FALSE(box.Exists());
  EXPECT_EQ(box.GetText(), "");
}

TEST(HeadlessNameDialog, AnswersFromTheScriptOnlyWithEnter) {
  auto p = Headless(
      "5 type Hana\n"
      "6 key escape\n"  // no Cancel: the dialog stays
      "6 click 10 10\n" // the main window is disabled
      "6 close\n"       // waits for the dialog's end
      "7 type ko\n"
      "8 key return\n"
      "8 key a\n");     // after the dialog: the main window's again
  IWindow* w = p->CreateMainWindow("Velmora", 800, 600, kMainWindowStyle);
  ASSERT_TRUE(w);
  INameDialog& dialog = p->TextInput()->NameDialog();
  std::string typed = "unchanged";
  ASSERT_TRUE(dialog.Run(300, 200, "Taro", &typed));
  // The name it showed was selected, so the typing replaced it.
  EXPECT_EQ(typed, "Hanako");
  EXPECT_EQ(p->Clock().TickCount(), 8u * 40);
  // Enter's release, like the keys after it, finds the main window again.
  EXPECT_EQ(Drain(*p, 8 * 40 + 1),
            (std::vector<std::string>{"10:0", "101:13", "100:65", "101:65"}));

  // With the input used up, nothing can ever answer it.
  typed = "unchanged";
  EXPECT_FALSE(dialog.Run(300, 200, "Taro", &typed));
  EXPECT_EQ(typed, "unchanged");
}

TEST(HeadlessNameDialog, AnswerNameLinesAnswerTheNextDialogsInTurn) {
  auto p = Headless(
      "0 answer-name \"Jiro\"\n"
      "0 answer-name \"\"\n"
      "50 answer-name Saburo\n"
      "60 key return\n");
  INameDialog& dialog = p->TextInput()->NameDialog();
  std::string typed;
  EXPECT_FALSE(dialog.Run(0, 0, "Taro", &typed));  // no main window yet
  ASSERT_TRUE(p->CreateMainWindow("Velmora", 800, 600, kMainWindowStyle));
  ASSERT_TRUE(dialog.Run(0, 0, "Taro", &typed));
  EXPECT_EQ(typed, "Jiro");
  EXPECT_EQ(p->Clock().TickCount(), 0u);  // answered at once
  ASSERT_TRUE(dialog.Run(0, 0, "Taro", &typed));
  EXPECT_EQ(typed, "");
  // The third answer is not due yet: the dialog waits for the Enter at 60,
  // and the name it showed stands.
  ASSERT_TRUE(dialog.Run(0, 0, "Taro", &typed));
  EXPECT_EQ(typed, "Taro");
  EXPECT_EQ(p->Clock().TickCount(), 60u * 40);
  // A long answer comes back as at most 255 bytes, whole characters.
  std::string longName;
  for (int i = 0; i < 200; ++i) longName += "\xE3\x81\x82";  // あ
  auto q = Headless("0 answer-name " + longName + "\n");
  ASSERT_TRUE(q->CreateMainWindow("Velmora", 800, 600, kMainWindowStyle));
  ASSERT_TRUE(q->TextInput()->NameDialog().Run(0, 0, "", &typed));
  EXPECT_EQ(typed.size(), 254u);
}

TEST(HeadlessNameDialog, AnswerNameLinesParse) {
  struct Case {
    const char* line;
    bool ok;
    std::string text;
  } cases[] = {
      {"1 answer-name Taro", true, "Taro"},
      {"1 answer-name \"  Taro \"", true, "  Taro "},
      {"1 answer-name \"\"", true, ""},
      {"1 answer-name \xE5\xA4\xAA\xE9\x83\x8E", true, "\x91\xBE\x98\x59"},  // 太郎
      {"1 answer-name", false, ""},
      // A comment after the name is no part of it.
      {"1 answer-name \"Taro\"   # the hero", true, "Taro"},
      {"1 answer-name Taro Yamada # the hero", true, "Taro Yamada"},
      {"1 answer-name Taro#1", true, "Taro#1"},
      {"1 answer-name # nothing", false, ""},
      {"1 answer-name \"Taro\" Jiro", false, ""},
  };
  for (const Case& c : cases) {
    std::vector<InputEvent> events;
    std::string error;
    EXPECT_EQ(ParseInputScript(c.line, &events, &error), c.ok) << c.line;
    if (!c.ok) {
      EXPECT_NE(error.find("answer-name"), std::string::npos) << error;
      continue;
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, InputEvent::Kind::AnswerName);
    EXPECT_EQ(events[0].text, c.text) << c.line;
  }
}

}  // namespace
