// The game system: result codes and the wait state they leave, the timer
// tick's rules for ending a wait, the engine block of a save, object
// resolution through the default object, the sound commands going first,
// the waits' counters and finishing a passed message.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/command_table.h"
#include "engine/game_system.h"
#include "engine/message_text.h"
#include "engine/script.h"
#include "engine/sound_commands.h"
#include "engine/system_store.h"
#include "media/file_source.h"
#include "platform/byte_io.h"
#include "platform/platform.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/memory_files.h"

namespace {

using CMemoryFiles = CMemoryFilesOf<std::string>;

// Time stands still unless a test adds to now or something calls Sleep, so elapsed times are exact
// numbers. It starts at 1000, not 0, so a start time that was really recorded can be told from a
// field left at zero.
class CFakeClock : public platform::IClock {
 public:
  uint32_t TickCount() override { return now; }
  void Sleep(uint32_t ms) override { now += ms; }
  void AttachThread() override {}
  void DetachThread() override {}
  uint32_t now = 1000;
};

// Post keeps the message and reports success, while Peek and Get report that nothing is there. A
// posted message is therefore not delivered and stays in the list until the test looks at it or
// clears it.
class CRecordingQueue : public platform::IMessageQueue {
 public:
  bool Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    posted.push_back({message, wParam, lParam});
    return true;
  }
  void PostQuit(int) override {}
  bool Peek(platform::Message*) override { return false; }
  bool Get(platform::Message*, uint32_t) override { return false; }
  std::vector<platform::Message> posted;
};

// Keeps the tick messages in the order they were set, since Run is checked for switching the tick
// off before it switches it on again.
class CRecordingGate : public ITickGate {
 public:
  void SetTickMessage(uint32_t message) override { messages.push_back(message); }
  std::vector<uint32_t> messages;
};

// A message controller that only records what the engine asks of it.
class CFakeMessages : public IMessageText {
 public:
  void SetObjects(CSceneObject*, CSceneObject*, CSceneObject*) override {}
  void Reset() override {}
  bool AddMessage(const char*, int32_t, const char*, const char*) override { return true; }
  const char* GetText(int32_t) override { return "text"; }
  // An empty voice stands for a message without one and is given as null, which is the case the
  // auto mode tells apart when it picks its delay.
  const char* GetVoice(int32_t) override { return voice.empty() ? nullptr : voice.c_str(); }
  const char* GetName(int32_t) override { return nullptr; }
  const char* GetLabel(int32_t) override { return nullptr; }
  int32_t GetReadFlag(int32_t) override { return readFlag; }
  bool ShowEntry(int32_t, bool, bool, bool) override { return true; }
  // The result says whether text is still moving. A normal update is busy for as long as the test
  // leaves typing set; a forced one reports that it is done. The two kinds are counted apart, so a
  // test can tell a plain tick from finishing a passed message.
  bool Update(bool force) override {
    (force ? forcedUpdates : updates)++;
    return typing && !force;
  }
  void ShowWaitIcon(int32_t, int32_t, bool show) override { iconShown = show; }
  bool PlayVoice(int32_t) override { return false; }
  bool IsMaleLabel(const char*) override { return false; }
  int32_t Newest() const override { return 0; }
  int32_t Oldest() const override { return 0; }
  int32_t Current() const override { return 0; }
  bool VoicePlaying() const override { return false; }
  void SetVoicePlaying(bool) override {}
  bool TypingNow() const override { return typing; }
  uint32_t IdleTicks() const override { return idle; }
  void SetIdleTicks(uint32_t ticks) override { idle = ticks; }

  std::string voice;
  int32_t readFlag = 0;
  bool typing = false;
  uint32_t idle = 0;
  int updates = 0, forcedUpdates = 0;
  // Starts as shown, so that a test which expects false proves that the engine hid it.
  bool iconShown = true;
};

