// ARCX archives: a 16-byte header ("ARCX", count, directory offset 16, data
// offset), count directory entries of 128 bytes, then the member data. All
// integers little-endian. The archive keeps its file open and its directory
// in memory, and reads single members whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "media/disk_file.h"

class CByteReader;
class CByteWriter;

constexpr uint32_t kArchiveHeaderSize = 16;
constexpr uint32_t kArchiveEntrySize = 128;
constexpr size_t kArchiveNameSize = 100;  // NUL included, so names of 99 bytes at most
constexpr size_t kArchiveReservedSize = 8;
constexpr char kArchiveMagic[4] = {'A', 'R', 'C', 'X'};
// A member that decodes short leaves this in the rest of the caller's buffer.
constexpr uint8_t kArchiveFillByte = 0xDD;

struct ArchiveHeader {
  int32_t count = 0;
  uint32_t directoryOffset = kArchiveHeaderSize;
  uint32_t dataOffset = kArchiveHeaderSize;
};

struct ArchiveEntry {
  char name[kArchiveNameSize] = {};  // "dir\file", Shift-JIS
  uint32_t dataOffset = 0;
  uint32_t storedSize = 0;
  uint32_t unpackedSize = 0;
  uint16_t year = 0;
  uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
  uint8_t packed = 0;  // 0 = stored as is, otherwise an LZSS stream
  uint8_t reserved[kArchiveReservedSize] = {};
};

void WriteArchiveHeader(CByteWriter& out, const ArchiveHeader& header);
void WriteArchiveEntry(CByteWriter& out, const ArchiveEntry& entry);
// False when the bytes are short or the name has no NUL within its field.
[[nodiscard]] bool ReadArchiveEntry(CByteReader& in, ArchiveEntry* entry);

// Whole-name comparison ignoring ASCII letter case; both bytes of a two-byte
// Shift-JIS character compare exactly.
bool ArchiveNamesEqual(const char* a, const char* b);

enum class ArchiveStatus {
  Ok,
  NotOpen,
  NotFound,
  CannotOpen,      // the file could not be opened
  NotArchive,      // no "ARCX" magic
  ShortHeader,     // shorter than the 16-byte header
  BadCount,        // negative count
  ShortDirectory,  // the file ends inside the directory it claims
  BadName,         // an entry name without NUL in its field
  OutsideFile,     // member data beyond the end of the file
  BadSize,         // sizes that cannot be true for the member's form
  SmallBuffer,     // the caller's buffer is smaller than the member
  ReadFailed,
  Truncated,       // the stream decodes to fewer bytes than the entry claims
};

// One line of English for the tools and logs.
const char* DescribeArchiveStatus(ArchiveStatus status);

class CArchive : public CDiskFile {
 public:
  CArchive() = default;
  ~CArchive() { CloseArchive(); }

  // Reads the header and the directory. Refuses files that are not archives
  // or are shorter than the directory they claim; lastStatus() says why.
  [[nodiscard]] bool OpenArchive(const char* path);
  bool CloseArchive();

  // First entry whose whole name matches (see ArchiveNamesEqual), or -1.
  int FindEntry(const char* entryName) const;
  // unpackedSize of the entry, 0 when there is none.
  uint32_t GetEntrySize(const char* entryName) const;
  // The entry at an index from 0 to count - 1, or null.
  const ArchiveEntry* GetEntry(int index) const;

  // The member by name in a new buffer, or null when it is missing, lies
  // outside the file, claims sizes it cannot have or cannot be read. A packed
  // member that decodes short still loads: the rest of the buffer keeps
  // kArchiveFillByte.
  [[nodiscard]] std::unique_ptr<uint8_t[]> ReadEntry(const char* entryName);
  // Into the caller's buffer, which must hold unpackedSize bytes; it is
  // filled with kArchiveFillByte first.
  [[nodiscard]] bool ReadEntry(const char* entryName, uint8_t* buffer, size_t capacity);
  // The checked read beneath both: `outLength` gets the bytes actually
  // produced, also for a member that decodes short.
  [[nodiscard]] ArchiveStatus ReadEntryAt(int index, uint8_t* buffer, size_t capacity, size_t* outLength = nullptr);

  // Refuses data outside the file and sizes a member cannot have, so that
  // nothing is allocated for a lie.
  [[nodiscard]] ArchiveStatus CheckEntry(const ArchiveEntry& entry) const;

  ArchiveStatus lastStatus() const { return lastStatus_; }
  uint64_t fileSize() const { return fileSize_; }

  std::unique_ptr<ArchiveEntry[]> directory;
  int32_t count = 0;

 private:
  static bool ReadSucceeded(ArchiveStatus status);

  ArchiveStatus lastStatus_ = ArchiveStatus::NotOpen;
  uint64_t fileSize_ = 0;
};
