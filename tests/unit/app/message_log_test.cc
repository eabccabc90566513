// The message text controller: the backlog ring, labels, the voice
// switches, typing speeds, the idle count, the wait icon and WM_TEXTDONE.
#include "app/message_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/alias_table.h"
#include "engine/system_store.h"
#include "graphics/scene_object.h"
#include "media/sound_manager.h"
#include "platform/platform.h"

namespace {

using platform::Message;

// 悠斗 and its label 【悠斗】, on the male speaker list; 美咲 is not.
const char kMaleName[] = "\x97\x49\x93\x6c";
const char kMaleLabel[] = "\x81\x79\x97\x49\x93\x6c\x81\x7a";
const char kFemaleName[] = "\x94\xfc\x8d\xe7";
const char kFemaleLabel[] = "\x81\x79\x94\xfc\x8d\xe7\x81\x7a";

struct PlayCall {
  int index;
  std::string name;
  uint8_t loop;
  int32_t volume;
};

class CFakeSound : public ISoundPlayer {
 public:
  bool Play(int index, const char* name, uint8_t loop, int32_t volume) override {
    plays.push_back({index, name, loop, volume});
    return playResult;
  }
  void Pause(int, int) override {}
  void StopChannel(int index) override { stops.push_back(index); }
  void SetFadeRange(int, uint8_t, uint8_t) override {}
  void SetFadeStep(int, int8_t) override {}
  void SetVolume(int, int32_t) override {}
  void SetGain(int, int32_t) override {}
  void UpdateFades() override {}

  std::vector<PlayCall> plays;
  std::vector<int> stops;
  bool playResult = true;
};

class CFakeQueue : public platform::IMessageQueue {
 public:
  bool Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    posted.push_back({message, wParam, lParam});
    return true;
  }
  void PostQuit(int) override {}
  bool Peek(Message*) override { return false; }
  bool Get(Message*, uint32_t) override { return false; }

  int Count(uint32_t message) const {
    int n = 0;
    for (const Message& m : posted) n += m.message == message;
    return n;
  }

  std::vector<Message> posted;
};

// Every drawn character leaves one opaque pixel at its pen position, one
// row down, so a text layer tells which characters were drawn.
class CDotFont : public platform::IFont {
 public:
  CDotFont() {
    glyph_.blackBoxX = 1;
    glyph_.blackBoxY = 1;
    glyph_.pitch = 4;
    glyph_.bits = {64, 0, 0, 0};
  }
  int Ascent() const override { return 0; }
  const platform::GlyphBitmap* GetGlyph(uint32_t) override { return &glyph_; }

 private:
  platform::GlyphBitmap glyph_;
};

class CDotFonts : public platform::IFontService {
 public:
  std::shared_ptr<platform::IFont> CreateFont(const platform::FontRequest&) override { return font_; }
  uint64_t RasterisedGlyphs() const override { return 0; }

 private:
  std::shared_ptr<platform::IFont> font_ = std::make_shared<CDotFont>();
};

int InkedPixels(const CSurface& layer) {
  int n = 0;
  for (size_t i = 0; i < layer.PixelCount(); ++i) n += (layer.Pixels()[i] >> 24) != 0;
  return n;
}

// A window at (100, 400) whose text area starts at (20, 30); a name plate
// with a text area; a wait icon with both looks.
class MessageLogTest : public ::testing::Test {
 protected:
  MessageLogTest() {
    scene.fonts = &fonts;
    window.Reset(CSceneObject::kKindMessageWindow);
    EXPECT_TRUE(window.Layer(0).Create(700, 160));
    window.Layer(0).SetVisible(true);
    window.SetTextArea(CRect(20, 30, 680, 150));
    window.text.align = CTextStyle::kAlignLeft;
    window.MoveTo(100, 400);
    plate.Reset(CSceneObject::kKindPlain);
    EXPECT_TRUE(plate.Layer(0).Create(200, 40));
    plate.Layer(0).SetVisible(true);
    plate.SetTextArea(CRect(0, 0, 200, 40));
    icon.Reset(CSceneObject::kKindPlain);
    EXPECT_TRUE(icon.Layer(0).Create(16, 16));
    icon.Layer(0).SetVisible(true);
    EXPECT_TRUE(icon.Layer(1).Create(16, 16));

    store.SetNumber("speed", 100);
    store.SetNumber("mvoice", 1);
    store.SetNumber("fvoice", 1);

    MessageLogServices s;
    s.store = &store;
    s.aliases = &aliases;
    s.queue = &queue;
    s.sound = [this] { return soundOn ? &sound : nullptr; };
    s.skipRequested = [this] { return skipRequested; };
    log = std::make_unique<CMessageLog>(s);
    log->SetObjects(&window, &plate, &icon);
  }