// Turns each call into one line of text, so a whole sequence of calls, with its order and
// arguments, is compared as one list. The list belongs to the test and has to outlive the player,
// which holds just a pointer to it.
class CRecordingPlayer : public ISoundPlayer {
 public:
  explicit CRecordingPlayer(std::vector<std::string>* calls) : calls_(calls) {}
  bool Play(int index, const char* name, uint8_t loop, int32_t volume) override {
    Add("Play " + std::to_string(index) + " " + name + " " + std::to_string(loop) + " " + std::to_string(volume));
    return true;
  }
  void Pause(int index, int flag) override { Add("Pause " + std::to_string(index) + " " + std::to_string(flag)); }
  void StopChannel(int index) override { Add("Stop " + std::to_string(index)); }
  void SetFadeRange(int index, uint8_t min, uint8_t max) override {
    Add("FadeRange " + std::to_string(index) + " " + std::to_string(min) + " " + std::to_string(max));
  }
  void SetFadeStep(int index, int8_t step) override {
    Add("FadeStep " + std::to_string(index) + " " + std::to_string(step));
  }
  void SetVolume(int index, int32_t volume) override {
    Add("Volume " + std::to_string(index) + " " + std::to_string(volume));
  }
  // These two leave no line in the list, so the expected sequences do not depend on them.
  void SetGain(int, int32_t) override {}
  void UpdateFades() override {}

 private:
  void Add(const std::string& s) { calls_->push_back(s); }
  std::vector<std::string>* calls_;
};

// Puts a carriage return before every line feed, so "a\nb" becomes "a\r\nb". The input must have
// bare line feeds: one that already had "\r\n" would end up with two carriage returns.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Gives each test a game of its own over the fakes. The services hold plain pointers to the
// members declared before the game; as members are destroyed in reverse order, the game goes first
// and the fakes are still there while it does.
class GameSystemTest : public ::testing::Test {
 protected:
  GameSystemTest() {
    services.files = &files;
    services.messageBox = &box;
    services.queue = &queue;
    services.clock = &clock;
    services.store = &store;
    services.messages = &messages;
    services.tickGate = &gate;
    game = std::make_unique<CGameSystem>(services);
  }

  // Loads the script as the main one.
  void Load(const std::string& source) {
    // The same name is used each time, so a later Load in a test replaces the script text. The
    // ASSERT below leaves this helper only, not the test that called it.
    files.files["main.scx"] = Crlf(source);
    ASSERT_TRUE(game->script->LoadMainScript("main.scx"));
  }
  // Executes the next n commands; the last result code.
  int Step(int n = 1) {
    int code = 0;
    // Runs commands without applying their result codes, so a wait does not hold up the next step.
    // A test that needs the wait state passes the code to ApplyResult itself.
    for (int i = 0; i < n; ++i) code = game->Execute();
    return code;
  }

  CMemoryFiles files;
  CRecordingMessageBox box;
  CRecordingQueue queue;
  CFakeClock clock;
  CSystemStore store;
  CFakeMessages messages;
  CRecordingGate gate;
  GameServices services;
  std::unique_ptr<CGameSystem> game;
};

TEST_F(GameSystemTest, ConstructionLeavesTheEngineReady) {
  // Object numbers start at 1, so 0 and 51 both lie outside, while the array behind them starts at
  // 0: object n sits at index n - 1.
  EXPECT_EQ(game->ObjectAt(0), nullptr);
  EXPECT_EQ(game->ObjectAt(51), nullptr);
  EXPECT_EQ(game->ObjectAt(-1), nullptr);
  for (int n = 1; n <= 50; ++n) {
    ASSERT_NE(game->ObjectAt(n), nullptr);
    EXPECT_EQ(game->ObjectAt(n)->id, n);
    EXPECT_EQ(&game->Objects()[n - 1], game->ObjectAt(n));
  }
  EXPECT_EQ(game->backSurface->Width(), 800);
  EXPECT_EQ(game->backSurface->Height(), 600);
  EXPECT_EQ(game->backSurface->opacity, 255);
  EXPECT_FALSE(game->backSurface->UseAlpha());
  EXPECT_EQ(game->lastCode, 1);
  EXPECT_EQ(game->defaultObject, -1);
  EXPECT_EQ(game->buttonHigh, 50);
  EXPECT_EQ(game->buttonLow, 1);
  EXPECT_EQ(game->focusIndex, -1);
  EXPECT_FALSE(game->autopilot);
  // Index 2 is the last saved screen. It exists from the start, but is empty until something is
  // saved there.
  EXPECT_EQ(game->SavedScreen(3), nullptr);
  ASSERT_NE(game->SavedScreen(2), nullptr);
  EXPECT_TRUE(game->SavedScreen(2)->empty());
}

