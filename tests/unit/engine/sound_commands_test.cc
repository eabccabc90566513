#include "engine/sound_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/work_memory.h"
#include "media/file_source.h"

namespace {

// Every call the sound layer makes, as text.
class CRecordingPlayer : public ISoundPlayer {
 public:
  // The log belongs to the fixture and is held by reference, so its lines can still be read after
  // the player that wrote them is gone.
  explicit CRecordingPlayer(std::vector<std::string>& log) : log_(log) {}
  bool Play(int index, const char* name, uint8_t loop, int32_t volume) override {
    // std::to_string promotes the uint8_t loop value to int, so 255 is logged as digits and not as
    // a character.
    Log("Play " + std::to_string(index) + " " + name + " " + std::to_string(loop) + " " + std::to_string(volume));
    return true;
  }
  void Pause(int index, int flag) override { Log("Pause " + std::to_string(index) + " " + std::to_string(flag)); }
  void StopChannel(int index) override { Log("Stop " + std::to_string(index)); }
  void SetFadeRange(int index, uint8_t min, uint8_t max) override {
    Log("Range " + std::to_string(index) + " " + std::to_string(min) + " " + std::to_string(max));
  }
  void SetFadeStep(int index, int8_t step) override {
    Log("Step " + std::to_string(index) + " " + std::to_string(step));
  }
  void SetVolume(int index, int32_t volume) override {
    Log("Volume " + std::to_string(index) + " " + std::to_string(volume));
  }
  void SetGain(int index, int32_t gain) override { Log("Gain " + std::to_string(index) + " " + std::to_string(gain)); }
  // Not logged and moves nothing: the fade tests see the requested range and step, never a volume
  // on its way.
  void UpdateFades() override {}

 private:
  void Log(const std::string& s) { log_.push_back(s); }
  std::vector<std::string>& log_;
};

class CNamedFiles : public IFileSource {
 public:
  std::unique_ptr<uint8_t[]> LoadFile(const char*, uint32_t*) override { return nullptr; }
  // The match is exact, so a test must list names with the same backslashes, zero padding and
  // extension that the lookup produces.
  bool FileExists(const char* name) override { return names.count(name) != 0; }
  std::set<std::string> names;
};

class CSystemValues : public ISystemValues {
 public:
  // Looks before indexing, so reading an unset name gives 0 without adding it to the map.
  int32_t Get(const char* name) override { return values.count(name) ? values[name] : 0; }
  void SetNumber(const char* name, int32_t value) override { values[name] = value; }
  std::map<std::string, int32_t> values;
};

class SoundCommandsTest : public testing::Test {
 protected:
  // The factory runs at SoundOn, not here. commands must stay the last member: it is built after
  // the objects it is given and destroyed before them.
  SoundCommandsTest()
      : commands(work, &system, &files, [this] { return std::make_unique<CRecordingPlayer>(log); }) {}

  void On() {
    // SoundOn sends the four master gains at once; clearing drops them from the expected calls.
    commands.SoundOn();
    log.clear();
  }
  // number, volume and loop variables of a channel
  std::vector<int32_t> Vars(int channel) {
    // The result is used unchecked, so pass only channels 0 to 3.
    const SoundVariables* v = CSoundCommands::Variables(channel);
    return {work.Get(v->number), work.Get(v->volume), work.Get(v->loop)};
  }

  CWorkMemory work;
  CSystemValues system;
  CNamedFiles files;
  std::vector<std::string> log;
  CSoundCommands commands;
};

TEST_F(SoundCommandsTest, SoundNumbersBecomeFileNames) {
  // Voice numbers are padded to five digits, SE numbers to three and BGM numbers to at least two,
  // so 3 gives m03 and 123 gives m123.
  files.names = {"voice\\00012.ogg", "se\\se_007.wav", "bgm\\m03.wav", "bgm\\m03.ogg", "bgm\\m04.ogg",
                 "bgm\\m123.wav"};
  On();
  struct Case {
    int channel;
    int32_t number;
    const char* played;  // null: nothing plays
  } cases[] = {
      {kChannelVoice, 12, "voice\\00012.ogg"},
      {kChannelSe, 7, "se\\se_007.wav"},
      {kChannelEnv, 7, "se\\se_007.wav"},  // ENV shares the SE files
      {kChannelBgm, 3, "bgm\\m03.wav"},   // the WAV wins over the Ogg
      {kChannelBgm, 4, "bgm\\m04.ogg"},
      {kChannelBgm, 123, "bgm\\m123.wav"},
      {kChannelBgm, 5, nullptr},
      {kChannelBgm, -1, nullptr},
      {kChannelVoice, 13, nullptr},
  };
  // The cases share one fixture, so a number without a file follows one that played: BGM 5 comes
  // after BGM 123, and its -1, 0, 0 shows that the old values were reset.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channel << " " << c.number);
    log.clear();
    commands.PlaySound(c.channel, c.number, 1, 100);
    // The channel is stopped first even when no file is found, so a missing sound still silences
    // the old one.
    std::vector<std::string> expected = {"Stop " + std::to_string(c.channel)};
    if (c.played) expected.push_back("Play " + std::to_string(c.channel) + " " + c.played + " 1 100");
    EXPECT_EQ(log, expected);
    EXPECT_EQ(Vars(c.channel), c.played ? (std::vector<int32_t>{c.number, 100, 1}) : (std::vector<int32_t>{-1, 0, 0}));
  }
}

