// Boxes shown in the window: answered from the window's own queue (fed by a
// headless input script), presented over the picture and taken away again,
// with the game's messages kept for after the box; before the window
// exists, the fall-back answers.
#include "app/window_message_box.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/recording_message_box.h"

namespace {

using namespace platform;

constexpr char kTitle[] = "Velmora";
std::string QuitText() { return Sjis("ゲームを終了します"); }

// Remembers every present: whether a panel came, and where it stood.
class CRecordingPresenter : public IDialogPresenter {
 public:
  bool CanPresent() const override { return window; }
  void PictureSize(int* width, int* height) const override {
    *width = pictureWidth;
    *height = pictureHeight;
  }
  void PresentWithPanel(const CSurface* panel) override {
    calls.push_back(panel && panel->IsCreated() ? CRect::FromSize(panel->x, panel->y, panel->Width(),
                                                                   panel->Height())
                                                : CRect());
  }
  int PanelPresents() const {
    int n = 0;
    for (const CRect& r : calls) n += !r.IsEmpty();
    return n;
  }

  bool window = true;
  int pictureWidth = 800, pictureHeight = 600;
  std::vector<CRect> calls;  // empty: presented without a panel
};

class WindowMessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    fonts_ = CreateFontService({}, &error);
    ASSERT_TRUE(fonts_) << error;
  }
  // A headless platform whose queue the input script feeds.
  void Start(const std::string& input) {
    HeadlessOptions options;
    options.inputScript = input;
    std::string error;
    platform_ = CreateHeadlessPlatform(options, &error);
    ASSERT_TRUE(platform_) << error;
    box_ = std::make_unique<CWindowMessageBox>(
        platform_->Queue(), presenter_, fonts_.get(), &fallback_,
        [this](const std::string& utf8) { spoken_.push_back(utf8); });
  }
  int AskToQuit() { return box_->Show(QuitText().c_str(), kTitle, MB_OKCANCEL | MB_ICONQUESTION); }
  std::vector<Message> Drain() {
    std::vector<Message> out;
    Message m;
    while (platform_->Queue().Peek(&m)) out.push_back(m);
    return out;
  }

  std::unique_ptr<IFontService> fonts_;
  std::unique_ptr<IPlatform> platform_;
  CRecordingPresenter presenter_;
  CRecordingMessageBox fallback_;
  std::vector<std::string> spoken_;
  std::unique_ptr<CWindowMessageBox> box_;
};

