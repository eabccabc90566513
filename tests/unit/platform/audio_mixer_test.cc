/*
 * Checks the software mixer, from its buffers with their locks, cursors and volumes to the 16-bit
 * stereo it puts out. In most tests Mix moves the cursors, by as many frames as are asked for. A
 * clocked mixer has no such calls here: its cursors and its frame count follow a virtual clock.
 * Samples are written between Lock and Unlock, and offsets and positions are in bytes.
 */
#include "platform/audio_mixer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/headless/virtual_time.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::AudioFormat;
using platform::CAudioMixer;
using platform::IAudioBuffer;
using platform::SampleType;

const AudioFormat kMono{44100, 1, SampleType::S16};
const AudioFormat kStereo{44100, 2, SampleType::S16};

// Handles a range that wraps at the end of the buffer: the first n1 bytes go to the first region
// and the rest to the second, which is at the start of the buffer.
void Write16(IAudioBuffer& b, uint32_t offset, const std::vector<int16_t>& samples) {
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  ASSERT_TRUE(b.Lock(offset, static_cast<uint32_t>(samples.size() * 2), &p1, &n1, &p2, &n2));
  std::vector<uint8_t> bytes(samples.size() * 2);
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  std::memcpy(p1, bytes.data(), n1);
  if (n2) std::memcpy(p2, bytes.data() + n1, n2);
  ASSERT_TRUE(b.Unlock());
}

// The output is interleaved left and right, so it holds two samples for each frame.
std::vector<int16_t> Mix(CAudioMixer& m, size_t frames) {
  std::vector<int16_t> out(frames * 2);
  m.Mix(out.data(), frames);
  return out;
}

TEST(AudioMixer, MixesPlayingBuffersAtTheirVolumes) {
  auto mixer = CAudioMixer::Create();
  auto mono = mixer->CreateBuffer(kMono, 8);
  auto stereo = mixer->CreateBuffer(kStereo, 16);
  ASSERT_TRUE(mono && stereo);
  Write16(*mono, 0, {1000, 2000, -3000, 30000});
  Write16(*stereo, 0, {10, -10, 20, -20, 30000, 30000, -30000, -30000});
  // Nothing plays yet.
  EXPECT_EQ(Mix(*mixer, 2), std::vector<int16_t>(4, 0));
  mono->Play(true);
  stereo->Play(true);
  // Mono to both sides; sums clamp to 16 bits.
  EXPECT_EQ(Mix(*mixer, 4), (std::vector<int16_t>{1010, 990, 2020, 1980, 27000, 27000, 0, 0}));
  // Volumes are in hundredths of a decibel: -602 is -6.02 dB, a factor of about 0.5, which turns
  // 1000 into 500.
  mono->SetVolume(-602);  // half the amplitude
  stereo->Stop();
  EXPECT_EQ(Mix(*mixer, 2), (std::vector<int16_t>{500, 500, 1000, 1000}));
  mono->SetVolume(platform::kAudioVolumeSilence);
  EXPECT_EQ(Mix(*mixer, 2), std::vector<int16_t>(4, 0));
  // Two frames at half volume and two silent ones make four, the whole buffer, so the cursor is
  // back at 0.
  EXPECT_EQ(mono->GetCurrentPosition(), 0u);  // the silent buffer still moves
  stereo->Play(true);  // on from where it stopped
  EXPECT_EQ(Mix(*mixer, 1), (std::vector<int16_t>{10, -10}));
  // 2 + 4 + 2 + 2 + 1 frames. The first mix counts as well, although nothing was playing.
  EXPECT_EQ(mixer->MixedFrames(), 11u);
}

