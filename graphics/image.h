// Reading pictures: 24- and 32-bit BMP files (rows padded to 4 bytes) and
// uncompressed TGA files, told apart by a leading "BM".
//
// CSurface::LoadImage reads the file with ReadPictureFile (below), which
// asks the player when it cannot be read, then decodes it with
// CSurface::LoadPictureBytes, which only reports by its result and one
// stderr line. The decoders (CSurface::DecodeImage) copy the
// picture into the surface (creating it at the picture's size if it has no
// buffer yet), magnify its centre (scale other than 100), or turn it about
// its centre and mirror it (angle other than 0, or mirror).
//
// Pictures are checked before anything is touched: a header cut short, a
// width or height of 0, a picture over CSurface::kMaxPixels, a depth of 0 or
// above 32, or pixel rows the file does not hold make the load fail and
// leave the surface as it was. Only the last row may lack its padding.
// Top-down BMPs (negative height) are read in the right order. Depths other
// than 24 and 32 are not converted: the load succeeds and the surface is
// cleared to transparent black.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct ImageSources;

// "読み込みエラー"
inline constexpr char kImageErrorCaption[] = "\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x83\x47\x83\x89\x81\x5B";

// The bytes of a picture file, read through sources.files. While it cannot
// be read, a Retry/Cancel box captioned kImageErrorCaption names the file
// and only Retry reads again; null once given up (or without a box).
[[nodiscard]] std::unique_ptr<uint8_t[]> ReadPictureFile(const ImageSources& sources, const char* fileName,
                                                        uint32_t* size);

// What the decoders need to know of a picture, read from its header.
struct ImageInfo {
  bool isBmp = false;
  bool topDown = false;   // BMP with negative height: first stored row is the top
  int32_t width = 0;
  int32_t height = 0;     // always positive
  int32_t depth = 0;      // bits per pixel
  size_t dataOffset = 0;  // first pixel row
  size_t stride = 0;      // bytes from one stored row to the next
};

// Reads and checks the header; false when the picture cannot be decoded
// safely (see above). Never reads outside [data, data + size).
[[nodiscard]] bool ReadImageInfo(const uint8_t* data, size_t size, ImageInfo* info);
