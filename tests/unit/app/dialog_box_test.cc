// The message box the program draws in its window: buttons, default focus
// and answers for every button set, the keys, pointer and controller that
// answer it, and what its panel shows (Japanese glyphs where the text is,
// the icon's mark, the focused button) with the installed Japanese font.
#include "app/dialog_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/recording_message_box.h"

namespace {

using namespace platform;

// The close question's caption; its text is "ゲームを終了します".
constexpr char kTitle[] = "Velmora";
std::string QuitText() { return Sjis("ゲームを終了します"); }

class DialogBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    fonts_ = CreateFontService({}, &error);
    ASSERT_TRUE(fonts_) << error;
  }

  // A box of that style, opened on an 800 x 600 picture.
  std::unique_ptr<CDialogBox> Open(unsigned style, const std::string& text = QuitText(),
                                   const char* caption = kTitle) {
    auto box = std::make_unique<CDialogBox>(fonts_.get());
    box->Open(text.c_str(), caption, style);
    return box;
  }

  static uint32_t PanelPixel(const CDialogBox& box, int x, int y) {
    return box.Panel().GetPixel(x - box.Panel().x, y - box.Panel().y);
  }
  // Pixels of a picture rectangle whose colour is none of `background`.
  static int Ink(const CDialogBox& box, const CRect& r, std::vector<uint32_t> background) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const uint32_t p = PanelPixel(box, x, y);
        if (std::find(background.begin(), background.end(), p) == background.end()) ++n;
      }
    return n;
  }
  static void Click(CDialogBox& box, const CRect& r) {
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    box.HandleMouse(CDialogBox::Mouse::kMove, x, y);
    box.HandleMouse(CDialogBox::Mouse::kDown, x, y);
    box.HandleMouse(CDialogBox::Mouse::kUp, x, y);
  }

  std::unique_ptr<IFontService> fonts_;
};

struct StyleCase {
  const char* name;
  unsigned style;
  std::vector<std::string> labels;
  std::vector<int> answers;  // of the buttons, left to right
  int focus;
  int onReturn, onEscape, onTabReturn;
};

TEST_F(DialogBoxTest, EachButtonSetAnswersByKeysAndClicks) {
  const StyleCase cases[] = {
      {"ok", MB_OK, {"OK"}, {IDOK}, 0, IDOK, IDOK, IDOK},
      {"ok/cancel", MB_OKCANCEL | MB_ICONQUESTION, {"OK", "キャンセル"}, {IDOK, IDCANCEL}, 0, IDOK, IDCANCEL,
       IDCANCEL},
      {"retry/cancel", MB_RETRYCANCEL | MB_ICONQUESTION, {"再試行(R)", "キャンセル"}, {IDRETRY, IDCANCEL}, 0,
       IDRETRY, IDCANCEL, IDCANCEL},
      {"yes/no", CDialogBox::kYesNo, {"はい(Y)", "いいえ(N)"}, {IDYES, IDNO}, 0, IDYES, IDNO, IDNO},
      {"second default", MB_OKCANCEL | 0x100, {"OK", "キャンセル"}, {IDOK, IDCANCEL}, 1, IDCANCEL, IDCANCEL, IDOK},
      {"default past the last", MB_OK | 0x200, {"OK"}, {IDOK}, 0, IDOK, IDOK, IDOK},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto box = Open(c.style);
    ASSERT_EQ(box->ButtonCount(), static_cast<int>(c.labels.size()));
    for (int i = 0; i < box->ButtonCount(); ++i) {
      EXPECT_EQ(box->ButtonLabel(i), c.labels[i]);
      EXPECT_EQ(box->ButtonAnswer(i), c.answers[i]);
    }
    EXPECT_EQ(box->Focus(), c.focus);
    EXPECT_FALSE(box->Answer());

    EXPECT_TRUE(box->HandleKey(VK_RETURN));
    EXPECT_EQ(box->Answer(), c.onReturn);
    // Answered: nothing changes it any more.
    EXPECT_FALSE(box->HandleKey(VK_ESCAPE));
    EXPECT_EQ(box->Answer(), c.onReturn);

    box = Open(c.style);
    box->HandleKey(VK_ESCAPE);
    EXPECT_EQ(box->Answer(), c.onEscape);
    box = Open(c.style);
    box->Close();
    EXPECT_EQ(box->Answer(), c.onEscape) << "the close box answers as Escape does";

    box = Open(c.style);
    box->HandleKey(VK_TAB);
    box->HandleKey(VK_RETURN);
    EXPECT_EQ(box->Answer(), c.onTabReturn);

    for (int i = 0; i < static_cast<int>(c.answers.size()); ++i) {
      box = Open(c.style);
      Click(*box, box->ButtonRect(i));
      EXPECT_EQ(box->Answer(), c.answers[i]) << "click on button " << i;
    }
  }
}