TEST(AudioMixer, CursorsLoopOrStop) {
  auto mixer = CAudioMixer::Create();
  auto looping = mixer->CreateBuffer(kMono, 10);
  auto once = mixer->CreateBuffer(kMono, 10);
  Write16(*looping, 0, {1, 2, 3, 4, 5});
  Write16(*once, 0, {100, 200, 300, 400, 500});
  ASSERT_TRUE(looping->SetCurrentPosition(6));
  EXPECT_EQ(looping->GetCurrentPosition(), 6u);
  EXPECT_TRUE(looping->SetCurrentPosition(7));  // rounded down to a frame
  EXPECT_EQ(looping->GetCurrentPosition(), 6u);
  // The buffer is 10 bytes long, so 8 is the last frame's offset and 10 is already outside.
  EXPECT_FALSE(looping->SetCurrentPosition(10));
  looping->Play(true);
  once->Play(false);
  auto out = Mix(*mixer, 7);
  std::vector<int16_t> left;
  for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
  // The looping buffer starts at frame 3, so the sums are 4 + 100, 5 + 200, 1 + 300 and so on.
  // After five frames the other buffer has stopped and only 4 and 5 are left.
  EXPECT_EQ(left, (std::vector<int16_t>{104, 205, 301, 402, 503, 4, 5}));
  EXPECT_TRUE(looping->IsPlaying());
  EXPECT_FALSE(once->IsPlaying());
  // Frame 3 plus 7 mixed frames is 10, which is twice the length of 5 and so the start again.
  EXPECT_EQ(looping->GetCurrentPosition(), 0u);
}

TEST(AudioMixer, LocksGiveOneOrTwoRegions) {
  auto mixer = CAudioMixer::Create();
  auto b = mixer->CreateBuffer(kMono, 20);
  void* p1;
  void* p2;
  uint32_t n1, n2;
  ASSERT_TRUE(b->Lock(4, 8, &p1, &n1, &p2, &n2));
  EXPECT_EQ(n1, 8u);
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(n2, 0u);
  // One lock at a time.
  EXPECT_FALSE(b->Lock(0, 2, &p1, &n1, &p2, &n2));
  ASSERT_TRUE(b->Unlock());
  EXPECT_FALSE(b->Unlock());
  // Only 4 bytes are left after offset 16 of 20, so the other 4 come from the start of the buffer.
  ASSERT_TRUE(b->Lock(16, 8, &p1, &n1, &p2, &n2));
  EXPECT_EQ(n1, 4u);
  EXPECT_EQ(n2, 4u);
  std::memset(p1, 0x11, n1);
  std::memset(p2, 0x22, n2);
  ASSERT_TRUE(b->Unlock());
  // The regions held the old contents, and what was written landed at
  // both ends.
  ASSERT_TRUE(b->Lock(0, 20, &p1, &n1, &p2, &n2));
  const uint8_t* bytes = static_cast<const uint8_t*>(p1);
  EXPECT_EQ(bytes[0], 0x22);
  EXPECT_EQ(bytes[3], 0x22);
  // The first byte after the second region: it is still zero, as a new buffer starts out.
  EXPECT_EQ(bytes[4], 0x00);
  EXPECT_EQ(bytes[16], 0x11);
  EXPECT_EQ(bytes[19], 0x11);
  ASSERT_TRUE(b->Unlock());
  struct Bad {
    uint32_t offset, bytes;
  } bad[] = {{20, 2}, {0, 22}, {0, 0}, {100, 2}};
  for (const Bad& c : bad) EXPECT_FALSE(b->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2)) << c.offset << " " << c.bytes;
  // A wrapping range needs somewhere to put the second region.
  EXPECT_FALSE(b->Lock(16, 8, &p1, &n1, nullptr, nullptr));
}

