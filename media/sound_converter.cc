#include "media/sound_converter.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint8_t kLoopForever = 255;
}  // namespace

bool CSoundConverter::Open(const platform::AudioFormat& source, const platform::AudioFormat& target) {
  Close();
  if (!SourceFormatAllowed(source)) return false;
  converter_ = platform::CreateAudioConverter(source, target);
  if (!converter_) return false;
  source_ = source;
  target_ = target;
  return true;
}

void CSoundConverter::Close() {
  converter_.reset();
  input_.clear();
  inputHead_ = 0;
  passBytes_ = 0;
  ended_ = false;
}

bool CSoundConverter::Finished() const { return !converter_ || (ended_ && converter_->PendingFrames() == 0); }

size_t CSoundConverter::HeldBytes() const {
  if (!converter_) return 0;
  return input_.size() - inputHead_ + static_cast<size_t>(converter_->PendingFrames()) * target_.BytesPerFrame();
}

uint32_t CSoundConverter::SourceFramesFor(uint32_t outFrames) const {
  const uint64_t frames = (static_cast<uint64_t>(outFrames) * source_.rate + target_.rate - 1) / target_.rate;
  return static_cast<uint32_t>(std::min<uint64_t>(frames + 1, UINT32_MAX));
}

bool CSoundConverter::Fill(uint8_t* region, uint32_t length, uint8_t& loop, ISoundPass& source) {
  if (!region) return false;
  if (!converter_) {
    std::memset(region, 0, length);
    return false;
  }
  const uint32_t outBlock = target_.BytesPerFrame();
  const uint32_t inBlock = source_.BytesPerFrame();
  uint32_t produced = 0;
  while (length - produced >= outBlock) {
    produced += converter_->Pull(region + produced, (length - produced) / outBlock) * outBlock;
    if (length - produced < outBlock || ended_) break;

    // Whole frames already read go first, only as many as the rest of the
    // region takes; the others wait for the next step or the next fill.
    const uint32_t whole = static_cast<uint32_t>((input_.size() - inputHead_) / inBlock);
    if (whole > 0) {
      const uint32_t frames = std::min(whole, SourceFramesFor((length - produced) / outBlock));
      if (!converter_->Push(input_.data() + inputHead_, frames)) {
        ended_ = true;
        continue;
      }
      inputHead_ += static_cast<size_t>(frames) * inBlock;
      continue;
    }

    // Only a part of a frame is left: keep it and read on.
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(inputHead_));
    inputHead_ = 0;
    const size_t kept = input_.size();
    input_.resize(kept + kChunkBytes);
    int64_t got = source.ReadSource(input_.data() + kept, kChunkBytes);
    input_.resize(kept + static_cast<size_t>(std::max<int64_t>(got, 0)));
    if (got > 0) {
      passBytes_ += static_cast<uint64_t>(got);
      continue;
    }
    if (got == 0) {
      if (loop != 0 && loop != kLoopForever) --loop;
      // A pass that gave nothing would repeat for ever without a sound.
      if (loop != 0 && passBytes_ > 0 && source.Rewind()) {
        passBytes_ = 0;
        input_.clear();
        continue;
      }
    }
    converter_->Drain();
    ended_ = true;
  }
  // Silence after the end, and for a region that is not whole frames.
  std::memset(region + produced, 0, length - produced);
  return produced > 0;
}
