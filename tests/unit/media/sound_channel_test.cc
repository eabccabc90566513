#include "media/sound_channel.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/unit/media/sound_fixture.h"

namespace {

using namespace soundtest;

TEST(SoundChannel, VolumeAndGainMultiplyAsAmplitudes) {
  struct Case {
    int32_t volume, gain, attenuation;
  } cases[] = {
      {100, 100, 0},     {50, 100, -602},  {10, 100, -2000}, {1, 100, -4000}, {1, 1, -8000},
      {0, 100, -10000},  {-5, 100, -10000}, {100, 0, -10000}, {150, 100, 0},
      // A gain above 100 lifts a low volume, never above full level.
      {1, 200, -3397},   {80, 200, 0},     {99, 100, -8},    {100, 50, -602},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.volume << " at gain " << c.gain);
    EXPECT_EQ(CSoundChannel::VolumeToAttenuation(c.volume, c.gain), c.attenuation);
  }
}

TEST(SoundChannel, SetVolumeStoresAndAppliesIt) {
  CSoundRig rig;
  auto device = rig.audio.CreateAudioDevice();
  CSoundChannel channel(device.get(), rig.services, 2);
  ASSERT_TRUE(channel.CreateBuffer(44100, 1, 16));
  EXPECT_EQ(channel.bufferBytes, 176400u);
  EXPECT_EQ(channel.SegmentBytes(), 22050u);
  struct Step {
    enum { Volume, Gain } what;
    int32_t value;
    int32_t storedVolume, storedGain, attenuation;
  } steps[] = {
      {Step::Volume, 150, 100, 100, 0},
      {Step::Volume, -5, -5, 100, -10000},
      {Step::Volume, 50, 50, 100, -602},
      {Step::Gain, 0, 50, 0, -10000},  // silence whatever the volume
      {Step::Gain, 100, 50, 100, -602},  // and the stored volume comes back
      {Step::Gain, 10, 50, 10, -2602},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << (s.what == Step::Volume ? "volume " : "gain ") << s.value);
    EXPECT_TRUE(s.what == Step::Volume ? channel.SetVolume(s.value) : channel.SetGain(s.value));
    EXPECT_EQ(channel.volume, s.storedVolume);
    EXPECT_EQ(channel.gain, s.storedGain);
    EXPECT_EQ(channel.buffer->GetVolume(), s.attenuation);
  }
}

TEST(SoundChannel, WithoutABufferEveryRequestIsIgnored) {
  CSoundRig rig;
  CTempDir dir(true);
  dir.Write("a.wav", Wav(Ramp(100)));
  CSoundChannel channel(nullptr, rig.services, 0);
  EXPECT_FALSE(channel.CreateBuffer(44100, 1, 16));
  ASSERT_EQ(rig.boxes.shown.size(), 1u);
  EXPECT_EQ(rig.boxes.TextUtf8(0), "バッファの作成に失敗");
  EXPECT_EQ(rig.boxes.CaptionUtf8(0), "Error");
  EXPECT_FALSE(channel.SetVolume(50));
  EXPECT_FALSE(channel.SetGain(50));
  EXPECT_FALSE(channel.PlayWave("a.wav", 1));
  EXPECT_FALSE(channel.PlayOgg(nullptr, 0));
  channel.Pause(1);
  EXPECT_TRUE(channel.Stop());
  // Formats a buffer cannot have are refused the same way.
  auto device = rig.audio.CreateAudioDevice();
  CSoundChannel odd(device.get(), rig.services, 1);
  EXPECT_FALSE(odd.CreateBuffer(44100, 1, 12));
  EXPECT_FALSE(odd.CreateBuffer(44100, 3, 16));
  EXPECT_FALSE(odd.CreateBuffer(0, 1, 16));
  EXPECT_TRUE(odd.CreateBuffer(22050, 2, 8));
}

TEST(SoundChannel, ServiceRefillsTheSegmentsTheCursorLeft) {
  CSoundRig rig;
  CTempDir dir(true);
  // Four seconds: more than the buffer holds.
  const std::vector<int16_t> clip = Ramp(4 * 44100);
  dir.Write("a.wav", Wav(clip));
  auto device = rig.audio.CreateAudioDevice();
  CSoundChannel channel(device.get(), rig.services, 3);
  ASSERT_TRUE(channel.CreateBuffer(44100, 1, 16));
  ASSERT_TRUE(channel.PlayWave("a.wav", 1));
  EXPECT_EQ(channel.playing, 1);
  // Right after the start the buffer holds the first two seconds.
  for (int s = 0; s < kSoundSegments; ++s) EXPECT_EQ(channel.segmentStatus[s], 1) << s;
  EXPECT_EQ(channel.waveFile.wavePosition, 2u * 88200);
  // After 1.3 s the cursor stands in segment 5; 0..4 hold the next second.
  rig.clock.AdvanceBy(1300);
  EXPECT_EQ(channel.currentSegment, 5);
  EXPECT_EQ(channel.waveFile.wavePosition, 2u * 88200 + 5 * 22050);
  channel.Stop();
  EXPECT_EQ(channel.playing, 0);
  EXPECT_FALSE(channel.waveFile.IsOpen());
  EXPECT_EQ(channel.buffer->GetCurrentPosition(), 0u);
  EXPECT_FALSE(channel.buffer->IsPlaying());
  EXPECT_EQ(rig.queue.Notifications(3), (std::vector<intptr_t>{kSoundStarted, kSoundStopped}));
}

// The streaming thread sleeps through the services in which the cursor
// cannot yet have left its segment. Checked against the mixer that moves
// the cursor, from every point of a segment and at rates the mixer steps
// through by fractions.
TEST(SoundChannel, IdleIntervalsNeverSleepPastTheCursorLeavingItsSegment) {
  struct Format {
    uint32_t rate;
    uint16_t channels, bits;
  };
  for (const Format f : {Format{44100, 1, 16}, Format{22050, 2, 8}, Format{11025, 2, 16}, Format{48000, 1, 16}}) {
    CSoundRig rig;
    auto device = rig.audio.CreateAudioDevice();
    CSoundChannel channel(device.get(), rig.services, 0);
    ASSERT_TRUE(channel.CreateBuffer(f.rate, f.channels, f.bits));
    const uint32_t segment = channel.SegmentBytes();
    const uint32_t block = channel.Format().BytesPerFrame();
    uint32_t mostIntervals = 0;
    for (uint32_t at = 0; at < 2 * segment; at += 7 * block) {
      channel.buffer->Stop();
      ASSERT_TRUE(channel.buffer->SetCurrentPosition(at));
      channel.buffer->Play(true);
      channel.Service();
      const uint32_t n = channel.IdleIntervals();
      ASSERT_GE(n, 1u);
      mostIntervals = std::max(mostIntervals, n);
      const uint32_t inSegment = channel.currentSegment;
      rig.clock.AdvanceBy(uint64_t{n - 1} * CSoundChannel::kServiceIntervalMs);
      ASSERT_EQ(channel.buffer->GetCurrentPosition() / segment, inSegment)
          << f.rate << " Hz from byte " << at << ", " << n << " intervals";
    }
    // From a segment's start most of its quarter second is slept through.
    EXPECT_GE(mostIntervals, 10u) << f.rate;
  }
}

}  // namespace
