// PNG files of captured pictures (headless frame dumps and screenshots).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Writes top-down 0xAARRGGBB pixels as an 8-bit RGB PNG; the alpha byte is
// not part of what the window shows and is left out. `pitch` is in pixels.
bool WritePng(const std::string& utf8Path, const uint32_t* pixels, int width, int height,
              int pitch, std::string* error);
// Reads any PNG libpng understands into top-down 0xFFRRGGBB pixels (alpha
// kept when the file has one).
bool ReadPng(const std::string& utf8Path, std::vector<uint32_t>* pixels, int* width,
             int* height, std::string* error);

}  // namespace platform
