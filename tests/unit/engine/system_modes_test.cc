// The system modes: which object of the button range takes a click, what
// a click, a cancel and a page do in each mode and wait, the choice's
// answer and sound, keyboard focus over the active buttons, the skip and
// auto switches, and SYSTEMMODE leaving a menu in its three forms.
#include "engine/system_modes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/command.h"
#include "engine/game_system.h"
#include "engine/message_text.h"
#include "engine/script.h"
#include "engine/sound_commands.h"
#include "engine/system_store.h"
#include "graphics/scene_object.h"
#include "media/file_source.h"
#include "media/sound_manager.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/memory_files.h"

namespace {

using CMemoryFiles = CMemoryFilesOf<std::string>;

// Only the typing state matters to the handlers.
class CTypingText : public IMessageText {
 public:
  void SetObjects(CSceneObject*, CSceneObject*, CSceneObject*) override {}
  void Reset() override {}
  bool AddMessage(const char*, int32_t, const char*, const char*) override { return true; }
  const char* GetText(int32_t) override { return nullptr; }
  const char* GetVoice(int32_t) override { return nullptr; }
  const char* GetName(int32_t) override { return nullptr; }
  const char* GetLabel(int32_t) override { return nullptr; }
  int32_t GetReadFlag(int32_t) override { return 0; }
  bool ShowEntry(int32_t, bool, bool, bool) override { return true; }
  bool Update(bool force) override {
    if (force) typing = false;
    return typing;
  }
  void ShowWaitIcon(int32_t, int32_t, bool) override {}
  bool PlayVoice(int32_t) override { return false; }
  bool IsMaleLabel(const char*) override { return false; }
  int32_t Newest() const override { return 0; }
  int32_t Oldest() const override { return 0; }
  int32_t Current() const override { return 0; }
  bool VoicePlaying() const override { return false; }
  void SetVoicePlaying(bool) override {}
  bool TypingNow() const override { return typing; }
  uint32_t IdleTicks() const override { return 0; }
  void SetIdleTicks(uint32_t) override {}
  bool typing = false;
};

class CRecordingPlayer : public ISoundPlayer {
 public:
  explicit CRecordingPlayer(std::vector<std::string>* plays) : plays_(plays) {}
  bool Play(int index, const char* name, uint8_t, int32_t) override {
    plays_->push_back(std::to_string(index) + " " + name);
    return true;
  }
  void Pause(int, int) override {}
  void StopChannel(int) override {}
  void SetFadeRange(int, uint8_t, uint8_t) override {}
  void SetFadeStep(int, int8_t) override {}
  void SetVolume(int, int32_t) override {}
  void SetGain(int, int32_t) override {}
  void UpdateFades() override {}

 private:
  std::vector<std::string>* plays_;
};

// The shell's side of menus: what was asked, and the script part done.
class CRecordingSystemScripts : public ISystemScripts {
 public:
  explicit CRecordingSystemScripts(CGameSystem** game) : game_(game) {}
  bool EnterSystemScript(const char* path) override {
    entered.push_back(path);
    (*game_)->work.SetNumber("mode", 1);
    return (*game_)->script->CallScript(path);
  }
  void LeaveSystemScript() override {
    ++left;
    EXPECT_TRUE((*game_)->script->ReturnFromScript());
    (*game_)->work.SetNumber("mode", 0);
  }
  std::vector<std::string> entered;
  int left = 0;

