#include "media/sound_converter.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t kChunkBytes = 8192;  // source bytes read at a time
constexpr uint8_t kLoopForever = 255;
}  // namespace

bool CSoundConverter::Open(const platform::AudioFormat& source, const platform::AudioFormat& target) {
  Close();
  converter_ = platform::CreateAudioConverter(source, target);
  if (!converter_) return false;
  source_ = source;
  target_ = target;
  return true;
}

void CSoundConverter::Close() {
  converter_.reset();
  input_.clear();
  passBytes_ = 0;
  ended_ = false;
}

bool CSoundConverter::Finished() const { return !converter_ || (ended_ && converter_->PendingFrames() == 0); }

bool CSoundConverter::Fill(uint8_t* region, uint32_t length, uint8_t& loop, ISoundPass& source) {
  if (!region) return false;
  if (!converter_) {
    std::memset(region, 0, length);
    return false;
  }
  const uint32_t outBlock = target_.BytesPerFrame();
  const uint32_t inBlock = source_.BytesPerFrame();
  chunk_.resize(kChunkBytes);
  uint32_t produced = 0;
  while (length - produced >= outBlock) {
    produced += converter_->Pull(region + produced, (length - produced) / outBlock) * outBlock;
    if (length - produced < outBlock || ended_) break;

    int64_t got = source.ReadSource(chunk_.data(), kChunkBytes);
    if (got > 0) {
      passBytes_ += static_cast<uint64_t>(got);
      input_.insert(input_.end(), chunk_.data(), chunk_.data() + got);
      uint32_t frames = static_cast<uint32_t>(input_.size() / inBlock);
      if (frames && !converter_->Push(input_.data(), frames)) {
        ended_ = true;
        continue;
      }
      input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(frames) * inBlock);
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