TEST_F(GameSystemTest, EachResultCodeSetsItsWaitState) {
  // Neither 0 nor 0xFFFFFFFF, the two values ApplyResult writes itself, so a code that keeps the
  // counter can be told from one that sets it.
  constexpr uint32_t kSet = 1234;  // what the command itself set
  struct Case {
    int code;
    bool stops;
    uint32_t waitCounter;
    bool clickEndsWait;
  } cases[] = {
      {0, false, kSet, true},  // unchanged
      {1, false, 0, false},
      {2, true, 0xFFFFFFFF, true},
      {3, true, kSet, true},
      {4, true, 0, false},
      {5, true, 0xFFFFFFFF, false},
      {6, true, kSet, false},
      {7, true, 0, false},
      {8, true, 0, false},
      {9, false, kSet, true},  // unknown: like 0
  };
  for (const Case& c : cases) {
    // ApplyResult changes both fields, so they are set again for each row. Code 3 then still has
    // 1234, the limit its command chose, while code 2 has replaced it with 0xFFFFFFFF, which means
    // no limit.
    game->waitCounter = kSet;
    game->clickEndsWait = true;
    EXPECT_EQ(game->ApplyResult(c.code), c.stops) << c.code;
    EXPECT_EQ(game->waitCounter, c.waitCounter) << c.code;
    EXPECT_EQ(game->clickEndsWait, c.clickEndsWait) << c.code;
    EXPECT_EQ(game->lastCode, c.code) << c.code;
  }
}

TEST_F(GameSystemTest, TickEndsWaitsByTheirRules) {
  struct Case {
    const char* what;
    uint8_t lastCode;
    uint32_t waitCounter;
    bool clickEndsWait;
    bool skip;
    int mode;
    bool busy;
    // Whether Tick returns true, which tells the caller to run the script on. The busy column is
    // played by the message text still typing.
    bool resumes;
    uint32_t waitAfter;
  } cases[] = {
      {"click wait, idle", 2, 0xFFFFFFFF, true, false, 0, false, false, 0},
      {"click wait, skip", 2, 0xFFFFFFFF, true, true, 0, false, true, 0},
      {"click wait, skip, typing", 2, 0xFFFFFFFF, true, true, 0, true, false, 0xFFFFFFFF},
      {"click wait, skip flag in a system script", 2, 0xFFFFFFFF, true, true, 1, false, false, 0},
      {"animation wait, idle", 5, 0xFFFFFFFF, false, false, 0, false, true, 0},
      {"animation wait, busy", 5, 0xFFFFFFFF, false, false, 0, true, false, 0xFFFFFFFF},
      {"timed, running", 6, 100, false, false, 0, false, false, 60},
      {"timed, last tick", 6, 40, false, false, 0, false, true, 0},
      {"timed, overshoot", 6, 30, false, false, 0, false, true, 0},
      {"timed, skip", 6, 5000, false, true, 0, false, true, 0},
      {"timed, busy does not hold it", 6, 40, false, false, 0, true, true, 0},
      {"timed click, over", 3, 0, true, false, 0, false, false, 0},
      {"timed click, over, skip", 3, 0, true, true, 0, false, true, 0},
      {"ended timed wait stays", 6, 0, false, false, 0, false, false, 0},
      {"closing", 8, 0, false, true, 0, false, false, 0},
  };
  // The game is new for each row, but the store and the messages are shared, so the skip flag and
  // typing have to be set every time.
  for (const Case& c : cases) {
    game = std::make_unique<CGameSystem>(services);
    store.SetSkipFlag(c.skip);
    game->work.SetNumber("mode", c.mode);
    messages.typing = c.busy;
    game->lastCode = c.lastCode;
    game->waitCounter = c.waitCounter;
    game->clickEndsWait = c.clickEndsWait;
    // With ticks of 40, a timed wait of 100 goes down to 60 and goes on, 40 reaches 0 and resumes,
    // and 30 stops at 0 instead of wrapping round to a huge count. An idle click wait also drops
    // to 0, but still needs its click.
    EXPECT_EQ(game->Tick(40), c.resumes) << c.what;
    EXPECT_EQ(game->waitCounter, c.waitAfter) << c.what;
  }
}