  const CSurface& TextLayer() const { return window.Layer(CSceneObject::kTextLayer); }

  CDotFonts fonts;
  SceneServices scene;
  CSceneObject window{9, &scene};
  CSceneObject plate{10, &scene};
  CSceneObject icon{12, &scene};
  CSystemStore store;
  CAliasTables aliases;
  CFakeQueue queue;
  CFakeSound sound;
  bool soundOn = true;
  bool skipRequested = false;
  std::unique_ptr<CMessageLog> log;
};

TEST_F(MessageLogTest, RingKeepsTheLastHundredMessages) {
  for (int i = 0; i < 150; ++i) {
    const std::string text = "text" + std::to_string(i);
    const std::string voice = "v" + std::to_string(i);
    ASSERT_TRUE(log->AddMessage(text.c_str(), i, i % 2 ? kFemaleName : nullptr, voice.c_str()));
  }
  EXPECT_EQ(log->Newest(), 149);
  EXPECT_EQ(log->Current(), 149);
  EXPECT_EQ(log->Oldest(), 50);

  // Distance d from the newest: 99 is the oldest held, 100 is gone.
  EXPECT_STREQ(log->GetText(log->Current() - 99), "text50");
  EXPECT_EQ(log->GetText(log->Current() - 100), nullptr);
  EXPECT_STREQ(log->GetText(-1), "text149");
  EXPECT_STREQ(log->GetText(100), "text100");  // slot 0, written three times
  EXPECT_STREQ(log->GetVoice(51), "v51");
  EXPECT_STREQ(log->GetName(51), kFemaleName);
  EXPECT_EQ(log->GetName(50), nullptr);  // narration
  EXPECT_EQ(log->GetReadFlag(149), 1149);
  EXPECT_EQ(log->GetReadFlag(-1), 1149);
  EXPECT_EQ(log->GetReadFlag(50), 1050);

  // Below the oldest, past the newest and far off: nothing.
  for (int32_t serial : {49, 0, -2, -100, 150, 249, 1000000}) {
    SCOPED_TRACE(serial);
    EXPECT_EQ(log->GetText(serial), nullptr);
    EXPECT_EQ(log->GetVoice(serial), nullptr);
    EXPECT_EQ(log->GetName(serial), nullptr);
    EXPECT_EQ(log->GetLabel(serial), nullptr);
    EXPECT_EQ(log->GetReadFlag(serial), 0);
    EXPECT_FALSE(log->ShowEntry(serial, false, true, true));
    EXPECT_FALSE(log->PlayVoice(serial));
  }

  log->Reset();
  EXPECT_EQ(log->Newest(), -1);
  EXPECT_EQ(log->Oldest(), -1);
  EXPECT_EQ(log->Current(), -1);
  EXPECT_EQ(log->GetText(-1), nullptr);
  EXPECT_EQ(log->GetReadFlag(-1), 0);
  EXPECT_EQ(log->GetText(0), nullptr);
  EXPECT_EQ(log->GetReadFlag(0), 0);
  // Numbering starts again at 0, and only the new message is readable.
  log->AddMessage("again", 7, nullptr, nullptr);
  EXPECT_EQ(log->Newest(), 0);
  EXPECT_EQ(log->Oldest(), 0);
  EXPECT_STREQ(log->GetText(0), "again");
  EXPECT_EQ(log->GetText(1), nullptr);
}

