// Picture decoding from arbitrary bytes: BMP when they start with "BM",
// TGA otherwise, with the load options taken from a small prefix.
//   byte 0: bit 0 mirror, bit 1 decode into an existing surface, bit 2 go
//           through LoadImage and a file source, bit 3 LoadImageData
//   bytes 1-2: scale (signed), bytes 3-4: angle (signed)
//   bytes 5-6: size of the existing surface (1..64 each)
// The rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "graphics/surface.h"
#include "media/file_source.h"

namespace {

class COneFile : public IFileSource {
 public:
  COneFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  std::unique_ptr<uint8_t[]> LoadFile(const char*, uint32_t* outSize) override {
    auto bytes = std::make_unique<uint8_t[]>(size_ + 1);
    if (size_) std::memcpy(bytes.get(), data_, size_);
    *outSize = static_cast<uint32_t>(size_);
    return bytes;
  }
  bool FileExists(const char*) override { return true; }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const uint8_t mode = data[0];
  const int scale = static_cast<int16_t>(data[1] | (data[2] << 8));
  const int angle = static_cast<int16_t>(data[3] | (data[4] << 8));
  const bool mirror = mode & 1;
  const uint8_t* file = data + 7;
  const size_t fileSize = size - 7;

  CSurface s;
  // Hostile input fails anywhere; only a crash or a broken check counts.
  if (mode & 2) static_cast<void>(s.Create(1 + data[5] % 64, 1 + data[6] % 64));
  bool ok;
  if (mode & 4) {
    COneFile files(file, fileSize);
    ok = s.LoadImage({&files, nullptr}, "fuzz.bmp", scale, angle, mirror);
  } else if (mode & 8) {
    ok = s.LoadImageData(file, fileSize, scale, angle, mirror);
  } else {
    ok = s.DecodeImage(file, fileSize, scale, angle, mirror);
  }
  if (ok) {
    // Touch every pixel and make a thumbnail of what came out.
    uint32_t sum = 0;
    for (size_t i = 0; i < s.PixelCount(); ++i) sum += s.Pixels()[i];
    std::vector<uint8_t> thumb = s.MakeThumbnail(1 + (sum & 3));
    CSurface back;
    // Hostile input fails anywhere; only a crash or a broken check counts.
    static_cast<void>(back.LoadImageData(thumb.data(), thumb.size(), 100, 0, false));
  }
  return 0;
}
