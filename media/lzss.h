// The LZSS codec of archive members and "*" compressed files: a 4096-byte
// ring window cleared to zero, matches of 3 to 18 bytes, groups of one flag
// byte (least significant bit first, 1 = literal) and up to eight items.
// The stream carries no length; the unpacked size is kept beside it.
//
// Every call keeps its own state, so any number of decodes and encodes may
// run side by side.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kLzssWindowSize = 4096;  // N
constexpr int kLzssMaxMatch = 18;      // F
constexpr int kLzssThreshold = 2;      // a reference covers more than this
constexpr int kLzssStartPosition = kLzssWindowSize - kLzssMaxMatch;  // 4078

// Decodes until the source is used up or `capacity` bytes have been written;
// never reads past `sourceLength` nor writes past `capacity`. Always true;
// the number of bytes written goes to `outLength` when given, so a caller
// can tell a stream that ends short.
[[nodiscard]] bool LzssDecode(const uint8_t* source, size_t sourceLength, uint8_t* destination, size_t capacity,
                              size_t* outLength = nullptr);

// Encodes the whole source into `destination`, which must hold
// LzssEncodeBound(sourceLength) bytes, and sets `outLength`. An empty source
// writes nothing, leaves `outLength` untouched and returns false.
[[nodiscard]] bool LzssEncode(const uint8_t* source, size_t sourceLength, uint8_t* destination, size_t* outLength);

// The longest stream the encoder can produce: all literals, one flag byte per
// eight of them.
constexpr size_t LzssEncodeBound(size_t sourceLength) { return sourceLength + (sourceLength + 7) / 8; }

// The most bytes a stream of `streamLength` bytes can decode to: every
// 17 bytes one flag byte and eight references of 18 bytes. An unpacked size
// claimed beyond this cannot be true, so callers refuse it instead of
// allocating for it.
constexpr uint64_t LzssMaxDecodedSize(uint64_t streamLength) {
  return (streamLength + 16) / 17 * (8 * kLzssMaxMatch);
}
