/*
 * Pushes a constant level through platform converters and checks the length and level of what
 * comes out. Each case follows the same order: push the input, drain, size the output by the
 * pending frames, then pull them all. The formats that must be refused follow at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace {

using platform::AudioFormat;
using platform::SampleType;

const AudioFormat kMono{44100, 1, SampleType::S16};
const AudioFormat kStereo{44100, 2, SampleType::S16};

TEST(AudioConverter, ChangesRateChannelsAndSampleType) {
  struct Case {
    const char* what;
    AudioFormat from, to;
    double ratio;
  } cases[] = {
      {"up", {22050, 1, SampleType::S16}, kMono, 2.0},
      {"down", {48000, 2, SampleType::S16}, kStereo, 44100.0 / 48000},
      {"stereo to mono", kStereo, kMono, 1.0},
      // A mono sound keeps its level on both sides, as a mono buffer plays.
      {"mono to stereo", {44100, 1, SampleType::S16}, kStereo, 1.0},
      {"mono to stereo, up", {22050, 1, SampleType::S16}, kStereo, 2.0},
      {"float", {44100, 1, SampleType::F32}, kMono, 1.0},
      {"24-bit", {44100, 1, SampleType::S24}, kMono, 1.0},
      {"32-bit", {44100, 1, SampleType::S32}, kMono, 1.0},
      {"8-bit", {44100, 1, SampleType::U8}, kMono, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto conv = platform::CreateAudioConverter(c.from, c.to);
    ASSERT_TRUE(conv);
    // Half of full scale in every input type.
    const uint32_t frames = 4410;
    std::vector<uint8_t> in(frames * c.from.BytesPerFrame());
    // Counts samples, not frames, so each channel gets the same level. The bytes are
    // little-endian: 0x4000 is 16384, half of 32768, and for U8 0xC0 lies 64 of 128 steps above
    // the middle.
    for (size_t i = 0; i < in.size() / platform::SampleBytes(c.from.type); ++i) {
      uint8_t* p = in.data() + i * platform::SampleBytes(c.from.type);
      switch (c.from.type) {
        case SampleType::U8: *p = 0xC0; break;
        case SampleType::S16: p[0] = 0x00, p[1] = 0x40; break;
        case SampleType::S24: p[0] = 0, p[1] = 0, p[2] = 0x40; break;
        case SampleType::S32: p[0] = 0, p[1] = 0, p[2] = 0, p[3] = 0x40; break;
        case SampleType::F32: { float h = 0.5f; std::memcpy(p, &h, 4); } break;
      }
    }
    ASSERT_TRUE(conv->Push(in.data(), frames));
    // Drain has to come before the frames are counted. The length may be off by 4 frames only, so
    // input still held back in the converter would show as missing.
    ASSERT_TRUE(conv->Drain());
    std::vector<int16_t> out(conv->PendingFrames() * c.to.channels);
    EXPECT_EQ(conv->Pull(out.data(), conv->PendingFrames()), out.size() / c.to.channels);
    EXPECT_NEAR(static_cast<double>(out.size() / c.to.channels), frames * c.ratio, 4);
    // Mixing channels down may weigh them; spreading mono over two may not.
    const int tolerance = c.from.channels <= c.to.channels ? 150 : 6000;
    // Rounds down to the first channel of a frame, so that mid + ch stays within that frame. The
    // middle is far from both ends, where resampling can bend a constant level.
    const size_t mid = out.size() / 2 / c.to.channels * c.to.channels;
    for (int ch = 0; ch < c.to.channels; ++ch) EXPECT_NEAR(out[mid + ch], 16384, tolerance) << "channel " << ch;
    // One pull of the pending count must empty the converter.
    EXPECT_EQ(conv->PendingFrames(), 0u);
  }
  // No channels, float output and a rate of zero each give null instead of a converter.
  EXPECT_FALSE(platform::CreateAudioConverter({44100, 0, SampleType::S16}, kMono));
  EXPECT_FALSE(platform::CreateAudioConverter(kMono, {44100, 1, SampleType::F32}));
  EXPECT_FALSE(platform::CreateAudioConverter({0, 1, SampleType::S16}, kMono));
}

}  // namespace
