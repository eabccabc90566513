#include "media/archive_builder.h"

#include <cstring>
#include <new>

#include "media/lzss.h"
#include "platform/byte_io.h"
#include "platform/platform.h"

const char* DescribeSkipReason(SkipReason reason) {
  switch (reason) {
    case SkipReason::TooManyFiles: return "more than 8000 files in the directory";
    case SkipReason::NameTooLong: return "member name longer than 99 bytes";
    case SkipReason::Unreadable: return "cannot be opened for reading";
    case SkipReason::TooLarge: return "too large for an archive (4 GiB)";
    case SkipReason::ReadFailed: return "could not be read; stored empty";
    case SkipReason::NotRegular: return "not a regular file inside the directory";
  }
  return "skipped";
}

namespace {

constexpr uint64_t kArchiveLimit = 0xFFFFFFFFull;  // offsets and sizes are u32

}  // namespace

bool CArchiveBuilder::ScanDirectory(const char* directory, const char* prefix) {
  if (!directory) return false;
  if (!prefix) prefix = directory;
  std::vector<platform::DirectoryItem> items;
  if (!platform::ListDirectory(directory, &items)) return false;

  entries_.clear();
  sources_.clear();
  skipped_.clear();
  // Member data can never exceed the source sizes (a member is stored as is
  // when packing does not help), so the sizes alone decide what fits.
  uint64_t total = kArchiveHeaderSize;
  for (const auto& item : items) {
    if (item.isDirectory) continue;
    std::string memberName = std::string(prefix) + '\\' + item.name;
    std::string source = std::string(directory) + '\\' + item.name;
    // Opening a pipe would wait for a writer for ever, a device has no end,
    // and a link out of the directory would pack a file nobody chose.
    if (!item.isRegular) {
      skipped_.push_back({memberName, SkipReason::NotRegular});
      continue;
    }
    // Files that cannot become members are left out and reported rather
    // than written with a cut name or a wrapped size.
    if (static_cast<int>(entries_.size()) >= kArchiveBuildMaxEntries) {
      skipped_.push_back({memberName, SkipReason::TooManyFiles});
      continue;
    }
    if (memberName.size() >= kArchiveNameSize) {
      skipped_.push_back({memberName, SkipReason::NameTooLong});
      continue;
    }
    if (total + kArchiveEntrySize + item.size > kArchiveLimit) {
      skipped_.push_back({memberName, SkipReason::TooLarge});
      continue;
    }
    CDiskFile probe;
    if (!probe.Open(source.c_str(), "r")) {
      skipped_.push_back({memberName, SkipReason::Unreadable});
      continue;
    }
    total += kArchiveEntrySize + item.size;

    ArchiveEntry e;  // reserved bytes stay zero
    std::memcpy(e.name, memberName.c_str(), memberName.size() + 1);
    e.unpackedSize = static_cast<uint32_t>(item.size);
    e.year = static_cast<uint16_t>(item.lastWrite.year);
    e.month = static_cast<uint8_t>(item.lastWrite.month);
    e.day = static_cast<uint8_t>(item.lastWrite.day);
    e.hour = static_cast<uint8_t>(item.lastWrite.hour);
    e.minute = static_cast<uint8_t>(item.lastWrite.minute);
    e.second = static_cast<uint8_t>(item.lastWrite.second);
    entries_.push_back(e);
    sources_.push_back(std::move(source));
  }
  return true;
}

ArchiveBuildResult CArchiveBuilder::BuildArchive(const char* directory, const char* output,
                                                 const char* prefix) {
  ArchiveBuildResult result;
  entries_.clear();
  sources_.clear();
  skipped_.clear();
  if (!directory) return result;
  // A directory that cannot be listed still gives an (empty) archive.
  static_cast<void>(ScanDirectory(directory, prefix));
  std::string outputName = output ? output : std::string(directory) + ".arc";

  const int32_t count = static_cast<int32_t>(entries_.size());
  ArchiveHeader header;
  header.count = count;
  header.dataOffset = kArchiveHeaderSize + kArchiveEntrySize * static_cast<uint32_t>(count);

  CArchive out;
  if (!out.Open(outputName.c_str(), "w")) {
    result.skipped = skipped_;
    return result;
  }
  bool ok = true;
  CByteWriter head;
  WriteArchiveHeader(head, header);
  ok &= out.Write(head.bytes().data(), kArchiveHeaderSize, 0) == kArchiveHeaderSize;

  uint64_t offset = header.dataOffset;
  for (int32_t i = 0; i < count && ok; ++i) {
    ArchiveEntry& e = entries_[static_cast<size_t>(i)];
    uint32_t unpacked = 0;
    std::unique_ptr<uint8_t[]> data;
    {
      CDiskFile source;
      if (source.Open(sources_[static_cast<size_t>(i)].c_str(), "r")) data = source.ReadAll(&unpacked, 0);
    }
    std::unique_ptr<uint8_t[]> packed;
    size_t packedSize = 0;
    if (data && unpacked) {
      packed.reset(new (std::nothrow) uint8_t[LzssEncodeBound(unpacked)]);
      if (!packed || !LzssEncode(data.get(), unpacked, packed.get(), &packedSize)) packedSize = SIZE_MAX;
    }
    // The file may have changed since the scan; what was read is what counts.
    if (!data || offset + unpacked > kArchiveLimit) {
      skipped_.push_back({e.name, SkipReason::ReadFailed});
      data.reset();
      unpacked = 0;
    }
    e.unpackedSize = unpacked;
    if (unpacked == 0) {
      // Nothing to encode: an empty member, stored.
      e.packed = 0;
      e.storedSize = 0;
    } else if (unpacked < packedSize) {
      e.packed = 0;
      e.storedSize = unpacked;
    } else {
      e.packed = 1;
      e.storedSize = static_cast<uint32_t>(packedSize);
    }
    e.dataOffset = static_cast<uint32_t>(offset);

    CByteWriter entry;
    WriteArchiveEntry(entry, e);
    ok &= out.Write(entry.bytes().data(), kArchiveEntrySize, kArchiveHeaderSize + kArchiveEntrySize * i) ==
          kArchiveEntrySize;
    if (e.storedSize) {
      const uint8_t* bytes = e.packed ? packed.get() : data.get();
      ok &= out.Write(bytes, e.storedSize, e.dataOffset) == e.storedSize;
    }
    offset += e.storedSize;
    if (ok && progress_) progress_(i, count, e);
  }
  out.Close();
  if (!ok) {
    // A half-written archive would be opened and trusted; leave none. The
    // build has failed already, so a file that cannot be removed adds nothing.
    static_cast<void>(platform::RemoveFile(outputName.c_str()));
  }
  result.written = ok;
  result.count = count;
  result.skipped = skipped_;
  return result;
}