TEST_F(GameSystemTest, TickDuringAChoiceOnlyArmsTheClickOnceNothingMoves) {
  // A choice starts with the counter at 0 and the click disarmed, so a click made while something
  // still moves cannot pick an answer.
  game->ApplyResult(kResultChoice);
  messages.typing = true;
  EXPECT_FALSE(game->Tick(40));
  EXPECT_FALSE(game->clickEndsWait);
  messages.typing = false;
  // The skip flag is set for the very tick that finds everything still: it would end an ordinary
  // click wait, but a choice has to be made by the player.
  store.SetSkipFlag(true);
  EXPECT_FALSE(game->Tick(40));
  EXPECT_TRUE(game->clickEndsWait);
  EXPECT_EQ(game->waitCounter, 0u);
}

TEST_F(GameSystemTest, TickUpdatesEveryObjectAndTheMessageTextEachTime) {
  CSceneObject* bg = game->ObjectAt(1);
  ASSERT_TRUE(bg->Layer(0).Create(4, 4));
  bg->Layer(0).SetVisible(true);
  bg->SetOpacity(0);
  // Steps of 32 from 0 reach 224 after seven ticks. The eighth would give 256 and is held at 255.
  bg->StartFade(32, 255, 0);
  game->ApplyResult(kResultAnimation);
  int ticks = 0;
  while (!game->Tick(40) && ticks < 100) ++ticks;
  // Eight steps to 255, then one idle tick ends the wait.
  EXPECT_EQ(ticks, 8);
  EXPECT_EQ(bg->GetOpacity(), 255);
  // One more than the counted ticks, because the tick that ends the loop returns true and is not
  // counted. The bound of 100 in the loop makes a wait without an end fail instead of hang.
  EXPECT_EQ(messages.updates, 9);
}

TEST_F(GameSystemTest, AutoModeEndsAnUntimedClickWaitAfterTheIdleTicks) {
  // A higher timeout setting means a shorter delay: 100 needs 25 idle ticks and 60 needs 65. A
  // message with a voice needs 5 at the setting that otherwise takes 25.
  struct Case {
    const char* voice;
    int timeout;
    uint32_t needed;
  } cases[] = {{"", 100, 25}, {"00001", 100, 5}, {"", 60, 65}};
  for (const Case& c : cases) {
    store.SetNumber("auto", 1);
    store.SetNumber("timeout", c.timeout);
    messages.voice = c.voice;
    game->ApplyResult(kResultClick);
    // One tick short of the limit and then exactly at it, which pins the comparison to "at least".
    messages.idle = c.needed - 1;
    EXPECT_FALSE(game->Tick(40)) << c.needed;
    messages.idle = c.needed;
    EXPECT_TRUE(game->Tick(40)) << c.needed;
    // It does not touch the counter, so the wait keeps its "no limit".
    EXPECT_EQ(game->waitCounter, 0xFFFFFFFFu);
  }
}

TEST_F(GameSystemTest, AutopilotResumesByTheTimeSinceItWasSwitchedOn) {
  Load("/AUTOPILOT\n/AUTOWAIT [5000]\n/MESWAIT\n");
  EXPECT_EQ(Step(), kResultNext);
  EXPECT_TRUE(game->autopilot);
  EXPECT_EQ(game->autopilotStart, 1000u);
  // The clock now reads 7000, which is 6000 after the start recorded at 1000. The limit of 5000 is
  // measured from that start and not from the moment the wait begins, so the wait is over before
  // its first tick.
  clock.now += 6000;
  ASSERT_EQ(Step(), kResultTimed);
  game->ApplyResult(kResultTimed);
  EXPECT_TRUE(game->Tick(40));  // 5000 < 6000: over at once
  // A wait without a time limit never ends by the clock.
  game->ApplyResult(Step());
  clock.now += 100000;
  EXPECT_FALSE(game->Tick(40));
  // Nor does the program's closing.
  game->ApplyResult(kResultClose);
  EXPECT_FALSE(game->Tick(40));
}