TEST_F(MessageLogTest, AnEmptyTextIsKeptAsNoTextButStillHasItsReadFlag) {
  log->AddMessage(nullptr, 3, "", "");
  EXPECT_EQ(log->GetText(0), nullptr);
  EXPECT_EQ(log->GetName(0), nullptr);
  EXPECT_EQ(log->GetVoice(0), nullptr);
  EXPECT_EQ(log->GetReadFlag(0), 1003);
  // The window shows nothing and nothing types.
  EXPECT_EQ(window.GetOpacity(), 0);
  EXPECT_FALSE(window.text.HasText());
  EXPECT_FALSE(log->TypingNow());
  EXPECT_FALSE(log->Update(false));
  EXPECT_EQ(queue.Count(platform::WM_TEXTDONE), 0);
}

TEST_F(MessageLogTest, LongFieldsAreCutAtWholeCharacters) {
  // 300 bytes of text; names and voices of 20 bytes. The name is ten
  // two-byte characters, so only seven fit in 15 bytes.
  const std::string text(300, 'a');
  std::string name;
  for (int i = 0; i < 10; ++i) name += "\x82\xa0";  // あ
  const std::string voice = "voice\\0123456789.ogg";
  log->AddMessage(text.c_str(), 1, name.c_str(), voice.c_str());
  EXPECT_EQ(std::strlen(log->GetText(0)), 255u);
  EXPECT_EQ(std::string(log->GetName(0)), name.substr(0, 14));
  EXPECT_EQ(std::string(log->GetVoice(0)), voice.substr(0, 15));
}

TEST_F(MessageLogTest, LabelsComeFromTheNamePlateTableOrAreFramed) {
  ASSERT_TRUE(aliases.namePlates().Add("yuto", kMaleLabel, 0));
  ASSERT_TRUE(aliases.namePlates().Add("narr", "Narrator", 0));
  struct Case {
    const char* name;
    const char* label;  // null: no name plate
  } cases[] = {
      {"yuto", kMaleLabel},   // the table's value, unchanged
      {"YUTO", kMaleLabel},   // names match without regard to case
      {"narr", "Narrator"},   // no brackets added
      {kFemaleName, kFemaleLabel},
      {"Ann", "\x81\x79" "Ann\x81\x7a"},  // 【Ann】
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label ? c.label : "(none)");
    log->AddMessage("hello", 1, c.name, nullptr);
    if (!c.label) {
      EXPECT_EQ(log->GetLabel(-1), nullptr);
      EXPECT_EQ(plate.GetOpacity(), 0);
      EXPECT_FALSE(plate.text.HasText());
      EXPECT_EQ(InkedPixels(plate.Layer(CSceneObject::kTextLayer)), 0);
      continue;
    }
    EXPECT_STREQ(log->GetLabel(-1), c.label);
    EXPECT_STREQ(plate.text.Text(), c.label);
    EXPECT_EQ(plate.GetOpacity(), 255);
    EXPECT_GT(InkedPixels(plate.Layer(CSceneObject::kTextLayer)), 0);
  }

  // ShowEntry without its name hides the plate even for a named speaker.
  log->AddMessage("hello", 1, kMaleName, nullptr);
  EXPECT_TRUE(log->ShowEntry(log->Newest(), false, false, false));
  EXPECT_EQ(plate.GetOpacity(), 0);
  EXPECT_FALSE(plate.text.HasText());
}

TEST_F(MessageLogTest, OneLabelBufferIsSharedAndStaysInBounds) {
  // A name plate value longer than the buffer is cut, not overrun.
  const std::string huge(2000, 'x');
  ASSERT_TRUE(aliases.namePlates().Add("big", huge.c_str(), 0));
  log->AddMessage("a", 1, "big", nullptr);
  log->AddMessage("b", 2, "Bob", nullptr);
  const char* first = log->GetLabel(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::strlen(first), CMessageLog::kLabelSize - 1);
  const char* second = log->GetLabel(1);
  // The next label overwrites the last one in place.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "\x81\x79" "Bob\x81\x7a");
}

