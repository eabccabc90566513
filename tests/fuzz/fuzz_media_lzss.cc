// LzssDecode of arbitrary bytes with a capacity taken from the input; the
// same bytes also go through the encoder and must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/lzss.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) {
    // Hostile input fails anywhere; only a crash or a broken check counts.
    static_cast<void>(LzssDecode(data, size, nullptr, 0));
    return 0;
  }
  size_t capacity = static_cast<size_t>(data[0] | (data[1] << 8)) << 2;
  const uint8_t* stream = data + 2;
  size_t length = size - 2;
  // Exactly the capacity, so the sanitizer sees any write past it.
  std::vector<uint8_t> out(capacity);
  size_t produced = 0;
  static_cast<void>(LzssDecode(stream, length, out.data(), capacity, &produced));
  if (produced > capacity || produced > LzssMaxDecodedSize(length)) std::abort();

  std::vector<uint8_t> packed(LzssEncodeBound(length));
  size_t packedLength = 0;
  if (LzssEncode(stream, length, packed.data(), &packedLength)) {
    std::vector<uint8_t> back(length);
    static_cast<void>(LzssDecode(packed.data(), packedLength, back.data(), back.size(), &produced));
    if (produced != length || std::memcmp(back.data(), stream, length) != 0) std::abort();
  }
  return 0;
}
