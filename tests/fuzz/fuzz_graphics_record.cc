// The layer record from arbitrary bytes: LoadRecord (which may load a named
// picture and re-apply any filter), then SaveRecord, a reload of that, and a
// Draw of the result with its own flags.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/surface.h"
#include "media/file_source.h"
#include "platform/byte_io.h"
#include "platform/platform.h"

namespace {

// A BMP of w x h at the given depth, for the names records may carry.
std::vector<uint8_t> Picture(int w, int h, int depth) {
  const size_t stride = (static_cast<size_t>(w) * depth / 8 + 3) / 4 * 4;
  CByteWriter b;
  b.Bytes("BM", 2);
  b.U32(static_cast<uint32_t>(54 + stride * h));
  b.U32(0);
  b.U32(54);
  b.U32(40);
  b.I32(w);
  b.I32(h);
  b.U16(1);
  b.U16(static_cast<uint16_t>(depth));
  b.Zeros(24);
  for (size_t i = 0; i < stride * h; ++i) b.U8(static_cast<uint8_t>(i * 37));
  return b.bytes();
}

class CFiles : public IFileSource {
 public:
  CFiles() {
    files_["a.bmp"] = Picture(7, 5, 24);
    files_["b.bmp"] = Picture(3, 9, 32);
    files_["bg\\white.bmp"] = Picture(16, 12, 24);
  }
  std::unique_ptr<uint8_t[]> LoadFile(const char* name, uint32_t* outSize) override {
    auto it = files_.find(name);
    if (it == files_.end()) return nullptr;
    auto bytes = std::make_unique<uint8_t[]>(it->second.size());
    std::memcpy(bytes.get(), it->second.data(), it->second.size());
    *outSize = static_cast<uint32_t>(it->second.size());
    return bytes;
  }
  bool FileExists(const char* name) override { return files_.count(name) != 0; }

 private:
  std::map<std::string, std::vector<uint8_t>> files_;
};

// Answers Retry a few times, then Cancel, so a missing file cannot loop.
class CImpatientBox : public platform::IMessageBox {
 public:
  int Show(const char*, const char*, unsigned) override { return ++shown < 3 ? platform::IDRETRY : platform::IDCANCEL; }
  int shown = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Blank layers of millions of pixels are legal but make the search crawl.
  if (size >= 16) {
    CByteReader r(data, size);
    r.Seek(8);
    const int64_t w = r.I32(), h = r.I32();
    if (w > 0 && h > 0 && w * h > (int64_t{1} << 18)) return 0;
  }
  static CFiles files;
  CImpatientBox box;
  CSurface s;
  // Hostile input fails anywhere; only a crash or a broken check counts.
  static_cast<void>(s.LoadRecord(data, size, {&files, &box}));
  std::vector<uint8_t> saved = s.SaveRecord();
  CSurface again;
  static_cast<void>(again.LoadRecord(saved.data(), saved.size(), {&files, &box}));
  CSurface target;
  static_cast<void>(target.Create(24, 24));
  target.Fill(0xFF808080);
  target.Draw(again, -3, 5);
  target.Draw(s, 10, -2);
  return 0;
}
