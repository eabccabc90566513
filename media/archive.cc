/*
 * Reads and writes the records of ARCX archives and loads members out of an open one. OpenArchive
 * checks the file against its own size and keeps the directory in memory; lookups by name then
 * give an index, and ReadEntryAt turns an index into bytes. Before a member is read, CheckEntry
 * compares its claimed place and sizes with the file size noted at opening, so lookups and reads
 * need a successful OpenArchive first. Reads move the position of the one open file, which the
 * calls on an archive share.
 */
#include "media/archive.h"

#include <cstring>
#include <new>

#include "media/lzss.h"
#include "platform/byte_io.h"

void WriteArchiveHeader(CByteWriter& out, const ArchiveHeader& header) {
  out.Bytes(kArchiveMagic, sizeof kArchiveMagic);
  out.I32(header.count);
  out.U32(header.directoryOffset);
  out.U32(header.dataOffset);
}

// ReadArchiveEntry takes the fields in this same order, so a change here needs the same change
// there. They must add up to kArchiveEntrySize: 100 + 3 * 4 + 2 + 6 + 8 = 128.
void WriteArchiveEntry(CByteWriter& out, const ArchiveEntry& e) {
  out.Text(e.name, kArchiveNameSize);
  out.U32(e.dataOffset);
  out.U32(e.storedSize);
  out.U32(e.unpackedSize);
  out.U16(e.year);
  out.U8(e.month);
  out.U8(e.day);
  out.U8(e.hour);
  out.U8(e.minute);
  out.U8(e.second);
  out.U8(e.packed);
  out.Bytes(e.reserved, kArchiveReservedSize);
}

bool ReadArchiveEntry(CByteReader& in, ArchiveEntry* e) {
  if (!in.Bytes(e->name, kArchiveNameSize)) return false;
  // Looked up before the last byte is overwritten, or an unterminated name would pass as a
  // terminated one.
  bool terminated = std::memchr(e->name, 0, kArchiveNameSize) != nullptr;
  e->name[kArchiveNameSize - 1] = '\0';
  e->dataOffset = in.U32();
  e->storedSize = in.U32();
  e->unpackedSize = in.U32();
  e->year = in.U16();
  e->month = in.U8();
  e->day = in.U8();
  e->hour = in.U8();
  e->minute = in.U8();
  e->second = in.U8();
  e->packed = in.U8();
  in.Bytes(e->reserved, kArchiveReservedSize);
  return in.ok() && terminated;
}

