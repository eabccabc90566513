// Files held in memory, for tests of code that loads through IFileSource.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/file_source.h"

// Bytes is std::string or std::vector<uint8_t>, whichever the test builds
// its files in. `loads` counts every LoadFile call, found or not.
template <class Bytes>
class CMemoryFilesOf : public IFileSource {
 public:
  std::unique_ptr<uint8_t[]> LoadFile(const char* name, uint32_t* outSize) override {
    ++loads;
    auto it = files.find(name);
    if (it == files.end()) return nullptr;
    auto bytes = std::make_unique<uint8_t[]>(it->second.size() + 1);
    if (!it->second.empty()) std::memcpy(bytes.get(), it->second.data(), it->second.size());
    *outSize = static_cast<uint32_t>(it->second.size());
    return bytes;
  }
  bool FileExists(const char* name) override { return files.count(name) != 0; }

  std::map<std::string, Bytes> files;
  int loads = 0;
};