TEST_F(GameSystemTest, WaitCommandsSetTheirCounters) {
  // Under the skip flag a wait of 1000 shrinks to 200, and one of 4 would shrink to nothing. The
  // counter is kept at 1 or more because Tick takes 0 for a wait that has already ended and would
  // not resume it. A message wait of 300 shrinks to 40, a single tick.
  struct Case {
    const char* command;
    bool skip;
    int mode;
    int code;
    uint32_t waitCounter;
  } cases[] = {
      {"/WAIT", false, 0, 6, 40},
      {"/WAIT [1000]", false, 0, 6, 1000},
      {"/WAIT [1000]", true, 0, 6, 200},
      {"/WAIT", true, 0, 6, 40},
      {"/WAIT [0]", false, 0, 6, 1},  // still ends at the next tick
      {"/WAIT [4]", true, 0, 6, 1},
      {"/KEYWAIT", false, 0, 3, 0xFFFFFFFF},
      {"/KEYWAIT [300]", false, 0, 3, 300},
      {"/MESWAIT", false, 0, 2, 0xFFFFFFFF},
      {"/MESWAIT [300]", false, 0, 3, 300},
      {"/MESWAIT [300]", true, 0, 3, 40},
      {"/MESWAIT", false, 1, 3, 0xFFFFFFFF},
      {"/MESWAIT", true, 1, 3, 0xFFFFFFFF},  // the skip flag does not count in a system script
      {"/AUTOWAIT [300]", false, 0, 2, 0xFFFFFFFF},  // without the autopilot: MESWAIT
  };
  for (const Case& c : cases) {
    game = std::make_unique<CGameSystem>(services);
    store.SetSkipFlag(c.skip);
    game->work.SetNumber("mode", c.mode);
    // Starts from an empty hit map, so the hits found below come from the wait command itself.
    game->hitMap.Reset();
    Load(c.command);
    const int code = Step();
    // The counter is read after this call because the code has its say too: for code 2 it writes
    // "no limit", while for 3 and 6 the command's own number stays.
    game->ApplyResult(code);
    EXPECT_EQ(code, c.code) << c.command << " skip " << c.skip << " mode " << c.mode;
    EXPECT_EQ(game->waitCounter, c.waitCounter) << c.command << " skip " << c.skip << " mode " << c.mode;
    if (c.code == 2 || c.code == 3) {
      // A click anywhere counts.
      EXPECT_EQ(game->hitMap.HitTest(0, 0), 1) << c.command;
      EXPECT_EQ(game->hitMap.HitTest(799, 599), 1) << c.command;
    }
  }
}

TEST_F(GameSystemTest, TheDefaultObjectStandsInForAMissingTarget) {
  Load("/CREATE <CHR_1> {0,0,10,10}\n"
       "/ALPHA [77]\n"          // no target, no default: nothing
       "/DEFAULT <CHR_1>\n"
       "/ALPHA [99]\n"          // the default object
       "/CREATE <BG> {0,0,10,10}\n"
       "/ALPHA <BG> [55]\n"     // a target given wins
       "/DEFAULT\n"
       "/ALPHA [11]\n");
  // The script is run two commands at a time, so that the opacity can be looked at between them.
  // <CHR_1> is object 2 and <BG> is object 1.
  Step(2);
  EXPECT_NE(game->ObjectAt(2)->GetOpacity(), 77);
  Step(2);
  EXPECT_EQ(game->defaultObject, 2);
  EXPECT_EQ(game->ObjectAt(2)->GetOpacity(), 99);
  Step(2);
  EXPECT_EQ(game->ObjectAt(1)->GetOpacity(), 55);
  EXPECT_EQ(game->ObjectAt(2)->GetOpacity(), 99);
  Step(2);
  // A bare DEFAULT takes the default object away again, so the last ALPHA finds no target and
  // object 2 keeps its 99.
  EXPECT_EQ(game->defaultObject, -1);
  EXPECT_EQ(game->ObjectAt(2)->GetOpacity(), 99);
}