TEST_F(WindowMessageBoxTest, ThePlayersInputAnswersTheCloseQuestion) {
  // Where the Cancel button stands on the picture.
  CDialogBox model(nullptr);
  model.Open(QuitText().c_str(), kTitle, MB_OKCANCEL | MB_ICONQUESTION);
  const CRect cancel = model.ButtonRect(1);
  const std::string clickCancel = "1 click " + std::to_string((cancel.left + cancel.right) / 2) + " " +
                                  std::to_string((cancel.top + cancel.bottom) / 2) + "\n";
  struct Case {
    const char* name;
    std::string input;
    int answer;
  };
  const Case cases[] = {
      {"return", "1 key return\n", IDOK},
      {"escape", "1 key escape\n", IDCANCEL},
      {"tab, return", "1 key tab\n2 key return\n", IDCANCEL},
      {"a key the box ignores, then return", "1 key f5\n2 key return\n", IDOK},
      {"click on cancel", clickCancel, IDCANCEL},
      {"click beside the box", "1 click 5 5\n2 key return\n", IDOK},
      {"pad right, a", "1 pad right\n2 pad a\n", IDCANCEL},
      {"the close box", "1 close\n", IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    presenter_.calls.clear();
    Start(c.input);
    EXPECT_EQ(AskToQuit(), c.answer);
    EXPECT_FALSE(box_->Showing());
    ASSERT_GE(presenter_.PanelPresents(), 1);
    EXPECT_EQ(presenter_.calls.front(), CRect::FromSize(model.Panel().x, model.Panel().y,
                                                        model.Panel().Width(), model.Panel().Height()));
    EXPECT_TRUE(presenter_.calls.back().IsEmpty()) << "the panel is taken away at the end";
    EXPECT_TRUE(fallback_.shown.empty());
    // The releases of what answered the box are the box's too.
    for (const Message& m : Drain())
      EXPECT_TRUE(m.message != WM_KEYUP && m.message != WM_LBUTTONUP && m.message != WM_PADBUTTON)
          << std::hex << m.message;
  }
}

TEST_F(WindowMessageBoxTest, TheGamesMessagesWaitForTheBoxInTheirOrder) {
  Start("1 key return\n");
  IMessageQueue& queue = platform_->Queue();
  // Ctrl went down before the box: its release is the game's.
  queue.Post(WM_TIMER);
  queue.Post(WM_KEYUP, VK_CONTROL, KeyUpLParam());
  queue.Post(WM_USER);
  queue.Post(WM_PAINT);
  queue.Post(WM_CLOSE, 1);  // a close the program asks for
  const size_t before = presenter_.calls.size();
  EXPECT_EQ(box_->Show(Sjis("bg\\a.bmp").c_str(), Sjis("読み込みエラー").c_str(),
                       MB_RETRYCANCEL | MB_ICONQUESTION),
            IDCANCEL)
      << "the program's close answers as the close box, and still comes after";
  EXPECT_GE(presenter_.calls.size() - before, 3u) << "opened, painted, taken away";
  const std::vector<Message> after = Drain();
  ASSERT_GE(after.size(), 4u);
  EXPECT_EQ(after[0].message, WM_TIMER);
  EXPECT_EQ(after[1].message, WM_KEYUP);
  EXPECT_EQ(after[1].wParam, VK_CONTROL);
  EXPECT_EQ(after[2].message, WM_USER);
  EXPECT_EQ(after[3].message, WM_CLOSE);
  EXPECT_EQ(after[3].wParam, 1u);
  for (const Message& m : after) EXPECT_NE(m.message, WM_PAINT) << "a paint is the box's";
}

TEST_F(WindowMessageBoxTest, QuitEndsTheBoxAndIsPostedAgain) {
  // Nothing can ever answer: the headless queue says so with WM_QUIT.
  Start("");
  platform_->Queue().PostQuit(3);
  EXPECT_EQ(AskToQuit(), IDCANCEL);
  Message m;
  ASSERT_TRUE(platform_->Queue().Peek(&m));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(WindowMessageBoxTest, SpeechSaysTheBoxAndEachFocusMove) {
  Start("1 key right\n2 key left\n3 key return\n");
  EXPECT_EQ(AskToQuit(), IDOK);
  const std::vector<std::string> expected = {"Velmora. ゲームを終了します. OK", "キャンセル", "OK"};
  EXPECT_EQ(spoken_, expected);
}

TEST_F(WindowMessageBoxTest, PanelIsCentredOnThePictureItIsShownOver) {
  Start("1 key return\n");
  presenter_.pictureWidth = 640;
  presenter_.pictureHeight = 480;
  AskToQuit();
  ASSERT_GE(presenter_.PanelPresents(), 1);
  const CRect r = presenter_.calls.front();
  EXPECT_EQ(r.left, (640 - r.Width()) / 2);
  EXPECT_EQ(r.top, (480 - r.Height()) / 2);
}

TEST_F(WindowMessageBoxTest, WithoutAWindowOrWhenAskedSoTheFallbackAnswers) {
  Start("1 key escape\n");
  // Before the window exists: the fall-back answers, nothing is presented
  // and the queue is left alone.
  presenter_.window = false;
  fallback_.answers.push_back(IDRETRY);
  EXPECT_EQ(box_->Show("a.bmp", "Error", MB_RETRYCANCEL), IDRETRY);
  ASSERT_EQ(fallback_.shown.size(), 1u);
  EXPECT_EQ(fallback_.shown[0].caption, "Error");
  EXPECT_EQ(fallback_.shown[0].style, MB_RETRYCANCEL);
  EXPECT_TRUE(presenter_.calls.empty());

  // Headless: the box is presented, and the input script's answer (here the
  // recording box's) is taken without reading the queue.
  presenter_.window = true;
  CWindowMessageBox scripted(platform_->Queue(), presenter_, fonts_.get(), &fallback_, {},
                             DialogAnswers::kFallback);
  fallback_.answers.push_back(IDCANCEL);
  EXPECT_EQ(scripted.Show(QuitText().c_str(), kTitle, MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(fallback_.shown.size(), 2u);
  ASSERT_EQ(presenter_.calls.size(), 2u);
  EXPECT_FALSE(presenter_.calls[0].IsEmpty());
  EXPECT_TRUE(presenter_.calls[1].IsEmpty());

  // Without any fall-back: the safe answer.
  CWindowMessageBox bare(platform_->Queue(), presenter_, nullptr, nullptr);
  presenter_.window = false;
  EXPECT_EQ(bare.Show("x", "y", MB_RETRYCANCEL), IDCANCEL);
  EXPECT_EQ(bare.Show("x", "y", MB_OKCANCEL), IDOK);
  // The scripted escape is still there for the next box.
  presenter_.window = true;
  EXPECT_EQ(AskToQuit(), IDCANCEL);
}

// An OK box from before the window (the start-up script turning the sound
// on, say) is shown in the window once it is there; a box that asks is not,
// its answer has been given.
TEST_F(WindowMessageBoxTest, AnOkBoxFromBeforeTheWindowIsShownOnceTheWindowIsThere) {
  Start("1 key return\n");
  presenter_.window = false;
  EXPECT_EQ(box_->Show("no sound", "DirectSound", MB_OK), IDOK);
  EXPECT_EQ(box_->Show("a.bmp", "Error", MB_RETRYCANCEL), IDCANCEL);
  EXPECT_TRUE(presenter_.calls.empty());
  box_->ShowDeferred();  // still no window: kept
  EXPECT_TRUE(presenter_.calls.empty());

  presenter_.window = true;
  box_->ShowDeferred();
  EXPECT_EQ(presenter_.PanelPresents(), 1);
  EXPECT_TRUE(presenter_.calls.back().IsEmpty());
  presenter_.calls.clear();
  box_->ShowDeferred();  // shown once only
  EXPECT_TRUE(presenter_.calls.empty());
}

TEST(MessageBoxLineTest, CaptionAndTextOnOneLine) {
  EXPECT_EQ(MessageBoxLine(Sjis("a.scx の \n/FOO ってなんすか？").c_str(), Sjis("謎のコマンド").c_str()),
            "[謎のコマンド] a.scx の  /FOO ってなんすか？");
  EXPECT_EQ(MessageBoxLine("a\r\nb", nullptr), "[] a b");
}

}  // namespace
