/*
 * Checks the LZSS encoder and decoder against fixed byte vectors, against each other, and against
 * a slow decoder kept here. Encode and Decode wrap the calls with their own buffers, so the tests
 * can compare whole byte vectors. The generators have fixed seeds, so a failing round gives the
 * same bytes again on the next run. Round trips cover streams the encoder writes; arbitrary bytes
 * cover streams it did not write, and there ReferenceDecode sets the expected result.
 */
#include "media/lzss.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<uint8_t>(x));
  return b;
}
Bytes S(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Encode(const Bytes& src) {
  Bytes out(LzssEncodeBound(src.size()) + 1, 0xCC);
  size_t n = 12345;
  bool ok = LzssEncode(src.data(), src.size(), out.data(), &n);
  // A refusal becomes an empty vector. A real stream holds at least a flag byte and one item, so
  // the round-trip test can tell the two apart by emptiness.
  if (!ok) return Bytes{};
  out.resize(n);
  return out;
}

// The decoder exactly as the format describes it: a zeroed ring window, one
// byte at a time. The fast decoder must agree with it on every input.
Bytes ReferenceDecode(const Bytes& src, size_t capacity) {
  uint8_t window[4096] = {};
  // Writing starts at 4078, which is 4096 less the longest reference of 18 bytes.
  unsigned r = 4078, flags = 0;
  size_t in = 0;
  Bytes out;
  for (;;) {
    flags >>= 1;
    // The 0xFF00 loaded with a flag byte counts its items: each shift moves those bits down, and
    // bit 8 becomes zero on the eighth shift, when the next flag byte is due.
    if (!(flags & 0x100)) {
      if (in >= src.size()) break;
      flags = src[in++] | 0xFF00;
    }
    if (flags & 1) {
      if (in >= src.size() || out.size() >= capacity) break;
      uint8_t c = src[in++];
      out.push_back(c);
      window[r] = c;
      r = (r + 1) & 4095;
    } else {
      if (src.size() - in < 2) break;
      unsigned a = src[in++], b = src[in++];
      // The position has 12 bits, the upper four from the high half of the second byte. EE F4
      // gives position 0xFEE, or 4078, and length 4 + 3 = 7.
      unsigned pos = a | ((b & 0xF0) << 4), len = (b & 0x0F) + 3;
      // Byte by byte, because a reference may read what it has just written: after one "a" at
      // 4078, EE F4 repeats it seven times.
      for (unsigned k = 0; k < len; ++k) {
        if (out.size() >= capacity) return out;
        uint8_t c = window[(pos + k) & 4095];
        out.push_back(c);
        window[r] = c;
        r = (r + 1) & 4095;
      }
    }
    if (out.size() >= capacity) break;
  }
  return out;
}

Bytes Decode(const Bytes& src, size_t capacity) {
  // Guard bytes behind the capacity catch any write past it.
  Bytes out(capacity + 64, 0xA5);
  size_t n = 0;
  // A stream that breaks off or meets the capacity still counts as success; only the length in n
  // shows how far decoding went.
  EXPECT_TRUE(LzssDecode(src.data(), src.size(), out.data(), capacity, &n));
  for (size_t i = capacity; i < out.size(); ++i)
    if (out[i] != 0xA5) {
      ADD_FAILURE() << "wrote past the capacity at " << i;
      break;
    }
  out.resize(n);
  return out;
}

// Script-like text, a picture-like gradient and noise, as game data mixes them.
Bytes MixedData(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  b.reserve(size);
  const char* words[] = {"/MES 12 \x88\xA2\x82\xA4", "\x81\x75\x82\xB1\x82\xF1\x81\x76", "#label\r\n",
                         "/WAIT 40\r\n", "%BG%\\bg01.bmp "};
  while (b.size() < size) {
    switch (rng() % 3) {
      case 0: {
        for (int i = 0; i < 40 && b.size() < size; ++i) {
          std::string w = words[rng() % 5];
          b.insert(b.end(), w.begin(), w.end());
        }
        break;
      }
      case 1:
        // Three interleaved channels 40 apart, each rising by one every 7 bytes: i = 7 gives 1 +
        // 40 = 41.
        for (int i = 0; i < 3000; ++i) b.push_back(static_cast<uint8_t>((i / 7 + (i % 3) * 40) & 0xFF));
        break;
      default:
        for (int i = 0; i < 1500; ++i) b.push_back(static_cast<uint8_t>(rng()));
    }
  }
  // The last block may run past the size, so the surplus is cut off here.
  b.resize(size);
  return b;
}

// In the 100-byte case the first reference brings the output to 19 bytes. Its 19th byte went to
// window position 0, so the next reference, 00 0F, starts there and overlaps itself.
TEST(Lzss, EncodesTheKnownVectors) {
  struct Case {
    const char* what;
    Bytes source;
    Bytes stream;
  } cases[] = {
      {"three literals", S("abc"), B({0x07, 0x61, 0x62, 0x63})},
      {"self-overlapping run", S("aaaaaaaa"), B({0x01, 0x61, 0xEE, 0xF4})},
      {"repeat of three", S("abcabcabcabc"), B({0x07, 0x61, 0x62, 0x63, 0xEE, 0xF6})},
      {"one byte", B({0x5A}), B({0x01, 0x5A})},
      {"100 bytes 0x78",
       Bytes(100, 0x78),
       B({0x01, 0x78, 0xEE, 0xFF, 0x00, 0x0F, 0x12, 0x0F, 0x24, 0x0F, 0x36, 0x0F, 0x40, 0x06})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(c.source), c.stream) << c.what;
    EXPECT_EQ(Decode(c.stream, c.source.size()), c.source) << c.what;
  }
}

TEST(Lzss, EmptySourceAndStream) {
  uint8_t out[4] = {9, 9, 9, 9};
  size_t n = 777;
  EXPECT_FALSE(LzssEncode(out, 0, out, &n));
  // A refused call leaves the length and the output as they were.
  EXPECT_EQ(n, 777u);
  EXPECT_EQ(out[0], 9);
  EXPECT_TRUE(Decode({}, 100).empty());
  EXPECT_TRUE(LzssDecode(nullptr, 5, nullptr, 5, &n));
  EXPECT_EQ(n, 0u);
}

// In the case with capacity 5, one literal and four of the reference's seven bytes fit, so a copy
// has to stop midway.
TEST(Lzss, DecodingStopsAtTheEndOfSourceOrCapacity) {
  struct Case {
    const char* what;
    Bytes stream;
    size_t capacity;
    Bytes expected;
  } cases[] = {
      // The last item is a reference with only its first byte present.
      {"half a reference", B({0x01, 0x61, 0xEE}), 100, S("a")},
      {"flag byte alone", B({0xFF}), 100, {}},
      {"literals cut short", B({0xFF, 0x61, 0x62}), 100, S("ab")},
      {"capacity inside a reference", B({0x01, 0x61, 0xEE, 0xF4}), 5, S("aaaaa")},
      {"capacity inside literals", B({0x07, 0x61, 0x62, 0x63}), 2, S("ab")},
      {"capacity zero", B({0x07, 0x61, 0x62, 0x63}), 0, {}},
      // Bytes before the first output come from the zeroed window.
      {"reference into the cleared window", B({0x00, 0x00, 0x01}), 100, Bytes(4, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.stream, c.capacity), c.expected) << c.what;
}

TEST(Lzss, RoundTripsAroundTheWindowAndMatchSizes) {
  // The sizes sit on both sides of the longest reference (18) and of the window (4096).
  for (size_t size : {1u, 2u, 3u, 17u, 18u, 19u, 4095u, 4096u, 4097u, 8192u + 5u, 3u << 20}) {
    for (uint32_t seed : {1u, 2u}) {
      Bytes src = MixedData(size, seed * 1000 + static_cast<uint32_t>(size));
      Bytes stream = Encode(src);
      ASSERT_FALSE(stream.empty());
      EXPECT_LE(stream.size(), LzssEncodeBound(src.size()));
      EXPECT_LE(src.size(), LzssMaxDecodedSize(stream.size()));
      EXPECT_EQ(Decode(stream, src.size()), src) << size;
    }
  }
  // Long runs of one byte and of zeros, which meet the cleared window.
  for (uint8_t fill : {0x00, 0x20, 0xFF}) {
    Bytes src(100000, fill);
    EXPECT_EQ(Decode(Encode(src), src.size()), src) << int(fill);
  }
}

TEST(Lzss, FastDecoderMatchesTheReferenceOnArbitraryStreams) {
  std::mt19937 rng(20240601);
  for (int round = 0; round < 3000; ++round) {
    // Lengths run from 0 to 599, so the empty stream can occur and many streams end inside an
    // item.
    Bytes stream(rng() % 600);
    // Mostly references so copies overlap and reach into the cleared window.
    for (auto& b : stream) b = static_cast<uint8_t>(rng() % 4 ? rng() : 0);
    // 17 bytes are one flag byte and eight references. The AND leaves each bit set one time in
    // four, which favours references. Literals shorten a group, so only the first of these bytes
    // is certain to be a flag byte.
    if (round % 3 == 0)
      for (size_t i = 0; i < stream.size(); i += 17) stream[i] = static_cast<uint8_t>(rng() & rng());
    size_t capacity = round % 5 == 0 ? rng() % 50 : rng() % 9000;
    ASSERT_EQ(Decode(stream, capacity), ReferenceDecode(stream, capacity)) << "round " << round;
  }
  // Streams past the first window, through the encoder's output.
  for (uint32_t seed = 0; seed < 4; ++seed) {
    Bytes src = MixedData(200000, seed);
    Bytes stream = Encode(src);
    EXPECT_EQ(Decode(stream, src.size()), ReferenceDecode(stream, src.size()));
  }
}

TEST(Lzss, DecodedSizeBoundIsTight) {
  // One flag byte and eight longest references: 17 bytes give 144.
  Bytes stream = {0x00};
  for (int i = 0; i < 8; ++i) stream.insert(stream.end(), {0xEE, 0xFF});
  EXPECT_EQ(Decode(stream, 1000).size(), 144u);
  EXPECT_EQ(LzssMaxDecodedSize(17), 144u);
  EXPECT_EQ(LzssMaxDecodedSize(0), 0u);
  // A started group counts as a whole one, so the bound for one byte is already 144.
  EXPECT_EQ(LzssMaxDecodedSize(1), 144u);
}

}  // namespace