TEST_F(MessageLogTest, MaleSpeakerListMatchesWholeLabelsOnly) {
  for (const char* male : CMessageLog::kMaleLabels) EXPECT_TRUE(log->IsMaleLabel(male)) << male;
  EXPECT_FALSE(log->IsMaleLabel(nullptr));
  EXPECT_FALSE(log->IsMaleLabel(kFemaleLabel));
  EXPECT_FALSE(log->IsMaleLabel(kMaleName));                        // not framed
  EXPECT_FALSE(log->IsMaleLabel("\x81\x79\x97\x49\x93\x6c"));        // cut short
  EXPECT_FALSE(log->IsMaleLabel("\x81\x79\x97\x49\x93\x6c\x81\x7a "));  // longer
  EXPECT_FALSE(log->IsMaleLabel(""));
}

TEST_F(MessageLogTest, VoiceSwitchesFilterBySpeaker) {
  ASSERT_TRUE(aliases.namePlates().Add("yuto", kMaleLabel, 0));
  enum Speaker { kMale, kMaleByPlate, kOther, kNone };
  struct Case {
    int32_t m, f;
    Speaker speaker;
    bool plays;
  } cases[] = {
      {0, 1, kMale, false}, {0, 1, kMaleByPlate, false}, {0, 1, kOther, true},  {0, 1, kNone, true},
      {1, 0, kMale, true},  {1, 0, kMaleByPlate, true},  {1, 0, kOther, false}, {1, 0, kNone, false},
      {0, 0, kMale, false}, {0, 0, kOther, false},       {0, 0, kNone, false},
      {1, 1, kMale, true},  {1, 1, kOther, true},        {1, 1, kNone, true},
      // Any two different non-zero settings count as both on.
      {2, 1, kMale, true},  {2, 1, kOther, true},        {2, 1, kNone, true},
  };
  const char* names[] = {kMaleName, "yuto", kFemaleName, nullptr};
  for (const Case& c : cases) {
    // A filtered voice leaves voicePlaying as it was; try both.
    for (bool before : {false, true}) {
      SCOPED_TRACE(testing::Message() << "m=" << c.m << " f=" << c.f << " speaker=" << c.speaker
                                      << " before=" << before);
      store.SetNumber("mvoice", c.m);
      store.SetNumber("fvoice", c.f);
      sound.plays.clear();
      sound.stops.clear();
      log->SetVoicePlaying(before);
      log->AddMessage("line", 1, names[c.speaker], "voice\\00012.ogg");
      // The last voice is always stopped first.
      EXPECT_EQ(sound.stops, std::vector<int>{kChannelVoice});
      if (c.plays) {
        ASSERT_EQ(sound.plays.size(), 1u);
        EXPECT_EQ(sound.plays[0].index, kChannelVoice);
        EXPECT_EQ(sound.plays[0].name, "voice\\00012.ogg");
        EXPECT_EQ(sound.plays[0].loop, 1);
        EXPECT_EQ(sound.plays[0].volume, 100);
        EXPECT_TRUE(log->VoicePlaying());
      } else {
        EXPECT_TRUE(sound.plays.empty());
        EXPECT_EQ(log->VoicePlaying(), before);
      }
    }
  }
}

