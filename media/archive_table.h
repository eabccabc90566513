// The 16 archive slots and the two name lookups everything loads through.
// Slot order is search order; an archive opened as "data\scx.arc" is searched
// only for names that start with "scx\" (with case), and a loose file in the
// current directory is the last resort for every name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "media/archive.h"
#include "media/file_source.h"

constexpr int kArchiveSlots = 16;
constexpr size_t kExpandedPathSize = 256;  // result of ExpandPath, NUL included
constexpr size_t kAliasNameMax = 31;       // bytes between the two '%'

class CArchiveTable : public IFileSource {
 public:
  // The alias source may be null: then every alias expands to nothing.
  explicit CArchiveTable(IAliasSource* aliases = nullptr) : aliases_(aliases) {}
  ~CArchiveTable() override { CloseArchives(); }
  CArchiveTable(const CArchiveTable&) = delete;
  CArchiveTable& operator=(const CArchiveTable&) = delete;

  void SetAliasSource(IAliasSource* aliases) { aliases_ = aliases; }

  void InitArchives();
  // Opens the archive into the first empty slot; false when all are taken
  // or the file is no archive.
  [[nodiscard]] bool AddArchive(const char* path);
  void CloseArchives();

  // Not alias-expanded: archives whose prefix matches, then the disk.
  bool FileExists(const char* name) override;
  // Alias-expanded; archives first, then the loose file (a leading "*" reads
  // a compressed loose file). The out size is set only on success.
  std::unique_ptr<uint8_t[]> LoadFile(const char* name, uint32_t* outSize) override;

  // Replaces each %alias% by its value. Null, and nothing loaded, for a '%'
  // without its closing '%', an alias name over 31 bytes or a result over
  // 255 bytes. The result stays valid until the next call.
  const char* ExpandPath(const char* name);

  // The archive in a slot, or null.
  [[nodiscard]] CArchive* GetArchive(int slot) const;

 private:
  bool PrefixMatches(int slot, const char* name) const;

  std::unique_ptr<CArchive> slots_[kArchiveSlots];
  std::string prefixes_[kArchiveSlots];  // base name and '\\', taken when added
  IAliasSource* aliases_;
  char expanded_[kExpandedPathSize] = {};
};