bool ArchiveNamesEqual(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const uint8_t*>(a);
  const auto* y = reinterpret_cast<const uint8_t*>(b);
  for (;;) {
    uint8_t c = *x, d = *y;
    // A trail byte can fall in the range of ASCII letters: 83 41 and 83 61 are different
    // characters, and folding the second byte would make them equal. So the pair is compared as it
    // is and skipped whole.
    if (IsShiftJisLeadByte(c)) {
      if (c != d) return false;
      ++x, ++y;
      if (*x != *y) return false;
      // A lead byte cut off by the end of both names: stop here, as another step would pass the
      // NUL.
      if (*x == 0) return true;
      ++x, ++y;
      continue;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
    if (d >= 'A' && d <= 'Z') d = static_cast<uint8_t>(d + 32);
    if (c != d) return false;
    if (c == 0) return true;
    ++x, ++y;
  }
}

const char* DescribeArchiveStatus(ArchiveStatus status) {
  switch (status) {
    case ArchiveStatus::Ok: return "ok";
    case ArchiveStatus::NotOpen: return "archive is not open";
    case ArchiveStatus::NotFound: return "no such member";
    case ArchiveStatus::CannotOpen: return "cannot open file";
    case ArchiveStatus::NotArchive: return "not an ARCX archive";
    case ArchiveStatus::ShortHeader: return "file is shorter than the archive header";
    case ArchiveStatus::BadCount: return "negative entry count";
    case ArchiveStatus::ShortDirectory: return "file is shorter than its directory";
    case ArchiveStatus::BadName: return "entry name is not terminated";
    case ArchiveStatus::OutsideFile: return "member data lies outside the file";
    case ArchiveStatus::BadSize: return "member sizes are impossible";
    case ArchiveStatus::SmallBuffer: return "buffer smaller than the member";
    case ArchiveStatus::ReadFailed: return "read failed";
    case ArchiveStatus::Truncated: return "member is truncated";
  }
  // Reached only by a value outside the enumeration, since each named status returns above.
  return "unknown error";
}

bool CArchive::OpenArchive(const char* path) {
  CloseArchive();
  // The order matters: CloseArchive sets lastStatus_ to NotOpen, so the reason has to be stored
  // after it.
  auto fail = [this](ArchiveStatus why) {
    CloseArchive();
    lastStatus_ = why;
    return false;
  };
  if (!Open(path, "r")) return fail(ArchiveStatus::CannotOpen);
  int64_t total = platform::GetFileSize(handle);
  if (total < 0) return fail(ArchiveStatus::ReadFailed);

  uint8_t head[kArchiveHeaderSize];
  if (Seek(0, platform::SeekOrigin::Begin) != 0) return fail(ArchiveStatus::ReadFailed);
  uint32_t got = Read(head, sizeof head, 0);
  if (got >= 4 && std::memcmp(head, kArchiveMagic, 4) != 0) return fail(ArchiveStatus::NotArchive);
  // With the right magic, 4 to 15 bytes count as a short header; below 4 bytes there is no magic
  // to judge, so the file is no archive.
  if (got < sizeof head) return fail(got >= 4 ? ArchiveStatus::ShortHeader : ArchiveStatus::NotArchive);
  CByteReader header(head, sizeof head);
  header.Skip(4);
  int32_t n = header.I32();
  // Only the magic and the count are used; the two offsets are implied.
  if (n < 0) return fail(ArchiveStatus::BadCount);

  // The directory must be in the file, which also bounds what the count can
  // make us allocate.
  uint64_t directoryBytes = static_cast<uint64_t>(n) * kArchiveEntrySize;
  // The subtraction cannot wrap, as a whole header has been read by now. Three entries take 384
  // bytes, so their file needs at least 400.
  if (directoryBytes > static_cast<uint64_t>(total) - kArchiveHeaderSize)
    return fail(ArchiveStatus::ShortDirectory);

  // At least one element even for an empty archive, so that directory is non-null whenever an
  // archive is open.
  std::unique_ptr<ArchiveEntry[]> entries(new (std::nothrow) ArchiveEntry[n ? n : 1]);
  std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[directoryBytes ? directoryBytes : 1]);
  if (!entries || !raw) return fail(ArchiveStatus::ReadFailed);
  if (directoryBytes && Read(raw.get(), static_cast<uint32_t>(directoryBytes), 0) != directoryBytes)
    return fail(ArchiveStatus::ShortDirectory);
  CByteReader in(raw.get(), directoryBytes);
  for (int32_t i = 0; i < n; ++i)
    if (!ReadArchiveEntry(in, &entries[i])) return fail(ArchiveStatus::BadName);

  // The members change only once every entry has been read; until then the new directory belongs
  // to local pointers, which free it on each early return.
  directory = std::move(entries);
  count = n;
  fileSize_ = static_cast<uint64_t>(total);
  lastStatus_ = ArchiveStatus::Ok;
  return true;
}

// Also the first step of OpenArchive and the destructor's work, so it must cope with an archive
// that is not open. Pointers obtained from GetEntry dangle afterwards.
bool CArchive::CloseArchive() {
  directory.reset();
  count = 0;
  fileSize_ = 0;
  lastStatus_ = ArchiveStatus::NotOpen;
  Close();
  return true;
}

// Searches in directory order, so of two entries with equal names the later one can be reached
// only by index.
int CArchive::FindEntry(const char* entryName) const {
  if (!entryName || count < 1 || !directory) return -1;
  for (int32_t i = 0; i < count; ++i)
    if (ArchiveNamesEqual(directory[i].name, entryName)) return i;
  return -1;
}

// A missing name travels as -1 through GetEntry and comes back as null. The result 0 can therefore
// mean an empty member as well as none.
uint32_t CArchive::GetEntrySize(const char* entryName) const {
  const ArchiveEntry* e = GetEntry(FindEntry(entryName));
  return e ? e->unpackedSize : 0;
}