TEST_F(GameSystemTest, SoundCommandsGoToTheSoundLayerWithTheChannelAsWritten) {
  std::vector<std::string> calls;
  // The sound layer works on the game's own work memory, so it can be made only once the game
  // exists and is handed over through SetServices afterwards.
  CSoundCommands sound(game->work, nullptr, &files,
                       [&calls] { return std::make_unique<CRecordingPlayer>(&calls); });
  sound.SoundOn();
  services.sound = &sound;
  game->SetServices(services);
  Load("/DEFAULT <CHR_1>\n"
       "/FILEPLAY <SE> \"se\\x.wav\"\n"
       "/SOUNDPAUSE <BGM> [1]\n"
       "/SOUNDPAUSE <BGM> [0]\n"
       "/FILEPLAY \"se\\y.wav\"\n");  // no channel (the output ignores it), not CHR_1
  // Drops whatever switching the sound on has logged. Five commands then leave four lines, since
  // DEFAULT makes no sound call.
  calls.clear();
  EXPECT_EQ(Step(5), kResultNext);
  // The missing channel arrives as -1 although CHR_1 is the default object, whose number 2 would
  // also be a valid channel and would put the sound on <SE>.
  std::vector<std::string> expected = {"Play 2 se\\x.wav 1 100", "Pause 1 1", "Pause 1 0",
                                       "Play -1 se\\y.wav 1 100"};
  EXPECT_EQ(calls, expected);
}

TEST_F(GameSystemTest, RunFinishesThePassedMessageAndHoldsTheTickMeanwhile) {
  std::vector<std::string> calls;
  CSoundCommands sound(game->work, nullptr, &files,
                       [&calls] { return std::make_unique<CRecordingPlayer>(&calls); });
  sound.SoundOn();
  services.sound = &sound;
  game->SetServices(services);
  Load("/MESWAIT\n/MESWAIT\n/MESWAIT\n");
  EXPECT_EQ(game->Run(), kResultClick);
  // The tick is switched off with 0 while commands run and set back to WM_TIMER before Run
  // returns, so a tick cannot come in halfway through a command.
  EXPECT_EQ(gate.messages, (std::vector<uint32_t>{0, platform::WM_TIMER}));
  EXPECT_EQ(messages.forcedUpdates, 0);  // nothing was waiting before

  // Sets up a message with a voice, waiting for its click. The next Run counts as that click: it
  // has to mark the message read, complete its text, hide the icon and let the voice go before the
  // second MESWAIT runs.
  std::strcpy(game->voiceFile, "00001");
  messages.readFlag = 1005;
  calls.clear();
  EXPECT_EQ(game->Run(), kResultClick);
  EXPECT_TRUE(store.GetFlag(1005));
  EXPECT_EQ(messages.forcedUpdates, 1);
  EXPECT_FALSE(messages.iconShown);
  EXPECT_EQ(game->voiceFile[0], '\0');
  // The voice fades out from volume 1: it ends at the next tick.
  std::vector<std::string> expected = {"FadeRange 0 0 100", "Volume 0 1", "FadeStep 0 -1"};
  EXPECT_EQ(calls, expected);

  // A message without a number has no read flag; nothing below is touched.
  messages.readFlag = 999;
  game->work.SetNumber("mode", 1);
  EXPECT_EQ(game->Run(), kResultTimedClick);  // MESWAIT in a system script
  EXPECT_FALSE(store.GetFlag(999));
  EXPECT_EQ(messages.forcedUpdates, 1);  // not finished in a system script
}

TEST_F(GameSystemTest, RunStopsAtTheEndOfTheScriptInsteadOfSpinning) {
  Load("/SET 'a' \"1\"\n");
  EXPECT_EQ(game->Run(), kResultEnd);
  EXPECT_EQ(game->Run(), kResultEnd);
  EXPECT_EQ(game->work.Get("a"), 1);
  // With no time left to count and the click disarmed, nothing can resume a script that has run
  // out, so later ticks stay quiet.
  EXPECT_EQ(game->waitCounter, 0u);
  EXPECT_FALSE(game->clickEndsWait);
  EXPECT_FALSE(game->Tick(40));
}

