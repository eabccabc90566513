// An Ogg Vorbis stream made of arbitrary bytes, opened from memory and read
// through to its end on a mono and a stereo channel.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "media/memory_source.h"
#include "media/ogg_stream.h"

namespace {
constexpr int kMaxFills = 64;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const uint8_t loopSeed = size ? data[0] : 0;
  const platform::AudioFormat targets[] = {{44100, 1, platform::SampleType::S16},
                                           {44100, 2, platform::SampleType::S16}};
  for (const platform::AudioFormat& target : targets) {
    CMemorySource source;
    auto copy = std::make_unique<uint8_t[]>(size ? size : 1);
    if (size) std::memcpy(copy.get(), data, size);
    source.Attach(std::move(copy), static_cast<uint32_t>(size));
    COggStream stream(target);
    if (!stream.OpenMemory(&source)) continue;
    uint8_t loop = loopSeed % 4;
    std::vector<uint8_t> region(2000 * target.channels);
    for (int i = 0; i < kMaxFills; ++i)
      if (!stream.ReadOgg(region.data(), static_cast<uint32_t>(region.size()), loop)) break;
    // A loop that never ends must still fill every region.
    loop = 255;
    for (int i = 0; i < 4; ++i) stream.ReadOgg(region.data(), static_cast<uint32_t>(region.size()), loop);
    stream.Close();
  }
  return 0;
}