const ArchiveEntry* CArchive::GetEntry(int index) const {
  if (!directory || index < 0 || index >= count) return nullptr;
  return &directory[index];
}

ArchiveStatus CArchive::CheckEntry(const ArchiveEntry& e) const {
  // Added in 64 bits: an offset of 0xFFFFFFF0 plus a size of 0x20 would wrap to 0x10 in 32 bits
  // and seem to lie inside the file.
  if (static_cast<uint64_t>(e.dataOffset) + e.storedSize > fileSize_) return ArchiveStatus::OutsideFile;
  // A stored member has one size; a packed size claim no stream of this
  // length can reach is false. Refuse both rather than allocate for a lie.
  if (e.packed == 0 ? e.storedSize != e.unpackedSize : e.unpackedSize > LzssMaxDecodedSize(e.storedSize))
    return ArchiveStatus::BadSize;
  return ArchiveStatus::Ok;
}

ArchiveStatus CArchive::ReadEntryAt(int index, uint8_t* buffer, size_t capacity, size_t* outLength) {
  // Cleared first, so that each refusal below reports 0 bytes.
  if (outLength) *outLength = 0;
  if (!IsOpen()) return ArchiveStatus::NotOpen;
  const ArchiveEntry* e = GetEntry(index);
  if (!e) return ArchiveStatus::NotFound;
  if (ArchiveStatus s = CheckEntry(*e); s != ArchiveStatus::Ok) return s;
  if (!buffer || capacity < e->unpackedSize) return ArchiveStatus::SmallBuffer;

  // From here on the buffer is overwritten, even when the read then fails.
  std::memset(buffer, kArchiveFillByte, e->unpackedSize);
  // Only a packed entry can end as Truncated here, because CheckEntry has already required equal
  // sizes of a stored one.
  if (e->storedSize == 0) return e->unpackedSize == 0 ? ArchiveStatus::Ok : ArchiveStatus::Truncated;
  if (Seek(e->dataOffset, platform::SeekOrigin::Begin) != e->dataOffset) return ArchiveStatus::ReadFailed;

  if (e->packed == 0) {
    uint32_t n = Read(buffer, e->storedSize, 0);
    if (outLength) *outLength = n;
    return n == e->storedSize ? ArchiveStatus::Ok : ArchiveStatus::ReadFailed;
  }
  std::unique_ptr<uint8_t[]> stream(new (std::nothrow) uint8_t[e->storedSize]);
  if (!stream) return ArchiveStatus::ReadFailed;
  if (Read(stream.get(), e->storedSize, 0) != e->storedSize) return ArchiveStatus::ReadFailed;
  size_t produced = 0;
  // A short stream shows in `produced`, checked below.
  static_cast<void>(LzssDecode(stream.get(), e->storedSize, buffer, e->unpackedSize, &produced));
  if (outLength) *outLength = produced;
  // If 1000 bytes are claimed and 700 decoded, outLength is 700, the status is Truncated and the
  // last 300 bytes keep the fill.
  return produced == e->unpackedSize ? ArchiveStatus::Ok : ArchiveStatus::Truncated;
}

std::unique_ptr<uint8_t[]> CArchive::ReadEntry(const char* entryName) {
  int i = FindEntry(entryName);
  const ArchiveEntry* e = GetEntry(i);
  if (!e || CheckEntry(*e) != ArchiveStatus::Ok) return nullptr;
  // An empty member still gets one byte, so the caller can take null to mean failure.
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[e->unpackedSize ? e->unpackedSize : 1]);
  if (!buffer) return nullptr;
  if (!ReadSucceeded(ReadEntryAt(i, buffer.get(), e->unpackedSize))) return nullptr;
  return buffer;
}

bool CArchive::ReadEntry(const char* entryName, uint8_t* buffer, size_t capacity) {
  return ReadSucceeded(ReadEntryAt(FindEntry(entryName), buffer, capacity));
}

bool CArchive::ReadSucceeded(ArchiveStatus status) {
  // A member that decodes short still loads, with the fill byte in the rest,
  // as games have always seen it; verify reports it.
  return status == ArchiveStatus::Ok || status == ArchiveStatus::Truncated;
}
