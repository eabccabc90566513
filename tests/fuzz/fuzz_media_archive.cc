// An archive (and a "*" compressed file) made of arbitrary bytes: opened
// from a real file, every member read, names expanded.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "media/archive.h"
#include "media/archive_table.h"

namespace {

class CAliases : public IAliasSource {
 public:
  const char* GetAliasValue(const char* name) const override {
    if (ArchiveNamesEqual(name, "bg")) return "bgx";
    if (ArchiveNamesEqual(name, "long")) return long_.c_str();
    return nullptr;
  }
  std::string long_ = std::string(200, 'v');
};

char gTempDir[] = "/tmp/velmora-fuzz-XXXXXX";

const char* TempDir() {
  static const char* dir = [] {
    if (!::mkdtemp(gTempDir)) return "/tmp";
    std::atexit([] { ::rmdir(gTempDir); });
    return static_cast<const char*>(gTempDir);
  }();
  return dir;
}

bool WriteWhole(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = std::string(TempDir()) + "/f.arc";
  if (!WriteWhole(path, data, size)) return 0;

  CArchive archive;
  if (archive.OpenArchive(path.c_str())) {
    for (int i = 0; i < archive.count; ++i) {
      const ArchiveEntry* e = archive.GetEntry(i);
      if (archive.CheckEntry(*e) == ArchiveStatus::Ok) {
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[e->unpackedSize ? e->unpackedSize : 1]);
        // Hostile input fails anywhere; only a crash or a broken check counts.
        static_cast<void>(archive.ReadEntryAt(i, buffer.get(), e->unpackedSize));
      }
      static_cast<void>(archive.ReadEntry(e->name));
      archive.GetEntrySize(e->name);
    }
  }
  CArchiveTable table;
  static_cast<void>(table.AddArchive(path.c_str()));

  // The same bytes as a compressed loose file.
  CDiskFile file;
  if (file.Open(("*" + path).c_str(), "r")) {
    uint32_t n = 0;
    static_cast<void>(file.ReadAll(&n, 0));
  }

  // And as a name with aliases.
  CAliases aliases;
  table.SetAliasSource(&aliases);
  std::string name(reinterpret_cast<const char*>(data), size);
  name = name.substr(0, std::strlen(name.c_str()));
  if (const char* expanded = table.ExpandPath(name.c_str())) {
    if (std::strlen(expanded) >= kExpandedPathSize) std::abort();
  }
  ::unlink(path.c_str());
  return 0;
}