TEST_F(MessageLogTest, VoiceStateWithoutVoiceWhileSkippingAndWithoutSound) {
  // A line without a voice file: nothing plays and the flag clears.
  log->SetVoicePlaying(true);
  log->AddMessage("line", 1, kFemaleName, nullptr);
  EXPECT_TRUE(sound.plays.empty());
  EXPECT_FALSE(log->VoicePlaying());

  // Skipping plays nothing, whatever the switches say.
  skipRequested = true;
  log->SetVoicePlaying(true);
  log->AddMessage("line", 2, kFemaleName, "v.ogg");
  EXPECT_TRUE(sound.plays.empty());
  EXPECT_FALSE(log->VoicePlaying());
  skipRequested = false;

  // ShowEntry without play voice clears the flag too.
  log->SetVoicePlaying(true);
  EXPECT_TRUE(log->ShowEntry(log->Newest(), false, true, false));
  EXPECT_TRUE(sound.plays.empty());
  EXPECT_FALSE(log->VoicePlaying());

  // A voice the sound output cannot play would never report its end: it
  // counts as ended at once, so auto-read goes on.
  sound.playResult = false;
  log->SetVoicePlaying(true);
  log->AddMessage("line", 3, kFemaleName, "missing.ogg");
  EXPECT_EQ(sound.plays.size(), 1u);
  EXPECT_FALSE(log->VoicePlaying());
  sound.playResult = true;

  // Without a sound device nothing is asked of it, and the same holds.
  soundOn = false;
  sound.plays.clear();
  log->SetVoicePlaying(true);
  log->AddMessage("line", 4, kFemaleName, "v.ogg");
  EXPECT_TRUE(sound.plays.empty());
  EXPECT_FALSE(log->VoicePlaying());
  soundOn = true;

  // A backlog replay plays the old entry's voice; an entry without one, or a
  // distance past the first message, plays nothing.
  sound.plays.clear();
  EXPECT_TRUE(log->PlayVoice(log->Current() - 1));
  ASSERT_EQ(sound.plays.size(), 1u);
  EXPECT_EQ(sound.plays[0].name, "missing.ogg");
  EXPECT_FALSE(log->PlayVoice(0));
  EXPECT_FALSE(log->PlayVoice(log->Current() - 50));
  EXPECT_FALSE(log->PlayVoice(-1));
  EXPECT_EQ(sound.plays.size(), 1u);
}

TEST_F(MessageLogTest, TypingSpeeds) {
  // Thirty letters; every one is drawn, so the ink counts characters.
  const char* text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
  const int length = 30;
  struct Case {
    int32_t speed;
    bool skipFlag;
    int perStep;
  } cases[] = {
      {0, false, 1},
      {9, false, 1},
      {10, false, 2},
      {55, false, 6},
      {99, false, 10},
      {100, false, length},
      {0, true, length},  // skipping: 255 per step
      // Settings outside 0..100 type at the nearest valid speed.
      {-30, false, 1},
      {250, false, length},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed=" << c.speed << " skip=" << c.skipFlag);
    store.SetNumber("speed", c.speed);
    store.SetSkipFlag(c.skipFlag);
    queue.posted.clear();

    // The first step comes with AddMessage itself.
    ASSERT_TRUE(log->AddMessage(text, 1, nullptr, nullptr));
    int drawn = std::min(c.perStep, length);
    EXPECT_EQ(InkedPixels(TextLayer()), drawn);
    int updates = 0;
    while (log->Typing()) {
      ASSERT_LT(updates, 100);
      EXPECT_TRUE(log->Update(false));
      ++updates;
      if (log->Typing()) {
        drawn = std::min(drawn + c.perStep, length);
        EXPECT_EQ(InkedPixels(TextLayer()), drawn);
        EXPECT_EQ(queue.Count(platform::WM_TEXTDONE), 0);
      }
    }
    // It finishes on the update after the last characters were drawn.
    const int steps = (length + c.perStep - 1) / c.perStep;
    EXPECT_EQ(updates, steps);
    EXPECT_EQ(InkedPixels(TextLayer()), length);
    EXPECT_EQ(log->ShownChars(), length);
    EXPECT_FALSE(log->TypingNow());
    EXPECT_EQ(queue.Count(platform::WM_TEXTDONE), 1);
    // Once complete, updates draw nothing and post nothing.
    EXPECT_FALSE(log->Update(false));
    EXPECT_EQ(queue.Count(platform::WM_TEXTDONE), 1);
  }
}

TEST_F(MessageLogTest, SkippingCompletesLongTextsWithinTwoTicks) {
  store.SetSkipFlag(true);
  const std::string text(255, 'x');
  log->AddMessage(text.c_str(), 1, nullptr, nullptr);
  EXPECT_TRUE(log->Typing());
  EXPECT_TRUE(log->Update(false));
  EXPECT_FALSE(log->Typing());
  EXPECT_EQ(queue.Count(platform::WM_TEXTDONE), 1);
}