TEST_F(SoundCommandsTest, VariablesFollowPlayStopAndVolume) {
  files.names = {"bgm\\m02.wav"};
  On();
  commands.PlaySound(kChannelBgm, 2, 255, 80);
  EXPECT_EQ(Vars(kChannelBgm), (std::vector<int32_t>{2, 80, 255}));
  commands.SetSoundVolume(kChannelBgm, 40);
  EXPECT_EQ(Vars(kChannelBgm), (std::vector<int32_t>{2, 40, 255}));
  commands.StopSound(kChannelBgm);
  EXPECT_EQ(Vars(kChannelBgm), (std::vector<int32_t>{-1, 0, 0}));
  EXPECT_EQ(log, (std::vector<std::string>{"Stop 1", "Play 1 bgm\\m02.wav 255 80", "Volume 1 40", "Stop 1"}));
  // The variable names the game's saved state holds.
  EXPECT_EQ(work.Get("bgm"), -1);
  EXPECT_EQ(work.Get("bvol"), 0);
  EXPECT_EQ(work.Get("bloop"), 0);
}

TEST_F(SoundCommandsTest, FadesSetTheVariablesToWhereTheyEnd) {
  files.names = {"bgm\\m05.wav", "se\\se_001.wav"};
  On();
  struct Case {
    const char* what;
    int channel;
    // The sign of step picks the end that the variables take: max when it rises, min when it
    // falls. Step -1 with 40 to 100 leaves volume 40; a fall to 0 leaves -1, 0, 0, as a stop does.
    // A min and max of -1 become 0 and 100.
    int32_t number, step, min, max;
    std::vector<std::string> calls;
    std::vector<int32_t> vars;  // number, volume, loop afterwards
  } cases[] = {
      {"fade in starts the sound silent, looping",
       kChannelBgm, 5, 1, -1, -1,
       {"Range 1 0 100", "Stop 1", "Play 1 bgm\\m05.wav 255 0", "Step 1 1"},
       {5, 100, 255}},
      {"fade out to 0 ends the sound",
       kChannelBgm, -1, -2, 0, 100,
       {"Range 1 0 100", "Step 1 -2"},
       {-1, 0, 0}},
      {"fade down to 40 keeps it",
       kChannelSe, -1, -1, 40, 100,
       {"Range 2 40 100", "Step 2 -1"},
       {1, 40, 1}},
      {"fade in without a number only raises the volume",
       kChannelSe, -1, 3, 0, 70,
       {"Range 2 0 70", "Step 2 3"},
       {1, 70, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts SE back to sound 1, loop 1, volume 100 before each case. BGM is not reset: the fade out
    // works on the sound 5 that the first case started, so the order of the cases matters.
    commands.PlaySound(kChannelSe, 1, 1, 100);
    log.clear();
    // The variables hold the end of the fade as soon as this returns, although the player has only
    // been given a range and a step.
    commands.FadeSound(c.channel, c.number, c.step, c.min, c.max);
    EXPECT_EQ(log, c.calls);
    EXPECT_EQ(Vars(c.channel), c.vars);
  }
}

TEST_F(SoundCommandsTest, MasterVolumesAreSystemValues) {
  // SE and ENV share "mvs", so its 50 goes out as the gain of both channels 2 and 3.
  system.values = {{"mvv", 90}, {"mvb", 70}, {"mvs", 50}};
  commands.SoundOn();
  EXPECT_EQ(log, (std::vector<std::string>{"Gain 0 90", "Gain 1 70", "Gain 2 50", "Gain 3 50"}));
  // A second SoundOn does nothing.
  log.clear();
  commands.SoundOn();
  EXPECT_TRUE(log.empty());

  struct Case {
    int channel;
    int32_t volume;
    std::vector<std::string> calls;
    const char* variable;
    int32_t stored;
  } cases[] = {
      {kChannelSe, 1, {"Gain 2 0", "Gain 3 0"}, "mvs", 0},  // below 2 counts as 0
      {kChannelEnv, 60, {"Gain 2 60", "Gain 3 60"}, "mvs", 60},
      {kChannelVoice, 2, {"Gain 0 2"}, "mvv", 2},
      {kChannelBgm, 100, {"Gain 1 100"}, "mvb", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channel << " " << c.volume);
    log.clear();
    commands.SetMasterVolume(c.channel, c.volume);
    EXPECT_EQ(log, c.calls);
    // "mvs" held 50 before the first case, so reading 0 here shows that the 0 was really stored.
    EXPECT_EQ(system.values[c.variable], c.stored);
  }
}

TEST_F(SoundCommandsTest, RestoreSoundPlaysWhatTheVariablesSay) {
  files.names = {"bgm\\m03.ogg"};
  On();
  // The variables are written directly, without PlaySound, so the restored sound can come only
  // from them.
  work.SetNumber("bgm", 3);
  work.SetNumber("bvol", 55);
  work.SetNumber("bloop", 255);
  commands.RestoreSound(kChannelBgm);
  EXPECT_EQ(log, (std::vector<std::string>{"Stop 1", "Play 1 bgm\\m03.ogg 255 55"}));
  EXPECT_EQ(Vars(kChannelBgm), (std::vector<int32_t>{3, 55, 255}));
  // A stopped channel restores to silence.
  log.clear();
  work.SetNumber("env", -1);
  commands.RestoreSound(kChannelEnv);
  EXPECT_EQ(log, (std::vector<std::string>{"Stop 3"}));
  EXPECT_EQ(Vars(kChannelEnv), (std::vector<int32_t>{-1, 0, 0}));
}

TEST_F(SoundCommandsTest, WithoutTheSoundSystem) {
  files.names = {"se\\se_001.wav"};
  // Before SoundOn: PlaySound does nothing at all, the rest writes variables.
  commands.PlaySound(kChannelSe, 1, 1, 100);
  EXPECT_EQ(work.Lookup("se"), -1);
  commands.SetSoundVolume(kChannelSe, 30);
  EXPECT_EQ(work.Get("svol"), 30);
  // Without a player the fade still writes its end values: the volume of 30 set above becomes 0.
  commands.FadeSound(kChannelSe, -1, -1, 0, 100);
  EXPECT_EQ(Vars(kChannelSe), (std::vector<int32_t>{-1, 0, 0}));
  commands.SetMasterVolume(kChannelVoice, 77);
  EXPECT_EQ(system.values["mvv"], 77);
  commands.StopSound(kChannelSe);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(commands.Player(), nullptr);
  // On, then off again.
  commands.SoundOn();
  EXPECT_NE(commands.Player(), nullptr);
  commands.SoundOff();
  EXPECT_EQ(commands.Player(), nullptr);
  // Channels outside 0..3 do nothing, with or without sound.
  commands.SoundOn();
  log.clear();
  // -1 and 4 lie just outside the valid range. Only the log is checked afterwards, not the
  // variables.
  for (int channel : {-1, 4, 100}) {
    commands.PlaySound(channel, 1, 1, 100);
    commands.StopSound(channel);
    commands.FadeSound(channel, 1, 1, 0, 100);
    commands.SetSoundVolume(channel, 1);
    commands.SetMasterVolume(channel, 1);
    commands.RestoreSound(channel);
  }
  EXPECT_TRUE(log.empty());
}

TEST_F(SoundCommandsTest, RealManagerWithoutADevice) {
  // The engine without a sound card: the boxes have been shown, every sound
  // request does nothing, and the variables still follow the script.
  files.names = {"se\\se_001.wav"};
  // Shares work memory with the fixture, so Vars reads what this object writes; the fixture's own
  // commands stays off.
  CSoundCommands real(work, &system, &files, [] {
    SoundServices services;
    return std::make_unique<CSoundManager>(nullptr, nullptr, services);
  });
  real.SoundOn();
  ASSERT_NE(real.Player(), nullptr);
  real.PlaySound(kChannelSe, 1, 2, 90);
  EXPECT_EQ(Vars(kChannelSe), (std::vector<int32_t>{1, 90, 2}));
  // Nothing is compared here; the call just has to return with no device behind it.
  real.Player()->UpdateFades();
  real.SoundOff();
}

}  // namespace