TEST_F(GameSystemTest, EndOfTheMainScriptAsksToCloseAndExitClosesWithoutAsking) {
  Load("/END\n");
  EXPECT_EQ(game->Run(), kResultClose);
  ASSERT_EQ(queue.posted.size(), 1u);
  EXPECT_EQ(queue.posted[0].message, platform::WM_CLOSE);
  // The close message carries the difference in wParam: 0 asks the player first, 1 closes without
  // asking.
  EXPECT_EQ(queue.posted[0].wParam, 0u);

  queue.posted.clear();
  Load("/EXIT\n/SET 'a' \"1\"\n");
  EXPECT_EQ(game->Run(), kResultTimed);
  ASSERT_EQ(queue.posted.size(), 1u);
  EXPECT_EQ(queue.posted[0].wParam, 1u);
  // It waits for the close, not for a time.
  EXPECT_FALSE(game->Tick(40));
  // Run stopped at EXIT, so the SET after it was not carried out.
  EXPECT_EQ(game->work.Get("a"), 0);
}

TEST_F(GameSystemTest, ACallBeyondEightPendingLabelCallsGoesOnAfterIt) {
  std::string source = "/SET 'depth' \"0\"\n";
  // Each call jumps over its own SET and KEYWAIT to its label, adds 1 to depth and falls into the
  // next call without returning. After L0 to L7 depth is 8. The ninth call is refused, so its SET
  // runs, miss becomes 8 and the KEYWAIT stops the run. Had it been taken, depth would be 9.
  for (int i = 0; i < 9; ++i) source += "/CALL @L" + std::to_string(i) + "\n/SET 'miss' \"" + std::to_string(i) + "\"\n/KEYWAIT\n#L" + std::to_string(i) + "\n/ADD 'depth' [1]\n";
  source += "/KEYWAIT\n";
  Load(source);
  // Eight calls are taken; the ninth is refused and the script goes on
  // after it, in the eighth label.
  EXPECT_EQ(game->Run(), kResultTimedClick);
  EXPECT_EQ(game->work.Get("depth"), 8);
  EXPECT_EQ(game->work.Get("miss"), 8);
  EXPECT_EQ(game->script->CurrentFrame().callDepth, 8);
}

TEST_F(GameSystemTest, AFatalScriptErrorEndsEveryLaterRun) {
  Load("/SET 'a' \"1\"\n/NOSUCH\n/SET 'b' \"1\"\n");
  EXPECT_EQ(game->Run(), kResultClose);
  EXPECT_TRUE(game->FatalError());
  EXPECT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(game->Run(), kResultClose);
  // The command before the unknown one has taken effect and the one after it has not, even after a
  // second Run: the error is remembered and the rest of the script is not reached.
  EXPECT_EQ(game->work.Get("a"), 1);
  EXPECT_EQ(game->work.Get("b"), 0);
}

TEST_F(GameSystemTest, TheEngineBlockIs144BytesAtItsOffsets) {
  std::strcpy(game->voiceFile, "voice\\00012.ogg");
  game->waitCounter = 0x11223344;
  game->clickEndsWait = true;
  game->lastCode = 3;
  game->defaultObject = 9;
  game->buttonHigh = 40;
  game->buttonLow = 5;
  std::strcpy(game->dateText, "2024/01/02 03:04");
  std::strcpy(game->commentText, "comment");
  CByteWriter out;
  game->SaveEngineBlock(out);
  const std::vector<uint8_t>& b = out.bytes();
  ASSERT_EQ(b.size(), 144u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data())), "voice\\00012.ogg");
  // Numbers are stored low byte first, so 0x11223344 begins with 0x44 at offset 64 and ends with
  // 0x11 at 67. The voice name has the 64 bytes before it.
  EXPECT_EQ(b[64], 0x44);
  EXPECT_EQ(b[67], 0x11);
  EXPECT_EQ(b[68], 1);
  EXPECT_EQ(b[69], 3);
  EXPECT_EQ(b[70], 0);
  EXPECT_EQ(b[71], 9);
  // The cast makes the shift of the top byte unsigned; as a plain int, 0xFF shifted by 24 would
  // run into the sign bit.
  EXPECT_EQ(b[72] | b[73] << 8 | b[74] << 16 | static_cast<uint32_t>(b[75]) << 24, 0xFF000000u);
  EXPECT_EQ(b[76], 40);
  EXPECT_EQ(b[77], 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 78)), "2024/01/02 03:04");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 110)), "comment");

  CGameSystem other(services);
  CByteReader in(b.data(), b.size());
  ASSERT_TRUE(other.LoadEngineBlock(in));
  EXPECT_STREQ(other.voiceFile, "voice\\00012.ogg");
  EXPECT_EQ(other.waitCounter, 0x11223344u);
  EXPECT_TRUE(other.clickEndsWait);
  EXPECT_EQ(other.lastCode, 3);
  EXPECT_EQ(other.defaultObject, 9);
  EXPECT_EQ(other.buttonHigh, 40);
  EXPECT_EQ(other.buttonLow, 5);
  EXPECT_STREQ(other.dateText, "2024/01/02 03:04");
  EXPECT_STREQ(other.commentText, "comment");

  // A short block changes nothing.
  CGameSystem third(services);
  // One byte less than the block needs. The name and the counter lie complete within those 143
  // bytes, so their unchanged values show that the length is settled before any field is written.
  CByteReader shortIn(b.data(), 143);
  EXPECT_FALSE(third.LoadEngineBlock(shortIn));
  EXPECT_EQ(third.waitCounter, 0u);
  EXPECT_EQ(third.voiceFile[0], '\0');
}