 private:
  CGameSystem** game_;
};

std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class SystemModesTest : public ::testing::Test {
 protected:
  SystemModesTest() : scripts(&raw) {
    files.files["se\\se_902.wav"] = "RIFF";
    sound = std::make_unique<CSoundCommands>(work, nullptr, &files, [this]() -> std::unique_ptr<ISoundPlayer> {
      return std::make_unique<CRecordingPlayer>(&plays);
    });
    sound->SoundOn();
    services.files = &files;
    services.messageBox = &box;
    services.store = &store;
    services.messages = &messages;
    services.sound = sound.get();
    services.systemScripts = &scripts;
    game = std::make_unique<CGameSystem>(services);
    raw = game.get();
  }

  // A panel button of 40 x 20 at (x, y), in its normal state.
  CSceneObject& Button(int n, int x, int y) {
    CSceneObject& b = *game->ObjectAt(n);
    b.Reset(CSceneObject::kKindButton);
    const CRect r(0, 0, 40, 20);
    b.CreatePanel(0, &r, 0);
    b.CreatePanel(1, &r, 1);
    b.MoveTo(x, y);
    b.SetOpacity(255);
    b.SetState(CSceneObject::kStateNormal);
    return b;
  }
  // A left press at one point and the release at another, as the window
  // procedure feeds them to the hit map; the click handler's answer.
  bool Click(int x, int y, int upX, int upY) {
    game->hitMap.SetRegion(1, CRect(0, 0, 800, 600), 0);
    game->hitMap.OnDown(x, y);
    OnPress(*game);
    game->hitMap.OnUp(upX, upY);
    return DispatchEvent(*game);
  }
  bool Click(int x, int y) { return Click(x, y, x, y); }
  int32_t Work(const char* name) { return game->work.Get(name); }
  void Load(const std::string& name, const std::string& source) { files.files[name] = Crlf(source); }

  CMemoryFiles files;
  CRecordingMessageBox box;
  CSystemStore store;
  CTypingText messages;
  CWorkMemory work;
  std::vector<std::string> plays;
  std::unique_ptr<CSoundCommands> sound;
  CGameSystem* raw = nullptr;
  CRecordingSystemScripts scripts;
  GameServices services;
  std::unique_ptr<CGameSystem> game;
};

TEST_F(SystemModesTest, TheTopmostButtonUnderThePressTakesTheClick) {
  Button(20, 100, 100);
  Button(30, 110, 105);  // overlaps 20, and is above it
  Button(10, 300, 300);
  game->work.SetNumber("mode", 1);
  struct Case {
    int downX, downY, upX, upY;
    int32_t exec;
  } cases[] = {
      {115, 110, 115, 110, 30},  // where both are: the higher number
      {102, 102, 102, 102, 20},
      {305, 305, 305, 305, 10},
      {102, 102, 305, 305, 0},   // released off the pressed one
      {500, 500, 500, 500, 0},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Click(c.downX, c.downY, c.upX, c.upY));  // a menu always reads on
    EXPECT_EQ(Work("exec"), c.exec) << c.downX << "," << c.downY;
    EXPECT_EQ(Work("value"), c.exec ? 1 : 0);
    EXPECT_EQ(Work("x"), c.upX);
    EXPECT_EQ(game->hitMap.event, CHitMap::kEventNone);
  }
  // Objects outside the button range take nothing.
  game->buttonHigh = 25;
  Click(115, 110);
  EXPECT_EQ(Work("exec"), 20);
}

TEST_F(SystemModesTest, AClickInNormalPlayDependsOnTheWait) {
  struct Case {
    uint8_t lastCode;
    bool typing;
    bool goesOn;
    bool typingAfter;
  } cases[] = {
      {kResultNext, false, false, false},       // nothing waits
      {kResultClick, true, false, false},       // completes the text only
      {kResultClick, false, true, false},
      {kResultTimedClick, true, false, false},
      {kResultTimedClick, false, true, false},
      {kResultChoice, false, false, false},     // not on a choice
      {kResultAnimation, false, false, false},
  };
  for (const Case& c : cases) {
    game->lastCode = c.lastCode;
    messages.typing = c.typing;
    EXPECT_EQ(Click(400, 300), c.goesOn) << int{c.lastCode} << c.typing;
    EXPECT_EQ(messages.typing, c.typingAfter);
  }
}

TEST_F(SystemModesTest, AButtonWithABoundScriptOpensItWhateverWaits) {
  Load("scx\\menu.scx", "/KEYWAIT\n");
  std::strcpy(Button(40, 100, 100).label, "scx\\menu.scx");
  game->lastCode = kResultNext;
  EXPECT_TRUE(Click(110, 110));
  ASSERT_EQ(scripts.entered.size(), 1u);
  EXPECT_EQ(scripts.entered[0], "scx\\menu.scx");
  EXPECT_EQ(Work("exec"), 40);
  // Inside the menu the same click only reports.
  EXPECT_TRUE(Click(110, 110));
  EXPECT_EQ(scripts.entered.size(), 1u);
}

