/*
 * Runs the real sound manager against the rig and judges it by what is heard. A test writes WAV or
 * Ogg files into a temporary directory, plays them by backslash name, moves the virtual clock, and
 * then compares the captured samples and the posted notifications. WAV clips at the output rate
 * can be compared sample by sample, while Ogg clips, which are lossy, are judged by length and
 * energy. The clock has to be advanced before the capture is read, since no sound is produced
 * while time stands still.
 */
#include "media/sound_manager.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/unit/media/sound_fixture.h"

namespace {

using namespace soundtest;

// A play begins once the stop before it has settled; an Ogg play stops the
// channel once more.
constexpr uint64_t kStartMs = 20;
constexpr uint64_t kOggStartMs = 40;

// Left channel of what was heard, from `ms` on.
std::vector<int16_t> HeardFrom(CSoundRig& rig, uint64_t ms) {
  auto left = Left(rig.Heard());
  size_t from = FramesAt(ms);
  return from < left.size() ? std::vector<int16_t>(left.begin() + static_cast<std::ptrdiff_t>(from), left.end())
                            : std::vector<int16_t>{};
}

// The manager is declared last and so is destroyed first, while the rig's clock, mixer and queue
// that it uses still exist.
class SoundManagerTest : public testing::Test {
 protected:
  SoundManagerTest() : dir(true) {}

  CSoundManager& Manager() {
    if (!manager) manager = std::make_unique<CSoundManager>(&rig.audio, nullptr, rig.services);
    return *manager;
  }
  // Left channel of what was heard, from the start of the first play.
  std::vector<int16_t> HeardFromStart() { return HeardFrom(rig, kStartMs); }

  CTempDir dir;
  CSoundRig rig;
  std::unique_ptr<CSoundManager> manager;
};

// A loop count of 0 plays once, just like 1. With 3 the clip of 13230 samples must be heard for
// 39690 samples, 900 ms, so the 2000 ms also cover the silence and the end notice.
TEST_F(SoundManagerTest, WaveIsHeardItsLoopCountThenSilenceAndTheEnd) {
  // 0.3 s of distinct samples.
  const std::vector<int16_t> clip = Ramp(13230);
  dir.Write("se/a.wav", Wav(clip));
  struct Case {
    uint8_t loop;
    int passes;
  } cases[] = {{0, 1}, {1, 1}, {3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.loop));
    CSoundRig r;
    CSoundManager m(&r.audio, nullptr, r.services);
    ASSERT_TRUE(m.Play(kChannelSe, "se\\a.wav", c.loop, 100));
    r.clock.AdvanceBy(2000);
    auto heard = HeardFrom(r, kStartMs);
    const size_t n = clip.size() * static_cast<size_t>(c.passes);
    ASSERT_GT(heard.size(), n);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(heard[i], clip[i % clip.size()]) << i;
    for (size_t i = n; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
    EXPECT_EQ(r.queue.Notifications(kChannelSe), (std::vector<intptr_t>{kSoundStarted, kSoundEnded}));
    // The channel stays active until it is stopped.
    EXPECT_EQ(m.GetSlot(kChannelSe)->active, 1);
    EXPECT_EQ(m.GetChannel(kChannelSe)->playing, 0);
  }
}

// 255 loops without end. The 2980 ms heard hold nearly ten passes of the 300 ms clip, and the
// index modulo the clip length checks the seams between passes to the sample. An end notice here
// would mean that the loop was counted down.
TEST_F(SoundManagerTest, LoopForeverHasNoGap) {
  const std::vector<int16_t> clip = Ramp(13230);
  dir.Write("se/a.wav", Wav(clip));
  ASSERT_TRUE(Manager().Play(kChannelEnv, "se\\a.wav", 255, 100));
  rig.clock.AdvanceBy(3000);
  auto heard = HeardFromStart();
  ASSERT_GT(heard.size(), FramesAt(2900));
  for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], clip[i % clip.size()]) << i;
  EXPECT_EQ(rig.queue.Notifications(kChannelEnv), (std::vector<intptr_t>{kSoundStarted}));
}

