// Packs the regular files directly inside a directory into an ARCX archive,
// as the ARCHIVE command does: the archive "dir.arc", members "dir\file" in
// listing order, each LZSS-packed unless packing makes it larger.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/archive.h"

// The scan's fixed capacity; files beyond it are left out and reported.
constexpr int kArchiveBuildMaxEntries = 8000;

enum class SkipReason {
  TooManyFiles,  // beyond kArchiveBuildMaxEntries
  NameTooLong,   // "dir\file" over 99 bytes
  Unreadable,    // listed but cannot be opened for reading
  TooLarge,      // the file or the archive would pass 4 GiB
  ReadFailed,    // could be opened when scanned but not read when packed
  NotRegular,    // a pipe, device or socket, or a link that leads outside
};

const char* DescribeSkipReason(SkipReason reason);

struct SkippedFile {
  std::string name;  // Shift-JIS, "dir\file" (may be longer than a member name)
  SkipReason reason;
};

struct ArchiveBuildResult {
  bool written = false;         // the output file was created and fully written
  int32_t count = 0;            // entries in the archive
  std::vector<SkippedFile> skipped;
};

class CArchiveBuilder {
 public:
  // Called after each member has been written: its index, the number of
  // entries, and the entry as written.
  using Progress = std::function<void(int index, int count, const ArchiveEntry& entry)>;

  void SetProgress(Progress progress) { progress_ = std::move(progress); }

  // Fills the directory with one entry per regular file of `directory` (no
  // subdirectories, nothing reached through a link that leaves it), names
  // "prefix\file". False when the directory cannot be
  // listed; the directory then stays as it was. Files that cannot become
  // members are listed in skipped().
  [[nodiscard]] bool ScanDirectory(const char* directory, const char* prefix = nullptr);

  // Writes "directory.arc" (or `output`) with members named "prefix\file";
  // the prefix defaults to the directory name as given. A directory that
  // lists nothing gives an empty archive of 16 bytes.
  [[nodiscard]] ArchiveBuildResult BuildArchive(const char* directory, const char* output = nullptr,
                                                const char* prefix = nullptr);

  const std::vector<ArchiveEntry>& entries() const { return entries_; }
  const std::vector<SkippedFile>& skipped() const { return skipped_; }

 private:
  std::vector<ArchiveEntry> entries_;
  std::vector<std::string> sources_;  // the file on disk behind each entry
  std::vector<SkippedFile> skipped_;
  Progress progress_;
};
