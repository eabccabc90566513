/*
 * Runs CSoundConverter on a synthetic source held in memory and measures what it keeps, takes and
 * gives. The source counts the bytes it hands over, so the first test can compare that count
 * around each fill with what the region needed, then check the totals over two passes. The second
 * test probes the limits of the source formats that Open accepts.
 */
#include "media/sound_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using platform::AudioFormat;
using platform::SampleType;

const AudioFormat kMono{44100, 1, SampleType::S16};
const AudioFormat kStereo{44100, 2, SampleType::S16};

// A pass of mid-level samples that counts what is asked of it.
class CCountingPass : public ISoundPass {
 public:
  // Writes just the top byte of each little-endian sample, which gives half of full scale in each
  // format: U8 0xC0 is 64 above its midpoint 128, S16 becomes 0x4000 and S32 0x40000000.
  CCountingPass(const AudioFormat& format, uint32_t frames) : data_(size_t{frames} * format.BytesPerFrame()) {
    const uint32_t sample = platform::SampleBytes(format.type);
    for (size_t i = 0; i + sample <= data_.size(); i += sample) {
      if (format.type == SampleType::U8) data_[i] = 0xC0;
      else data_[i + sample - 1] = format.type == SampleType::F32 ? 0x3F : 0x40;  // F32: 0.5 = 0x3F000000
    }
  }
  // Past the end this returns 0 until Rewind is called.
  int64_t ReadSource(uint8_t* buffer, uint32_t count) override {
    const size_t take = std::min<size_t>(count, data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, take);
    position_ += take;
    delivered += take;
    return static_cast<int64_t>(take);
  }
  // Leaves `delivered` alone, so the count runs on across passes and region sizes; the test works
  // with differences.
  bool Rewind() override {
    position_ = 0;
    return true;
  }
  uint64_t delivered = 0;

 private:
  std::vector<uint8_t> data_;
  size_t position_ = 0;
};

TEST(SoundConverter, HoldsLittleBetweenFillsWhateverTheRates) {
  struct Case {
    const char* what;
    AudioFormat from, to;
  } cases[] = {
      {"1000 Hz 8-bit mono up to stereo", {1000, 1, SampleType::U8}, kStereo},
      {"1000 Hz eight channels", {1000, 8, SampleType::S16}, kStereo},
      {"1000 Hz 32-bit to 8-bit", {1000, 2, SampleType::S32}, {22050, 1, SampleType::U8}},
      {"384000 Hz eight channels down", {384000, 8, SampleType::S16}, kStereo},
      {"384000 Hz float mono", {384000, 1, SampleType::F32}, kMono},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t sourceFrames = c.from.rate / 2;  // half a second a pass
    CCountingPass pass(c.from, sourceFrames);
    CSoundConverter converter;
    ASSERT_TRUE(converter.Open(c.from, c.to));
    // 4 bytes for kStereo, which makes the second term of the bound 8192 bytes.
    const uint32_t outBlock = c.to.BytesPerFrame();
    // What a fill may leave over: one chunk of source, and the output of
    // the few dozen source frames the resampler's filter spans (at most
    // 44.1 output frames each).
    const size_t bound = CSoundConverter::kChunkBytes + 2048 * size_t{outBlock};
    // Channel-sized regions and small ones, which need many steps.
    for (uint32_t regionFrames : {c.to.rate / 4, 100u}) {
      SCOPED_TRACE(regionFrames);
      std::vector<uint8_t> region(size_t{regionFrames} * outBlock);
      uint8_t loop = 2;
      uint64_t produced = 0, asked = 0;
      // The previous region size left the source at its end.
      ASSERT_TRUE(pass.Rewind());
      // The cap turns a converter that never finishes into a failed expectation instead of a hang;
      // 100-frame regions need about 441 fills for one second at 44100 Hz.
      for (int i = 0; i < 1000 && !converter.Finished(); ++i) {
        const uint64_t before = pass.delivered;
        converter.Fill(region.data(), static_cast<uint32_t>(region.size()), loop, pass);
        ASSERT_LE(converter.HeldBytes(), bound) << "fill " << i;
        // Never more source than the region needs and one chunk.
        const uint64_t need = (uint64_t{regionFrames} * c.from.rate / c.to.rate + 2) * c.from.BytesPerFrame();
        // For 100 frames at 44100 Hz from 1000 Hz 8-bit mono, `need` is 100 * 1000 / 44100 = 2,
        // plus 2, so 4 bytes.
        ASSERT_LE(pass.delivered - before, need + CSoundConverter::kChunkBytes) << "fill " << i;
        asked += pass.delivered - before;
        // Counts the last region in full even if the sound ends inside it, so the total can only
        // be checked from below.
        produced += region.size();
      }
      EXPECT_TRUE(converter.Finished());
      EXPECT_EQ(loop, 0);
      // Exact: two passes of 500 one-byte frames must ask for 1000 bytes, none skipped or read
      // again.
      EXPECT_EQ(asked, 2 * uint64_t{sourceFrames} * c.from.BytesPerFrame());
      // Both passes came out whole, at the target rate.
      EXPECT_GE(produced / outBlock, 2 * uint64_t{sourceFrames} * c.to.rate / c.from.rate - 64);
      // Clears the finished state, which would otherwise end the next region size's loop before
      // its first fill.
      ASSERT_TRUE(converter.Open(c.from, c.to));
    }
  }
}

// Both ends of each range are included: 1000 to 384000 Hz, 1 to 8 channels. The target stays
// kStereo, so the source format alone decides.
TEST(SoundConverter, RefusesRatesAndChannelCountsNoSoundHas) {
  struct Case {
    AudioFormat from;
    bool opens;
  } cases[] = {
      {{1, 1, SampleType::S16}, false},      {{999, 1, SampleType::S16}, false},
      {{1000, 1, SampleType::S16}, true},    {{384000, 1, SampleType::S16}, true},
      {{384001, 1, SampleType::S16}, false}, {{44100, 0, SampleType::S16}, false},
      {{44100, 8, SampleType::S16}, true},   {{44100, 9, SampleType::S16}, false},
  };
  for (const Case& c : cases) {
    CSoundConverter converter;
    EXPECT_EQ(converter.Open(c.from, kStereo), c.opens) << c.from.rate << " Hz, " << c.from.channels;
    EXPECT_EQ(converter.IsOpen(), c.opens);
  }
}

}  // namespace