TEST_F(MessageLogTest, ForcedUpdateCompletesTheText) {
  store.SetNumber("speed", 0);
  log->AddMessage("ABCDEFGH", 1, nullptr, nullptr);
  EXPECT_EQ(InkedPixels(TextLayer()), 1);
  EXPECT_TRUE(log->Update(true));
  EXPECT_EQ(InkedPixels(TextLayer()), 8);
  EXPECT_FALSE(log->Typing());
  EXPECT_FALSE(log->TypingNow());
  EXPECT_EQ(queue.Count(platform::WM_TEXTDONE), 1);
  // The wait icon goes behind the whole text even though the count of shown
  // characters stays where typing left it.
  EXPECT_EQ(log->ShownChars(), 1);
  EXPECT_EQ(icon.x, 100 + 19 + 8 * 11);
  // Forcing a complete text does nothing more.
  EXPECT_FALSE(log->Update(true));
  EXPECT_EQ(queue.Count(platform::WM_TEXTDONE), 1);
}

TEST_F(MessageLogTest, ShowEntryWithoutTypingDrawsEverythingAtOnce) {
  store.SetNumber("speed", 0);
  log->AddMessage("ABCDEF", 1, nullptr, nullptr);
  EXPECT_TRUE(log->ShowEntry(log->Newest(), false, true, false));
  EXPECT_EQ(InkedPixels(TextLayer()), 6);
  EXPECT_FALSE(log->Typing());
  EXPECT_FALSE(log->Update(false));
  EXPECT_STREQ(window.text.Text(), "ABCDEF");
  EXPECT_EQ(window.GetOpacity(), 255);

  // A new entry clears what the last one drew before typing.
  log->AddMessage("XY", 2, nullptr, nullptr);
  EXPECT_EQ(InkedPixels(TextLayer()), 1);
  EXPECT_STREQ(window.text.Text(), "XY");
}