TEST_F(SystemModesTest, PickingAChoiceAnswersPlaysItsSoundAndClearsTheChoices) {
  for (int n = 5; n <= 8; ++n) Button(n, 120, 96 + 64 * (n - 5));
  Button(20, 500, 500);
  game->lastCode = kResultChoice;
  EXPECT_FALSE(Click(510, 510));  // another button is no answer
  EXPECT_TRUE(plays.empty());
  EXPECT_TRUE(Click(130, 96 + 64 * 2 + 5));
  EXPECT_EQ(Work("answer"), 2);
  EXPECT_EQ(Work("exec"), 7);
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0], "2 se\\se_902.wav");
  for (int n = 5; n <= 8; ++n) {
    const CSceneObject& choice = *game->ObjectAt(n);
    EXPECT_FALSE(choice.IsShown()) << n;
    EXPECT_EQ(choice.fadeMode, CSceneObject::kFadeNormal);
    EXPECT_EQ(choice.fadeStep, 0);
  }
}

TEST_F(SystemModesTest, ABarReportsItsPercentButNearItsStartReportsLikeAButton) {
  CSceneObject& bar = *game->ObjectAt(15);
  bar.CreateBar(CRect(100, 100, 300, 120), 10);  // a travel of 190
  bar.SetOpacity(255);
  game->work.SetNumber("mode", 1);
  struct Case {
    int32_t percent;
    int32_t value;
  } cases[] = {{50, 50}, {100, 100}, {0, 1}, {1, 1}};
  for (const Case& c : cases) {
    bar.SetBarValue(c.percent);
    const int32_t thumbX = bar.x + 190 * c.percent / 100 + 5;  // on the thumb
    EXPECT_TRUE(Click(thumbX, 110));
    EXPECT_EQ(Work("exec"), 15) << c.percent;
    EXPECT_EQ(Work("value"), c.value) << c.percent;
  }
}

TEST_F(SystemModesTest, CancelByModeAndWait) {
  Load(kShortHideScript, "/KEYWAIT\n");
  struct Case {
    int32_t mode;
    uint8_t lastCode;
    bool goesOn;
    int32_t exec;
    bool hides;
  } cases[] = {
      {0, kResultClick, true, kCmdCancel, true},
      {0, kResultTimedClick, true, kCmdCancel, true},
      {0, kResultChoice, true, kCmdCancel, true},
      {0, kResultNext, false, kCmdCancel, false},
      {0, kResultTimed, false, kCmdCancel, false},
      {1, kResultClick, true, kCmdCancel, false},
      {kModeNoPaging, kResultClick, true, 0, false},
      {7, kResultClick, true, kCmdCancel, false},
  };
  for (const Case& c : cases) {
    scripts.entered.clear();
    game->work.SetNumber("mode", c.mode);
    game->lastCode = c.lastCode;
    game->hitMap.OnCancel(12, 34);
    EXPECT_EQ(DispatchEvent(*game), c.goesOn) << c.mode << " " << int{c.lastCode};
    EXPECT_EQ(Work("exec"), c.exec);
    EXPECT_EQ(Work("x"), 12);
    EXPECT_EQ(scripts.entered.size(), c.hides ? 1u : 0u);
    // The menu script need not exist here: leave it the way the shell would.
    if (c.hides) static_cast<void>(game->script->ReturnFromScript());
  }
}

TEST_F(SystemModesTest, PagingAndUnknownEvents) {
  EXPECT_FALSE(OnPage(*game, -1));
  EXPECT_EQ(Work("exec"), kCmdUp);
  game->work.SetNumber("mode", 1);
  EXPECT_TRUE(OnPage(*game, 0));
  EXPECT_EQ(Work("exec"), kCmdDown);
  game->hitMap.event = 9;
  EXPECT_FALSE(DispatchEvent(*game));
  game->hitMap.event = CHitMap::kEventNone;
  EXPECT_FALSE(DispatchEvent(*game));
}