TEST_F(GameSystemTest, EveryOpcodeHasAHandlerAndTheQuietOnesGoOn) {
  // Opcodes run from 0 to 153, which makes -1 and 154 the nearest numbers outside at either end.
  for (int32_t opcode = 0; opcode < 154; ++opcode) EXPECT_NE(FindCommandHandler(opcode), nullptr) << opcode;
  EXPECT_EQ(FindCommandHandler(154), nullptr);
  EXPECT_EQ(FindCommandHandler(-1), nullptr);
  Load("/ENDIF\n/COMENT\n/DIALOG\n/BACKLOG\n/CALC\n/AUTOREAD\n/ALPHADISC\n");
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Step(), kResultNext) << i;
}

}  // namespace

// A script that loops without waiting gives the message loop a turn now and
// then and goes on exactly where it stopped.
TEST_F(GameSystemTest, ALoopWithoutAWaitIsCutIntoTurnsAndGoesOn) {
  Load("#L\n/ADD 'n' [1]\n/JUMP @L\n");
  EXPECT_EQ(game->Run(), kResultNext);
  ASSERT_TRUE(game->Yielded());
  const int32_t first = game->work.Get("n");
  // The clock stands still here, so the count alone ends the turn.
  EXPECT_GT(first, 0);
  // A pass through the loop takes two commands but adds 1 just once, so the number of commands in
  // a turn is a generous upper bound for n.
  EXPECT_LE(static_cast<uint32_t>(first), CGameSystem::kCommandsPerTurn);
  EXPECT_EQ(gate.messages.back(), platform::WM_TIMER);
  EXPECT_TRUE(game->Tick(40));
  game->Run();
  EXPECT_TRUE(game->Yielded());
  // The second turn adds exactly as much as the first, which would not hold if a command were lost
  // or run twice at the cut.
  EXPECT_EQ(game->work.Get("n"), 2 * first);

  // A clock that moves ends the turn after a few milliseconds instead.
  class CRunningClock : public platform::IClock {
   public:
    // Each reading moves the clock on by one millisecond, so time passes as often as the engine
    // looks at it.
    uint32_t TickCount() override { return now++; }
    void Sleep(uint32_t ms) override { now += ms; }
    void AttachThread() override {}
    void DetachThread() override {}
    uint32_t now = 0;
  } running;
  GameServices moving = services;
  moving.clock = &running;
  game->SetServices(moving);
  game->Run();
  EXPECT_TRUE(game->Yielded());
  // The bound leaves room for 64 additions per clock reading over kTurnMs + 2 readings, so the
  // engine may look at the clock now and then instead of at every command.
  EXPECT_LT(game->work.Get("n") - 2 * first, 64 * (static_cast<int32_t>(CGameSystem::kTurnMs) + 2));

  // A wait ends the turn as it always did.
  Load("/ADD 'm' [1]\n/KEYWAIT\n");
  game->Run();
  EXPECT_FALSE(game->Yielded());
  EXPECT_EQ(game->work.Get("m"), 1);
}