// Refused are sizes that are empty or not whole frames, three channels, float samples and a rate
// of zero. The last three have sizes of whole frames, so it is the format that fails.
TEST(AudioMixer, BufferFormatsAndVolumes) {
  auto mixer = CAudioMixer::Create();
  struct Case {
    AudioFormat format;
    uint32_t bytes;
    bool made;
  } cases[] = {
      {kMono, 176400, true}, {kStereo, 352800, true}, {{22050, 1, SampleType::U8}, 100, true},
      {kMono, 3, false},     {kMono, 0, false},       {{44100, 3, SampleType::S16}, 600, false},
      {{44100, 1, SampleType::F32}, 400, false},      {{0, 1, SampleType::S16}, 400, false},
  };
  for (const Case& c : cases) EXPECT_EQ(mixer->CreateBuffer(c.format, c.bytes) != nullptr, c.made) << c.bytes;
  auto b = mixer->CreateBuffer(kMono, 4);
  EXPECT_FALSE(b->SetVolume(1));
  EXPECT_FALSE(b->SetVolume(-10001));
  EXPECT_TRUE(b->SetVolume(-2000));
  EXPECT_EQ(b->GetVolume(), -2000);
  // Gains are fixed point with 65536 for full level. -2000 is -20 dB, a tenth of that: 6553.6,
  // rounded to 6554. The lowest volume gives exactly 0, although the formula alone would give
  // about 0.66 and round to 1.
  EXPECT_EQ(CAudioMixer::GainFromVolume(0), 65536);
  EXPECT_EQ(CAudioMixer::GainFromVolume(-2000), 6554);
  EXPECT_EQ(CAudioMixer::GainFromVolume(-10000), 0);
}

TEST(AudioMixer, EightBitAndOtherRates) {
  auto mixer = CAudioMixer::Create();
  // 8-bit: 0x80 is silence.
  auto u8 = mixer->CreateBuffer({44100, 1, SampleType::U8}, 2);
  void* p1;
  void* p2;
  uint32_t n1, n2;
  ASSERT_TRUE(u8->Lock(0, 2, &p1, &n1, &p2, &n2));
  static_cast<uint8_t*>(p1)[0] = 0xC0;
  static_cast<uint8_t*>(p1)[1] = 0x80;
  u8->Unlock();
  u8->Play(true);
  // (0xC0 - 0x80) * 256 = 16384, on both sides since the buffer is mono.
  EXPECT_EQ(Mix(*mixer, 2), (std::vector<int16_t>{16384, 16384, 0, 0}));
  u8->Stop();
  // A 22050 Hz buffer takes each frame twice.
  auto half = mixer->CreateBuffer({22050, 1, SampleType::S16}, 8);
  Write16(*half, 0, {1, 2, 3, 4});
  half->Play(true);
  auto out = Mix(*mixer, 8);
  std::vector<int16_t> left;
  for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
  EXPECT_EQ(left, (std::vector<int16_t>{1, 1, 2, 2, 3, 3, 4, 4}));
}

// There is no Mix call in this test: reading a position or the frame count gives the state at the
// current virtual time. 10 ms are 441 frames of 2 bytes.
TEST(AudioMixer, ClockedCursorsFollowTheClock) {
  platform::CVirtualTime time;
  auto mixer = CAudioMixer::CreateClocked(time, nullptr);
  // 176400 bytes are 88200 mono frames, two seconds of sound, so a further two seconds bring the
  // cursor back to the same place.
  auto b = mixer->CreateBuffer(kMono, 176400);
  time.AdvanceTo(1000);
  b->Play(true);
  time.AdvanceTo(1010);
  EXPECT_EQ(b->GetCurrentPosition(), 441u * 2);
  time.AdvanceTo(3010);  // two seconds: once round the buffer
  EXPECT_EQ(b->GetCurrentPosition(), 441u * 2);
  b->Stop();
  time.AdvanceTo(5000);
  EXPECT_EQ(b->GetCurrentPosition(), 441u * 2);
  // The count covers all five seconds on the clock, including those before Play and after Stop.
  EXPECT_EQ(mixer->MixedFrames(), 44100u * 5);
  // Silent devices run the same way.
  auto silent = platform::CreateSilentAudio(time)->CreateAudioDevice();
  ASSERT_TRUE(silent);
  EXPECT_TRUE(silent->SetCooperativeLevel(nullptr, true));
  auto s = silent->CreateBuffer(kMono, 176400);
  s->Play(true);
  time.AdvanceTo(5100);
  // Play came at 5000 ms, so only the 100 ms since then count, not the time the clock had already
  // run.
  EXPECT_EQ(s->GetCurrentPosition(), 4410u * 2);
}

}  // namespace