// At 1000 samples, under 23 ms, the clip has to wrap often. Thirty passes make exactly 30000
// samples, and the one after them must be silent.
TEST_F(SoundManagerTest, ClipShorterThanASegmentLoops) {
  const std::vector<int16_t> clip = Ramp(1000);
  dir.Write("se/a.wav", Wav(clip));
  ASSERT_TRUE(Manager().Play(kChannelSe, "se\\a.wav", 30, 100));
  rig.clock.AdvanceBy(2000);
  auto heard = HeardFromStart();
  for (size_t i = 0; i < 30000; ++i) ASSERT_EQ(heard[i], clip[i % 1000]) << i;
  for (size_t i = 30000; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
  EXPECT_EQ(rig.queue.Notifications(kChannelSe).back(), kSoundEnded);
}

// The left side climbs from 1000 to 5409 and the right falls from -1000 to -5409, so swapped,
// mixed or dropped sides show at the first sample.
TEST_F(SoundManagerTest, StereoMusicKeepsBothSides) {
  std::vector<int16_t> clip(4410 * 2);
  for (size_t i = 0; i < 4410; ++i) {
    clip[2 * i] = static_cast<int16_t>(1000 + i);
    clip[2 * i + 1] = static_cast<int16_t>(-1000 - static_cast<int>(i));
  }
  dir.Write("bgm/m01.wav", Wav(clip, 2));
  ASSERT_TRUE(Manager().Play(kChannelBgm, "bgm\\m01.wav", 1, 100));
  rig.clock.AdvanceBy(1000);
  auto heard = rig.Heard();
  const size_t at = FramesAt(kStartMs) * 2;
  for (size_t i = 0; i < clip.size(); ++i) ASSERT_EQ(heard[at + i], clip[i]) << i;
}

TEST_F(SoundManagerTest, OggLoopedThreeTimesLeavesLoopCountZero) {
  // 0.25 s of a tone on BGM, streamed from the loose file.
  dir.Write("bgm/m02.ogg", EncodeOgg(Sine(11025, 2, 441), 2));
  ASSERT_TRUE(Manager().Play(kChannelBgm, "bgm\\m02.ogg", 3, 100));
  rig.clock.AdvanceBy(2000);
  auto heard = HeardFrom(rig, kOggStartMs);
  // Vorbis is lossy, so exact samples cannot be expected. Three passes of 11025 frames must end
  // near 33075, and a silent or badly damped result falls below 3e7, which is under half of the
  // tone's mean square of 7.2e7.
  auto [first, last] = Span(heard);
  EXPECT_LE(first, 8u);
  EXPECT_NEAR(static_cast<double>(last), 3 * 11025, 16);
  EXPECT_GT(Energy(heard, 0, 3 * 11025), 3e7);
  EXPECT_EQ(Manager().GetChannel(kChannelBgm)->loopCount, 0);
  EXPECT_EQ(rig.queue.Notifications(kChannelBgm), (std::vector<intptr_t>{kSoundStarted, kSoundEnded}));
}

TEST_F(SoundManagerTest, ShortVoiceIsHeardWhole) {
  // A 0.1 s voice clip, loaded whole into memory.
  dir.Write("voice/00001.ogg", EncodeOgg(Sine(4410, 1, 441), 1));
  ASSERT_TRUE(Manager().Play(kChannelVoice, "voice\\00001.ogg", 1, 100));
  rig.clock.AdvanceBy(1000);
  auto heard = HeardFrom(rig, kOggStartMs);
  auto [first, last] = Span(heard);
  EXPECT_LE(first, 8u);
  // The last Vorbis block can reach past the end of the clip and is cut by the position stored in
  // the stream. Playing it in full could run well past 4410.
  EXPECT_NEAR(static_cast<double>(last), 4410, 8);
  EXPECT_GT(Energy(heard, 0, 4410), 3e7);
  EXPECT_EQ(rig.queue.Notifications(kChannelVoice), (std::vector<intptr_t>{kSoundStarted, kSoundEnded}));
}

// The two clips start at 201 and 807, so a remnant of the first one after the switch fails at
// once. The stop has to be reported before the second start.
TEST_F(SoundManagerTest, NewPlayStopsTheOldOneFirst) {
  const auto a = Ramp(44100, 1), b = Ramp(44100, 7);
  dir.Write("se/a.wav", Wav(a));
  dir.Write("se/b.wav", Wav(b));
  ASSERT_TRUE(Manager().Play(kChannelSe, "se\\a.wav", 255, 100));
  rig.clock.AdvanceBy(500);
  const uint64_t switchMs = rig.clock.Now();
  ASSERT_TRUE(Manager().Play(kChannelSe, "se\\b.wav", 1, 100));
  rig.clock.AdvanceBy(500);
  EXPECT_EQ(rig.queue.Notifications(kChannelSe),
            (std::vector<intptr_t>{kSoundStarted, kSoundStopped, kSoundStarted}));
  // After the switch only the second sound is heard, from its start.
  auto left = Left(rig.Heard());
  auto tail = std::vector<int16_t>(left.begin() + FramesAt(switchMs), left.end());
  // The new sound may start after a short gap, so its first sample is searched for rather than
  // computed.
  auto [first, last] = Span(tail);
  ASSERT_GT(last, first);
  for (size_t i = first; i < last; ++i) ASSERT_EQ(tail[i], b[i - first]) << i;
}

// The tick counts follow from the steps: 100 / 5 gives 20 ticks down to 0, 70 / 5 gives 14 down to
// 30, and 0 rises to 100 in 100 steps. Reaching 0 also stops the channel, while a higher floor
// leaves it playing.
TEST_F(SoundManagerTest, FadesMoveTheVolumePerTick) {
  dir.Write("se/a.wav", Wav(Ramp(44100)));
  struct Case {
    const char* what;
    int32_t start;
    int8_t step;
    uint8_t min, max;
    int ticks;     // ticks until the fade ends
    int32_t end;   // the volume it ends at
    bool stops;
  } cases[] = {
      {"fade out to 0 stops on the twentieth tick", 100, -5, 0, 100, 20, 0, true},
      {"fade out to 30 keeps playing", 100, -5, 30, 100, 14, 30, false},
      {"fade in reaches 100 after 100 ticks", 0, 1, 0, 100, 100, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Manager().Play(kChannelSe, "se\\a.wav", 255, c.start));
    Manager().SetFadeRange(kChannelSe, c.min, c.max);
    Manager().SetFadeStep(kChannelSe, c.step);
    const CSoundChannel* channel = Manager().GetChannel(kChannelSe);
    const CSoundManager::Slot* slot = Manager().GetSlot(kChannelSe);
    for (int tick = 1; tick < c.ticks; ++tick) {
      Manager().UpdateFades();
      ASSERT_EQ(channel->volume, c.start + c.step * tick) << tick;
      ASSERT_EQ(slot->active, 1);
      ASSERT_NE(slot->fadeStep, 0);
    }
    Manager().UpdateFades();
    EXPECT_EQ(slot->fadeStep, 0);
    EXPECT_EQ(slot->active, c.stops ? 0 : 1);
    EXPECT_EQ(channel->playing, c.stops ? 0 : 1);
    if (!c.stops) {
      EXPECT_EQ(channel->volume, c.end);
    }
    // One more tick after the end must change nothing, which would fail if the step were still
    // applied or the volume went past the limit.
    Manager().UpdateFades();
    if (!c.stops) {
      EXPECT_EQ(channel->volume, c.end);
    }
    Manager().StopChannel(kChannelSe);
  }
}

TEST_F(SoundManagerTest, PauseHoldsTheSoundWhereItIs) {
  const std::vector<int16_t> clip = Ramp(88200);
  dir.Write("se/a.wav", Wav(clip));
  ASSERT_TRUE(Manager().Play(kChannelSe, "se\\a.wav", 1, 100));
  rig.clock.AdvanceBy(300);
  Manager().Pause(kChannelSe, 1);
  const uint64_t pausedAt = rig.clock.Now();
  rig.clock.AdvanceBy(500);
  Manager().Pause(kChannelSe, 0);
  const uint64_t resumedAt = rig.clock.Now();
  rig.clock.AdvanceBy(300);
  auto left = Left(rig.Heard());
  for (size_t i = FramesAt(pausedAt); i < FramesAt(resumedAt); ++i) ASSERT_EQ(left[i], 0) << i;
  // Without the pause, the sound is the clip's start without a sample lost.
  std::vector<int16_t> sounding;
  for (int16_t s : left)
    if (s != 0) sounding.push_back(s);
  // Two advances of 300 ms minus the start delay leave more than 550 ms of sound. Ramp holds no
  // zeros, so dropping zeros removes just the pause and the silence around the sound.
  ASSERT_GT(sounding.size(), FramesAt(550));
  for (size_t i = 0; i < sounding.size(); ++i) ASSERT_EQ(sounding[i], clip[i]) << i;
}

// Effect channels refuse an Ogg file, while music accepts a WAV named .OGG and plays it exactly,
// so capital letters must not select the Vorbis decoder.
TEST_F(SoundManagerTest, NameDecidesTheDecoder) {
  const std::vector<int16_t> clip = Ramp(4410);
  dir.Write("se/se_001.ogg", EncodeOgg(Sine(4410, 1, 441), 1));
  // A WAV that is named with capital OGG.
  std::vector<int16_t> stereo(4410 * 2, 0);
  for (size_t i = 0; i < 4410; ++i) stereo[2 * i] = stereo[2 * i + 1] = clip[i];
  dir.Write("bgm/m01.OGG", Wav(stereo, 2));
  EXPECT_FALSE(Manager().Play(kChannelSe, "se\\se_001.ogg", 1, 100));
  EXPECT_FALSE(Manager().Play(kChannelEnv, "se\\se_001.ogg", 1, 100));
  EXPECT_TRUE(Manager().Play(kChannelBgm, "bgm\\m01.OGG", 1, 100));
  rig.clock.AdvanceBy(500);
  auto heard = Left(rig.Heard());
  auto [first, last] = Span(heard);
  ASSERT_EQ(last - first, clip.size());
  for (size_t i = 0; i < clip.size(); ++i) ASSERT_EQ(heard[first + i], clip[i]);
  EXPECT_TRUE(rig.queue.Notifications(kChannelSe).empty());
}

// Two kinds of failure differ: a missing file is noticed before the running sound is touched,
// while a broken one fails after the channel has been stopped.
TEST_F(SoundManagerTest, FailedPlaysAndWhatTheyLeave) {
  dir.Write("se/a.wav", Wav(Ramp(44100)));
  dir.Write("voice/00002.ogg", "this is no Ogg Vorbis stream");
  dir.Write("se/bad.wav", "RIFF....WAVEfmt ");
  // A missing file leaves a playing sound alone.
  ASSERT_TRUE(Manager().Play(kChannelSe, "se\\a.wav", 255, 100));
  EXPECT_FALSE(Manager().Play(kChannelSe, "se\\missing.wav", 1, 100));
  rig.clock.AdvanceBy(100);
  EXPECT_EQ(Manager().GetChannel(kChannelSe)->playing, 1);
  EXPECT_EQ(rig.queue.Notifications(kChannelSe), (std::vector<intptr_t>{kSoundStarted}));
  // A file that is there but cannot be played leaves the channel stopped.
  EXPECT_FALSE(Manager().Play(kChannelSe, "se\\bad.wav", 1, 100));
  EXPECT_EQ(Manager().GetChannel(kChannelSe)->playing, 0);
  EXPECT_EQ(Manager().GetSlot(kChannelSe)->active, 0);
  ASSERT_TRUE(Manager().Play(kChannelVoice, "se\\a.wav", 255, 100));
  EXPECT_FALSE(Manager().Play(kChannelVoice, "voice\\00002.ogg", 1, 100));
  EXPECT_EQ(rig.queue.Notifications(kChannelVoice), (std::vector<intptr_t>{kSoundStarted, kSoundStopped}));
  // Out of range and null names.
  EXPECT_FALSE(Manager().Play(4, "se\\a.wav", 1, 100));
  EXPECT_FALSE(Manager().Play(-1, "se\\a.wav", 1, 100));
  EXPECT_FALSE(Manager().Play(kChannelSe, nullptr, 1, 100));
  Manager().Pause(9, 1);
  Manager().SetVolume(9, 1);
  Manager().StopChannel(-3);
  EXPECT_TRUE(rig.boxes.shown.empty());
}

// Without buffers the device itself still counts as available, and four boxes appear, one per
// channel. The other two failures end with a single box and no device.
TEST_F(SoundManagerTest, DeviceFailuresShowTheirBoxesAndSilenceEverything) {
  dir.Write("se/a.wav", Wav(Ramp(4410)));
  struct Case {
    const char* what;
    bool noDevice, refuseCooperation, refuseBuffers;
    std::vector<std::pair<std::string, std::string>> boxes;  // text, caption (UTF-8)
    bool available;
  } cases[] = {
      {"no device", true, false, false, {{"初期化に失敗しました。", "DirectSound"}}, false},
      {"no cooperation", false, true, false, {{"協調レベル設定に失敗しました。", "DirectSound"}}, false},
      {"no buffers", false, false, true, std::vector<std::pair<std::string, std::string>>(4, {"バッファの作成に失敗", "Error"}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSoundRig failing;
    // Set before the manager is built, because its constructor opens the device and shows the
    // boxes.
    failing.audio.noDevice = c.noDevice;
    failing.audio.refuseCooperation = c.refuseCooperation;
    failing.audio.refuseBuffers = c.refuseBuffers;
    CSoundManager m(&failing.audio, nullptr, failing.services);
    EXPECT_EQ(m.IsAvailable(), c.available);
    ASSERT_EQ(failing.boxes.shown.size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      EXPECT_EQ(failing.boxes.TextUtf8(i), c.boxes[i].first);
      EXPECT_EQ(failing.boxes.CaptionUtf8(i), c.boxes[i].second);
      EXPECT_EQ(failing.boxes.shown[i].style, platform::MB_OK);
    }
    EXPECT_FALSE(m.Play(kChannelSe, "se\\a.wav", 1, 100));
    m.SetVolume(kChannelSe, 50);
    m.SetGain(kChannelSe, 50);
    m.Pause(kChannelSe, 1);
    m.UpdateFades();
    m.StopChannel(kChannelSe);
    failing.clock.AdvanceBy(500);
    EXPECT_TRUE(failing.queue.Notifications(kChannelSe).empty());
  }
  // No factory at all is the same as no device.
  CSoundRig none;
  CSoundManager m(nullptr, nullptr, none.services);
  EXPECT_FALSE(m.IsAvailable());
  EXPECT_EQ(none.boxes.shown.size(), 1u);
}

// 11025 samples at 22050 Hz must become about 22050 frames; ignoring the rate would give half of
// that. The level is constant, so the middle, far from the edges where resampling can ripple, must
// still be near 6000.
TEST_F(SoundManagerTest, OtherFormatsPlayAtTheRightPitch) {
  // Half a second at 22050 Hz lasts half a second on the 44100 Hz channel.
  dir.Write("se/slow.wav", Wav(std::vector<int16_t>(11025, 6000), 1, 22050));
  ASSERT_TRUE(Manager().Play(kChannelSe, "se\\slow.wav", 1, 100));
  rig.clock.AdvanceBy(1500);
  auto heard = HeardFromStart();
  auto [first, last] = Span(heard);
  EXPECT_NEAR(static_cast<double>(last - first), 22050, 64);
  EXPECT_NEAR(heard[(first + last) / 2], 6000, 100);
}

TEST_F(SoundManagerTest, SameRunGivesTheSameBytes) {
  dir.Write("se/a.wav", Wav(Sine(30000, 1, 300)));
  dir.Write("se/b.wav", Wav(Sine(20000, 1, 500)));
  dir.Write("bgm/m01.ogg", EncodeOgg(Sine(44100, 2, 220), 2));
  dir.Write("voice/00001.ogg", EncodeOgg(Sine(8000, 1, 700), 1));
  // Four channels play at once, so the result depends on the order in which threads wake. The
  // virtual clock has to make that order the same in both runs, down to the last byte.
  auto run = [&] {
    CSoundRig r;
    {
      // The inner block destroys the manager before the capture is read, so shutting down is part
      // of the comparison.
      CSoundManager m(&r.audio, nullptr, r.services);
      m.Play(kChannelBgm, "bgm\\m01.ogg", 255, 60);
      r.clock.AdvanceBy(130);
      m.Play(kChannelVoice, "voice\\00001.ogg", 1, 100);
      m.Play(kChannelSe, "se\\a.wav", 2, 80);
      r.clock.AdvanceBy(370);
      m.Play(kChannelEnv, "se\\b.wav", 255, 40);
      m.SetFadeRange(kChannelBgm, 0, 100);
      // From 60 at -3 per tick the music reaches 0 on tick 20, so half of the 40 ticks run without
      // it.
      m.SetFadeStep(kChannelBgm, -3);
      for (int tick = 0; tick < 40; ++tick) {
        m.UpdateFades();
        r.clock.AdvanceBy(40);
      }
    }
    return r.Heard();
  };
  auto first = run();
  auto second = run();
  EXPECT_GT(first.size(), FramesAt(2000) * 2);
  EXPECT_TRUE(first == second);
}

}  // namespace
