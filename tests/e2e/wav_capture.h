// Writing small WAV files and reading back the mix a headless run captured.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace wavtest {

constexpr uint32_t kRate = 44100;

inline void Put16(std::string& b, uint32_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// The left channel of a captured 16-bit stereo WAV (its data chunk).
inline std::vector<int16_t> ReadLeft(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> left;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::string id = b.substr(at, 4);
    uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = (size << 8) | static_cast<uint8_t>(b[at + 4 + i]);
    at += 8;
    if (id == "data") {
      for (size_t i = at; i + 4 <= b.size() && i + 4 <= at + size; i += 4)
        left.push_back(static_cast<int16_t>(static_cast<uint8_t>(b[i]) | (static_cast<uint8_t>(b[i + 1]) << 8)));
      break;
    }
    at += size + (size & 1);
  }
  return left;
}

// Mean square of the samples between two times in seconds.
inline double Energy(const std::vector<int16_t>& s, double from, double to) {
  size_t a = static_cast<size_t>(from * kRate), b = static_cast<size_t>(to * kRate);
  if (b > s.size()) b = s.size();
  if (a >= b) return 0;
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += static_cast<double>(s[i]) * s[i];
  return sum / static_cast<double>(b - a);
}

}  // namespace wavtest