// One input: a key (with Shift or not) or a controller button press.
struct Input {
  enum Kind { kKey, kShiftKey, kPad } kind;
  uint32_t code;
};

TEST_F(DialogBoxTest, FocusMovesWithArrowsTabAndThePadAndLettersPress) {
  struct Case {
    const char* name;
    std::vector<Input> inputs;
    std::optional<int> answer;
  };
  const Case cases[] = {
      {"right", {{Input::kKey, VK_RIGHT}, {Input::kKey, VK_RETURN}}, IDCANCEL},
      {"right then left", {{Input::kKey, VK_RIGHT}, {Input::kKey, VK_LEFT}, {Input::kKey, VK_RETURN}}, IDRETRY},
      {"left wraps", {{Input::kKey, VK_LEFT}, {Input::kKey, VK_RETURN}}, IDCANCEL},
      {"down", {{Input::kKey, VK_DOWN}, {Input::kKey, VK_SPACE}}, IDCANCEL},
      {"shift+tab", {{Input::kShiftKey, VK_TAB}, {Input::kShiftKey, VK_TAB}, {Input::kKey, VK_RETURN}}, IDRETRY},
      {"letter", {{Input::kKey, VK_RIGHT}, {Input::kKey, 'R'}}, IDRETRY},
      {"other keys do nothing", {{Input::kKey, VK_F1}, {Input::kKey, 'Y'}, {Input::kKey, VK_SHIFT}}, std::nullopt},
      {"pad right, A", {{Input::kPad, kPadRight}, {Input::kPad, kPadA}}, IDCANCEL},
      {"pad up, A", {{Input::kPad, kPadRight}, {Input::kPad, kPadUp}, {Input::kPad, kPadA}}, IDRETRY},
      {"pad B", {{Input::kPad, kPadB}}, IDCANCEL},
      {"pad X does nothing", {{Input::kPad, kPadX}, {Input::kPad, kPadStart}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto box = Open(MB_RETRYCANCEL | MB_ICONQUESTION);
    for (const Input& in : c.inputs) {
      if (in.kind == Input::kPad) {
        box->HandlePad(in.code, true);
        EXPECT_FALSE(box->HandlePad(in.code, false)) << "releases change nothing";
      } else {
        box->HandleKey(in.code, in.kind == Input::kShiftKey);
      }
    }
    EXPECT_EQ(box->Answer(), c.answer);
  }
}

TEST_F(DialogBoxTest, AButtonAnswersOnlyWhenPressedAndReleasedOnIt) {
  auto box = Open(MB_OKCANCEL);
  const CRect ok = box->ButtonRect(0), cancel = box->ButtonRect(1);
  ASSERT_FALSE(ok.IsEmpty());
  ASSERT_FALSE(ok.Contains(cancel.left, cancel.top));
  // Pressed on OK, let go over Cancel: nothing, though Cancel looks hot.
  box->HandleMouse(CDialogBox::Mouse::kDown, ok.left + 2, ok.top + 2);
  EXPECT_EQ(box->Focus(), 0);
  box->HandleMouse(CDialogBox::Mouse::kMove, cancel.left + 2, cancel.top + 2);
  box->HandleMouse(CDialogBox::Mouse::kUp, cancel.left + 2, cancel.top + 2);
  EXPECT_FALSE(box->Answer());
  // Pressed beside the buttons, let go on one: nothing either.
  box->HandleMouse(CDialogBox::Mouse::kDown, 0, 0);
  box->HandleMouse(CDialogBox::Mouse::kUp, cancel.left + 2, cancel.top + 2);
  EXPECT_FALSE(box->Answer());
  // A press moves the focus to its button.
  box->HandleMouse(CDialogBox::Mouse::kDown, cancel.left + 2, cancel.top + 2);
  EXPECT_EQ(box->Focus(), 1);
  box->HandleMouse(CDialogBox::Mouse::kUp, cancel.right - 2, cancel.bottom - 2);
  EXPECT_EQ(box->Answer(), IDCANCEL);
}

TEST_F(DialogBoxTest, PanelShowsTheJapaneseTextCaptionAndLabels) {
  auto box = Open(MB_OKCANCEL | MB_ICONQUESTION);
  const CSurface& panel = box->Panel();
  ASSERT_TRUE(panel.IsCreated());
  EXPECT_EQ(panel.x, (800 - panel.Width()) / 2);
  EXPECT_EQ(panel.y, (600 - panel.Height()) / 2);
  // Every character cell of "ゲームを終了します" holds glyph pixels.
  const CRect text = box->TextRect();
  ASSERT_EQ(text.Width(), 9 * CDialogBox::kTextSize);
  for (int i = 0; i < 9; ++i) {
    const CRect cell = CRect::FromSize(text.left + i * CDialogBox::kTextSize, text.top, CDialogBox::kTextSize,
                                       text.Height());
    EXPECT_GT(Ink(*box, cell, {CDialogBox::kBodyColour}), 8) << "character " << i;
  }
  // "Velmora" in the caption bar.
  const CRect bar = CRect::FromSize(panel.x + 1, panel.y + 1, 80, CDialogBox::kCaptionHeight - 2);
  EXPECT_GT(Ink(*box, bar, {CDialogBox::kCaptionColour}), 20);
  // "キャンセル" on its button, inside the frame.
  CRect label = box->ButtonRect(1);
  label.Inflate(-3);
  EXPECT_GT(Ink(*box, label, {CDialogBox::kButtonColour}), 40);
  // Underscores of file names show, though the game's layout skips them.
  box = Open(MB_OK, "a_b");
  const int half = CDialogBox::kTextSize / 2;
  EXPECT_GT(Ink(*box, CRect::FromSize(box->TextRect().left + half, box->TextRect().top, half,
                                      CDialogBox::kLineAdvance + 2),
                {CDialogBox::kBodyColour}),
            3);
  // Without fonts the panel is still there, with no text in it.
  CDialogBox plain(nullptr);
  plain.Open(QuitText().c_str(), kTitle, MB_OKCANCEL);
  ASSERT_TRUE(plain.Panel().IsCreated());
  EXPECT_EQ(Ink(plain, plain.TextRect(), {CDialogBox::kBodyColour}), 0);
}

TEST_F(DialogBoxTest, IconMarksAreDrawnInTheirColours) {
  struct Case {
    unsigned icon;
    int dx, dy;  // from the mark's centre
    uint32_t colour;
  };
  const Case cases[] = {
      {MB_ICONSTOP, 0, 0, CDialogBox::kMarkColour},      {MB_ICONSTOP, 0, -10, CDialogBox::kStopColour},
      {MB_ICONQUESTION, -11, 0, CDialogBox::kQuestionColour},
      {MB_ICONINFORMATION, 0, 0, CDialogBox::kMarkColour},
      {MB_ICONINFORMATION, -10, 0, CDialogBox::kInformationColour},
      {CDialogBox::kIconExclamation, -10, 0, CDialogBox::kExclamationColour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.icon << " at " << std::dec << c.dx << "," << c.dy);
    auto box = Open(MB_OK | c.icon);
    const CRect icon = box->IconRect();
    ASSERT_EQ(icon.Width(), CDialogBox::kIconSize);
    const int cx = icon.left + icon.Width() / 2, cy = icon.top + icon.Height() / 2;
    EXPECT_EQ(PanelPixel(*box, cx + c.dx, cy + c.dy), c.colour);
    // Outside the disc's corner the panel shows through.
    EXPECT_EQ(PanelPixel(*box, icon.left, icon.top), CDialogBox::kBodyColour);
    EXPECT_GT(box->TextRect().left, icon.right);
  }
  // The question mark is a glyph, white on the blue.
  auto box = Open(MB_OK | MB_ICONQUESTION);
  EXPECT_GT(Ink(*box, box->IconRect(), {CDialogBox::kQuestionColour, CDialogBox::kBodyColour}), 20);
  // No icon: the text starts at the padding.
  box = Open(MB_OK);
  EXPECT_TRUE(box->IconRect().IsEmpty());
  EXPECT_EQ(box->TextRect().left - box->Panel().x, CDialogBox::kPadding);
}

TEST_F(DialogBoxTest, TheFocusedButtonIsFramedAndTheFrameFollowsTheFocus) {
  auto box = Open(MB_OKCANCEL);
  auto frameOf = [&](int i) {
    const CRect r = box->ButtonRect(i);
    return PanelPixel(*box, (r.left + r.right) / 2, r.top + 1);  // the inner line
  };
  EXPECT_EQ(frameOf(0), CDialogBox::kFocusColour);
  EXPECT_NE(frameOf(1), CDialogBox::kFocusColour);
  box->HandleKey(VK_TAB);
  EXPECT_NE(frameOf(0), CDialogBox::kFocusColour);
  EXPECT_EQ(frameOf(1), CDialogBox::kFocusColour);
}

TEST_F(DialogBoxTest, LongTextsWrapAndStayOnThePicture) {
  // Sixty full-width characters: wrapped to the widest line the box allows.
  std::string japanese;
  for (int i = 0; i < 60; ++i) japanese += Sjis("あ");
  auto box = Open(MB_OK | MB_ICONINFORMATION, japanese);
  EXPECT_LE(box->TextRect().Width(), CDialogBox::kMaxTextWidth);
  EXPECT_EQ(box->TextRect().Height(), 2 * CDialogBox::kLineAdvance);
  // An ASCII text breaks between words, never inside one: eight words of
  // seven half-width cells fit on a line, the ninth would not.
  std::string words;
  for (int i = 0; i < 30; ++i) words += "abcdef ";
  box = Open(MB_OK, words);
  const int half = CDialogBox::kTextSize / 2;
  EXPECT_EQ(box->TextRect().Width(), 8 * 7 * half - half) << "the widest line ends after a word";
  EXPECT_EQ(box->TextRect().Height(), 4 * CDialogBox::kLineAdvance);
  // Line feeds of the text are kept: the unknown-command box has two lines.
  box = Open(MB_OK | MB_ICONINFORMATION, "a.scx " + Sjis("の") + " \n/FOO " + Sjis("ってなんすか？"));
  EXPECT_EQ(box->TextRect().Height(), 2 * CDialogBox::kLineAdvance);
  // A text of hundreds of lines is cut to what fits on a small picture.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "line\r\n";
  auto tall = std::make_unique<CDialogBox>(fonts_.get());
  tall->Open(many.c_str(), kTitle, MB_RETRYCANCEL, 640, 480);
  EXPECT_LE(tall->Panel().Height(), 480);
  EXPECT_GE(tall->Panel().Height(), 480 - CDialogBox::kLineAdvance);
  EXPECT_LE(tall->Panel().Width(), 640);
  EXPECT_EQ(tall->TextRect().Height() % CDialogBox::kLineAdvance, 0);
  EXPECT_EQ(tall->ButtonCount(), 2) << "the buttons stay";
}

TEST_F(DialogBoxTest, SpokenTextSaysCaptionTextAndFocusedButton) {
  auto box = Open(MB_RETRYCANCEL | MB_ICONQUESTION, "bg\\a.bmp", Sjis("読み込みエラー").c_str());
  EXPECT_EQ(box->SpokenText(), "読み込みエラー. bg\\a.bmp. 再試行");
  box->HandleKey(VK_RIGHT);
  EXPECT_EQ(box->FocusSpokenText(), "キャンセル");
  box = Open(MB_OK, "a\nb", "");
  EXPECT_EQ(box->SpokenText(), "a b. OK");
}

}  // namespace