TEST_F(SystemModesTest, FocusCountsTheActiveButtonsFromTheTop) {
  Button(50, 300, 100);
  Button(49, 100, 100);
  Button(30, 100, 300);
  EXPECT_EQ(FocusedButton(*game), -1);
  for (int n : {50, 49, 30}) {
    ASSERT_TRUE(FocusButton(*game, n)) << n;
    EXPECT_EQ(FocusedButton(*game), n);
    EXPECT_EQ(Work("x"), game->ObjectAt(n)->x);
    EXPECT_EQ(game->hitMap.x, game->ObjectAt(n)->x);
  }
  // The focus is a position among the active ones: a button above that
  // goes away moves it onto the next.
  ASSERT_TRUE(FocusButton(*game, 49));
  game->ObjectAt(50)->SetState(CSceneObject::kStateDisabled);
  EXPECT_EQ(FocusedButton(*game), 30);
  game->ObjectAt(49)->SetState(CSceneObject::kStateDisabled);
  EXPECT_EQ(FocusedButton(*game), -1);
  // Disabled or missing buttons take no focus.
  EXPECT_FALSE(FocusButton(*game, 50));
  EXPECT_FALSE(FocusButton(*game, 12));
  EXPECT_FALSE(FocusButton(*game, 51));
  ClearFocus(*game);
  EXPECT_EQ(FocusedButton(*game), -1);

  int32_t x = -1, y = -1;
  ObjectPosition(*game, 30, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 300);
  for (int n : {0, -1, 51, 1000}) {
    ObjectPosition(*game, n, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
  }
}

TEST_F(SystemModesTest, SkipAndAutoOnlyInNormalPlayAndNotOnAChoice) {
  struct Case {
    int32_t mode;
    uint8_t lastCode;
    bool changes;
  } cases[] = {{0, kResultClick, true}, {0, kResultChoice, false}, {1, kResultClick, false}};
  for (const Case& c : cases) {
    store.SetSkipFlag(false);
    store.SetNumber("auto", 0);
    game->work.SetNumber("mode", c.mode);
    game->lastCode = c.lastCode;
    game->SetSkip(true);
    game->SetAuto(true);
    EXPECT_EQ(store.GetSkipFlag(), c.changes);
    EXPECT_EQ(game->AutoOn(), c.changes);
  }
  // Skip is asked for only in normal play; auto-read counts in any mode.
  store.SetSkipFlag(true);
  store.SetNumber("auto", 1);
  game->work.SetNumber("mode", 1);
  EXPECT_FALSE(game->SkipRequested());
  EXPECT_TRUE(game->AutoOn());
  game->work.SetNumber("mode", 0);
  EXPECT_TRUE(game->SkipRequested());
}

TEST_F(SystemModesTest, SystemModeReturnsToTheInterruptedWait) {
  struct Case {
    const char* menu;
    bool autoOn;
    const char* passed;  // the interrupted KEYWAIT was passed over
    const char* outer;   // one more level was left
    bool waitFirst = false;  // the KEYWAIT is the first command of its file
  } cases[] = {
      {"/SYSTEMMODE\n", false, "", ""},
      {"/SYSTEMMODE [2]\n", false, "1", ""},
      {"/SYSTEMMODE [1]\n", false, "", "1"},
      {"/SYSTEMMODE\n", true, "1", ""},  // auto-read goes on by itself
      {"/SYSTEMMODE\n", false, "", "", true},
      {"/SYSTEMMODE [2]\n", false, "1", "", true},
  };
  for (const Case& c : cases) {
    Load("main.scx", "/CALL \"story.scx\"\n/SET 'outer' \"1\"\n/KEYWAIT\n");
    Load("story.scx", std::string(c.waitFirst ? "" : "/SET 'a' \"1\"\n") + "/KEYWAIT\n/SET 'passed' \"1\"\n/KEYWAIT\n");
    Load(kShortHideScript, c.menu);
    game->work.Reset();
    store.SetNumber("auto", c.autoOn ? 1 : 0);
    ASSERT_TRUE(game->script->LoadMainScript("main.scx"));
    game->Run();
    ASSERT_EQ(game->lastCode, kResultTimedClick);
    game->hitMap.OnCancel(0, 0);
    ASSERT_TRUE(DispatchEvent(*game));
    EXPECT_EQ(Work("mode"), 1);
    game->Run();
    EXPECT_EQ(scripts.left, 1) << c.menu;
    scripts.left = 0;
    EXPECT_EQ(Work("mode"), 0);
    EXPECT_EQ(game->lastCode, kResultTimedClick) << c.menu;
    EXPECT_EQ(game->work.Get("passed") == 1 ? "1" : "", std::string(c.passed)) << c.menu << c.waitFirst;
    EXPECT_EQ(game->work.Get("outer") == 1 ? "1" : "", std::string(c.outer)) << c.menu;
  }
}

TEST_F(SystemModesTest, SystemModeDuringAChoiceKeepsTheChoice) {
  Load("main.scx", "/KEYWAIT\n/SET 'passed' \"1\"\n");
  Load("scx\\menu.scx", "/SYSTEMMODE [2]\n");
  ASSERT_TRUE(game->script->LoadMainScript("main.scx"));
  game->Run();
  ASSERT_TRUE(OpenSystemScript(*game, "scx\\menu.scx"));
  // The menu's command runs with the choice's wait still standing.
  game->lastCode = kResultChoice;
  EXPECT_EQ(game->Execute(), kResultChoice);
  EXPECT_EQ(Work("mode"), 0);
  EXPECT_NE(Work("passed"), 1);
}

TEST(SystemModesWithoutShell, TheEngineOpensAndClosesMenusItself) {
  CMemoryFiles files;
  files.files["scx\\menu.scx"] = Crlf("/KEYWAIT\n");
  files.files["main.scx"] = Crlf("/KEYWAIT\n");
  CSystemStore store;
  store.SetSkipFlag(true);
  GameServices services;
  services.files = &files;
  services.store = &store;
  CGameSystem game(services);
  ASSERT_TRUE(game.script->LoadMainScript("main.scx"));
  ASSERT_TRUE(OpenSystemScript(game, "scx\\menu.scx"));
  EXPECT_EQ(game.Mode(), 1);
  EXPECT_FALSE(store.GetSkipFlag());
  EXPECT_EQ(game.script->FrameIndex(), 1);
  CloseSystemScript(game);
  EXPECT_EQ(game.Mode(), 0);
  EXPECT_EQ(game.script->FrameIndex(), 0);
}

// A menu opened over a choice while auto-read is on: leaving it must bring
// the choice back, not pass over it with no answer. A menu that cannot be
// opened leaves the story out of menu mode.
TEST(SystemModesWithoutShell, AChoiceComesBackAfterAMenuAndAMissingMenuChangesNothing) {
  CMemoryFiles files;
  files.files["scx\\menu.scx"] = Crlf("/SYSTEMMODE\n");
  files.files["main.scx"] = Crlf("/SET 'a' \"1\"\n/KEYWAIT\n/SET 'passed' \"1\"\n/KEYWAIT\n");
  CRecordingMessageBox box;
  CSystemStore store;
  store.SetNumber("auto", 1);
  GameServices services;
  services.files = &files;
  services.store = &store;
  services.messageBox = &box;
  CGameSystem game(services);
  ASSERT_TRUE(game.script->LoadMainScript("main.scx"));
  game.Run();
  game.lastCode = kResultChoice;  // the wait stands for the choice
  ASSERT_TRUE(OpenSystemScript(game, "scx\\menu.scx"));
  game.lastCode = kResultNext;  // as the menu's own commands leave it
  game.Execute();
  EXPECT_EQ(game.Mode(), 0);
  game.Run();
  EXPECT_NE(game.work.Get("passed"), 1);

  EXPECT_FALSE(OpenSystemScript(game, "scx\\missing.scx"));
  EXPECT_EQ(game.Mode(), 0);
  EXPECT_EQ(game.script->FrameIndex(), 0);
}

}  // namespace
