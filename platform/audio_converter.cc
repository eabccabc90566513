// Sample-format conversion through libswresample.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "platform/platform.h"

namespace platform {

namespace {

constexpr uint16_t kMaxChannels = 8;
constexpr uint32_t kMaxRate = 384000;

AVSampleFormat ToAv(SampleType type) {
  switch (type) {
    case SampleType::U8: return AV_SAMPLE_FMT_U8;
    case SampleType::S16: return AV_SAMPLE_FMT_S16;
    case SampleType::S24:  // unpacked to 32 bits before conversion
    case SampleType::S32: return AV_SAMPLE_FMT_S32;
    case SampleType::F32: return AV_SAMPLE_FMT_FLT;
  }
  return AV_SAMPLE_FMT_NONE;
}

// At least one channel keeps BytesPerFrame above 0, which PendingFrames divides by; the rate limit
// keeps the casts to int in Init exact.
bool Supported(const AudioFormat& f) {
  return f.channels >= 1 && f.channels <= kMaxChannels && f.rate >= 1 && f.rate <= kMaxRate;
}

// Push converts input at once and appends the result to output_; Pull takes it from the front by
// moving head_. The two need not match in size, and Drain adds the tail that the resampler still
// holds once the input has ended.
class CSwrConverter : public IAudioConverter {
 public:
  CSwrConverter(const AudioFormat& from, const AudioFormat& to) : from_(from), to_(to) {}
  ~CSwrConverter() override { swr_free(&swr_); }

  bool Init() {
    // Reset calls this again, so the old context is released first, and its held-back samples go
    // with it.
    swr_free(&swr_);
    AVChannelLayout in{}, out{};
    av_channel_layout_default(&in, from_.channels);
    av_channel_layout_default(&out, to_.channels);
    int rc = swr_alloc_set_opts2(&swr_, &out, ToAv(to_.type), static_cast<int>(to_.rate), &in,
                                 ToAv(from_.type), static_cast<int>(from_.rate), 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    // A mono source plays at its own level on both sides, as a mono buffer
    // does; the resampler's default would take 3 dB off each side.
    if (rc >= 0 && swr_ && from_.channels == 1 && to_.channels == 2) {
      static const double kBothSides[2] = {1.0, 1.0};
      // The matrix has to be in place before swr_init, which builds the mixing from it. Stride 1
      // fits one input channel per output row.
      rc = swr_set_matrix(swr_, kBothSides, 1);
    }
    if (rc < 0 || !swr_ || swr_init(swr_) < 0) {
      // swr_free also nulls the pointer, which is what makes later Push and Drain calls return
      // false.
      swr_free(&swr_);
      return false;
    }
    return true;
  }

  // A failed allocation fails the conversion; it never ends the program.
  bool Push(const void* frames, uint32_t frameCount) override {
    try {
      return PushFrames(frames, frameCount);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  bool Drain() override {
    if (!swr_) return false;
    try {
      return Convert(nullptr, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  uint32_t Pull(void* out, uint32_t maxFrames) override {
    const uint32_t block = to_.BytesPerFrame();
    uint32_t n = std::min<uint32_t>(maxFrames, PendingFrames());
    if (n == 0) return 0;
    std::memcpy(out, output_.data() + head_, static_cast<size_t>(n) * block);
    head_ += static_cast<size_t>(n) * block;
    // Once all is taken the queue starts over at the front; clear keeps the capacity for the next
    // Push.
    if (head_ == output_.size()) {
      output_.clear();
      head_ = 0;
    }
    return n;
  }

  uint32_t PendingFrames() const override {
    return static_cast<uint32_t>((output_.size() - head_) / to_.BytesPerFrame());
  }

  void Reset() override {
    output_.clear();
    head_ = 0;
    // If this fails swr_ is null, and the failure shows at the next Push or Drain.
    Init();
  }

 private:
  bool PushFrames(const void* frames, uint32_t frameCount) {
    if (!swr_) return false;
    if (frameCount == 0) return true;
    const uint8_t* input = static_cast<const uint8_t*>(frames);
    if (from_.type == SampleType::S24) {
      size_t samples = static_cast<size_t>(frameCount) * from_.channels;
      unpacked_.resize(samples);
      for (size_t i = 0; i < samples; ++i) {
        const uint8_t* p = input + i * 3;
        // The three bytes go to the top of the 32-bit sample, so the sign bit lands in place and
        // full scale is kept: 56 34 12 becomes 0x12345600. The shifts are unsigned because
        // shifting into a signed top bit is best avoided.
        unpacked_[i] = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) |
                                            (static_cast<uint32_t>(p[1]) << 16) |
                                            (static_cast<uint32_t>(p[2]) << 24));
      }
      input = reinterpret_cast<const uint8_t*>(unpacked_.data());
    }
    return Convert(&input, static_cast<int>(frameCount));
  }

  // Converts everything given (or the held-back rest, for null input) onto
  // the end of the output queue.
  bool Convert(const uint8_t** input, int frameCount) {
    const uint32_t block = to_.BytesPerFrame();
    // Taken bytes are removed only when they exceed half the queue, so fewer bytes move than are
    // dropped: with 4000 queued and 2500 taken, 1500 move.
    if (head_ > 0 && head_ * 2 > output_.size()) {
      output_.erase(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
    for (;;) {
      int room = swr_get_out_samples(swr_, frameCount);
      if (room < 0) return false;
      // The estimate is an upper bound in frames; the extra 64 keep the space above zero even when
      // it is 0.
      room += 64;
      size_t old = output_.size();
      output_.resize(old + static_cast<size_t>(room) * block);
      uint8_t* dst = output_.data() + old;
      int made = swr_convert(swr_, &dst, room, input, frameCount);
      if (made < 0) {
        // Drops the space just added, so a failed call leaves no unwritten bytes for Pull to hand
        // out.
        output_.resize(old);
        return false;
      }
      // Cuts the queue back from the space reserved to the frames really made.
      output_.resize(old + static_cast<size_t>(made) * block);
      // Input is taken whole on the first call; only draining may need more
      // rounds to empty what the resampler holds.
      if (input || made == 0) return true;
      frameCount = 0;
    }
  }

  AudioFormat from_, to_;
  SwrContext* swr_ = nullptr;
  std::vector<uint8_t> output_;
  // Byte offset of the first output not yet pulled; always a whole number of frames.
  size_t head_ = 0;
  std::vector<int32_t> unpacked_;
};

}  // namespace

std::unique_ptr<IAudioConverter> CreateAudioConverter(const AudioFormat& from, const AudioFormat& to) {
  if (!Supported(from) || !Supported(to)) return nullptr;
  // The resampler writes straight into the queue, and ToAv gives 4-byte samples for S24 where
  // BytesPerFrame counts 3, so S24 could not be an output type.
  if (to.type != SampleType::U8 && to.type != SampleType::S16) return nullptr;
  auto converter = std::make_unique<CSwrConverter>(from, to);
  if (!converter->Init()) return nullptr;
  return converter;
}

}  // namespace platform