TEST_F(MessageLogTest, WaitIconGoesBehindTheLastCharacter) {
  // Size 22: a letter advances 11, a full-width character 22, a line feed
  // goes 24 down to x = 0.
  struct Case {
    const char* text;
    int32_t penX, penY;
    int32_t autoRead;
  } cases[] = {
      {"AB", 22, 0, 0},
      {"AB\nCDE", 33, 24, 0},
      {"\x82\xa0\x82\xa2" "a", 55, 0, 1},  // あいa
      {"x\n", 0, 24, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    store.SetNumber("auto", c.autoRead);
    icon.Layer(0).SetVisible(true);
    icon.Layer(1).SetVisible(false);
    icon.moveMode = CSceneObject::kMoveNone;
    log->AddMessage(c.text, 1, nullptr, nullptr);
    // Hidden while typing.
    EXPECT_EQ(icon.GetOpacity(), 0);
    EXPECT_EQ(icon.moveMode, CSceneObject::kMoveNone);
    log->Update(false);
    ASSERT_FALSE(log->Typing());
    // Window (100, 400) + text layer (19, 29) + pen, 6 pixels higher.
    EXPECT_EQ(icon.x, 100 + 19 + c.penX);
    EXPECT_EQ(icon.y, 400 + 29 + c.penY - 6);
    EXPECT_EQ(icon.Layer(0).opacity, 255);
    EXPECT_EQ(icon.Layer(1).opacity, 255);
    EXPECT_EQ(icon.moveMode, CSceneObject::kMoveBlink);
    EXPECT_EQ(icon.moveSpeed, 16);
    EXPECT_EQ(icon.moveCounter, 0);
    // The auto-read look is layer 1, the click-wait look layer 0.
    EXPECT_EQ(icon.Layer(0).Visible(), c.autoRead == 0);
    EXPECT_EQ(icon.Layer(1).Visible(), c.autoRead != 0);
    EXPECT_FALSE(icon.dirty.IsEmpty() && icon.Layer(0).dirty.IsEmpty());
  }

  // The next message hides it again.
  log->AddMessage("next", 2, nullptr, nullptr);
  EXPECT_EQ(icon.Layer(0).opacity, 0);
  EXPECT_EQ(icon.moveMode, CSceneObject::kMoveNone);
}

TEST_F(MessageLogTest, WaitIconThatShowsNothingIsLeftAlone) {
  icon.Layer(0).SetVisible(false);
  icon.Layer(1).SetVisible(false);
  icon.MoveTo(5, 6);
  log->AddMessage("AB", 1, nullptr, nullptr);
  log->Update(false);
  EXPECT_FALSE(log->Typing());
  EXPECT_EQ(icon.x, 5);
  EXPECT_EQ(icon.y, 6);
  EXPECT_EQ(icon.moveMode, CSceneObject::kMoveNone);
  EXPECT_EQ(icon.Layer(0).opacity, 0);
}

TEST_F(MessageLogTest, TextDonePostsThisControllerOncePerMessage) {
  store.SetNumber("speed", 55);
  for (int message = 1; message <= 3; ++message) {
    log->AddMessage("ABCDEFGHIJ", message, nullptr, nullptr);
    while (log->Update(false)) {
    }
    EXPECT_EQ(queue.Count(platform::WM_TEXTDONE), message);
  }
  ASSERT_EQ(queue.posted.size(), 3u);
  const IMessageText* self = log.get();
  for (const Message& m : queue.posted) {
    EXPECT_EQ(m.message, platform::WM_TEXTDONE);
    EXPECT_EQ(m.wParam, reinterpret_cast<uintptr_t>(self));
  }
}

TEST_F(MessageLogTest, IdleTicksCountOnlyWhileNothingTypesOrSpeaks) {
  store.SetNumber("speed", 0);
  log->SetIdleTicks(999999999);
  log->AddMessage("ABC", 1, nullptr, nullptr);
  EXPECT_EQ(log->IdleTicks(), 0u);  // typing
  log->Update(false);
  log->Update(false);
  EXPECT_EQ(log->IdleTicks(), 0u);
  log->Update(false);  // completes; it was still typing on entry
  EXPECT_FALSE(log->TypingNow());
  EXPECT_EQ(log->IdleTicks(), 0u);
  for (uint32_t i = 1; i <= 25; ++i) {
    log->Update(false);
    EXPECT_EQ(log->IdleTicks(), i);
  }
  // A playing voice holds the count at 0 until it ends.
  log->SetVoicePlaying(true);
  log->Update(false);
  log->Update(false);
  EXPECT_EQ(log->IdleTicks(), 0u);
  log->SetVoicePlaying(false);
  log->Update(false);
  EXPECT_EQ(log->IdleTicks(), 1u);

  // Shift or Ctrl parks the count far ahead; it goes on from there without
  // wrapping round to a small number.
  log->SetIdleTicks(UINT32_MAX - 1);
  log->Update(false);
  log->Update(false);
  EXPECT_EQ(log->IdleTicks(), UINT32_MAX);
}

TEST(MessageLogAlone, WithoutObjectsOrServicesNothingBreaks) {
  CMessageLog log;
  EXPECT_EQ(log.MessageWindow(), nullptr);
  EXPECT_FALSE(log.Update(false));
  EXPECT_TRUE(log.AddMessage("text", 5, "Ann", "v.ogg"));
  EXPECT_STREQ(log.GetText(-1), "text");
  EXPECT_STREQ(log.GetLabel(-1), "\x81\x79" "Ann\x81\x7a");
  EXPECT_EQ(log.GetReadFlag(-1), 1005);
  // No store: both voice switches read as off.
  EXPECT_FALSE(log.VoicePlaying());
  // Without a message window nothing types and the idle count stands still.
  EXPECT_FALSE(log.Update(false));
  EXPECT_FALSE(log.Update(true));
  EXPECT_EQ(log.IdleTicks(), 0u);
  log.ShowWaitIcon(10, 10, true);
  // No sound system: the voice has nothing to play it and counts as ended.
  EXPECT_FALSE(log.PlayVoice(0));
}

}  // namespace
