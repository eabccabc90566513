/*
 * Wraps one platform file handle that Open sets up and Close returns to its empty state. Read and
 * Write go through Seek only for a non-zero offset, otherwise they carry on where the handle
 * stands. ReadAll fetches the file into memory in one read and, when Open saw a leading '*',
 * passes the bytes after the size field through the LZSS decoder.
 */
#include "media/disk_file.h"

#include <cstring>
#include <new>

#include "platform/byte_io.h"
#include "media/lzss.h"

namespace {

std::unique_ptr<uint8_t[]> Allocate(uint64_t n) {
  // One byte at least, so an empty file still reads as a buffer.
  if (n > SIZE_MAX - 1) return nullptr;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[n ? n : 1]);
}

}  // namespace

bool CDiskFile::Open(const char* fileName, const char* mode) {
  // Whatever was open is gone even if this call fails. Close also empties `name`, so the argument
  // must not point into it.
  Close();
  if (!fileName) return false;
  bool isCompressed = fileName[0] == '*';
  if (isCompressed) ++fileName;
  size_t length = std::strlen(fileName);
  // The terminator needs a place too: 255 characters fit, 256 are refused.
  if (length == 0 || length >= sizeof name) return false;

  platform::FileAccess access;
  if (!mode || mode[0] == 'r')
    access = platform::FileAccess::Read;
  else if (mode[0] == 'w')
    access = platform::FileAccess::Write;
  else
    return false;

  platform::FileHandle h = platform::OpenFile(fileName, access);
  if (h == platform::kInvalidFile) return false;
  int64_t fileSize = platform::GetFileSize(h);
  if (fileSize < 0) {
    platform::CloseFile(h);
    return false;
  }
  // Members change only once every check has passed, so a failed open leaves the closed state set
  // above.
  handle = h;
  compressed = isCompressed ? 1 : 0;
  size = static_cast<uint32_t>(fileSize);
  position = 0;
  std::memcpy(name, fileName, length + 1);
  return true;
}

bool CDiskFile::Close() {
  if (handle != platform::kInvalidFile) platform::CloseFile(handle);
  handle = platform::kInvalidFile;
  waveDataStart = waveDataSize = wavePosition = 0;
  compressed = 0;
  size = 0;
  position = 0;
  name[0] = '\0';
  return true;
}

int64_t CDiskFile::Seek(int64_t offset, platform::SeekOrigin origin) {
  if (!IsOpen()) return -1;
  int64_t p = platform::SeekFile(handle, offset, origin);
  if (p >= 0) position = static_cast<uint32_t>(p);
  return p;
}

uint32_t CDiskFile::Read(void* buffer, uint32_t count, uint32_t offset) {
  if (!IsOpen() || !buffer) return 0;
  if (offset != 0 && Seek(offset, platform::SeekOrigin::Begin) < 0) return 0;
  int64_t n = platform::ReadFile(handle, buffer, count);
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

uint32_t CDiskFile::Write(const void* buffer, uint32_t count, uint32_t offset) {
  if (!IsOpen()) return 0;
  if (offset != 0 && Seek(offset, platform::SeekOrigin::Begin) < 0) return 0;
  // Checked after the seek, so a null buffer with a non-zero offset still moves the position.
  if (!buffer) return 0;
  int64_t n = platform::WriteFile(handle, buffer, count);
  if (n <= 0) return 0;
  position += static_cast<uint32_t>(n);
  return static_cast<uint32_t>(n);
}

std::unique_ptr<uint8_t[]> CDiskFile::ReadAll(uint32_t* outSize, uint32_t offset) {
  if (!IsOpen()) return nullptr;
  auto fail = [outSize]() -> std::unique_ptr<uint8_t[]> {
    if (outSize) *outSize = 0;
    return nullptr;
  };
  auto raw = Allocate(size);
  if (!raw) return fail();
  if (offset != 0 && Seek(offset, platform::SeekOrigin::Begin) < 0) return fail();
  uint32_t n = 0;
  // Read returns 0 for failure, so an empty file must skip it. A plain one then yields a valid
  // buffer with size 0.
  if (size != 0) {
    // Offset 0 keeps the position set by the seek above. The request is for the full size even
    // then, so from here on n is the length that counts, not size.
    n = Read(raw.get(), size, 0);
    if (n == 0) return fail();
  }
  if (!compressed) {
    if (outSize) *outSize = n;
    return raw;
  }

  // u32 unpacked size, then the stream.
  CByteReader header(raw.get(), n);
  uint32_t unpacked = header.U32();
  if (!header.ok()) return fail();
  size_t streamLength = n - 4;
  // A 17-byte stream can give at most 144 bytes, so a claim of 145 is refused before anything is
  // allocated.
  if (unpacked > LzssMaxDecodedSize(streamLength)) return fail();
  auto decoded = Allocate(unpacked);
  if (!decoded) return fail();
  // A stream that ends short leaves zeros in the rest rather than failing the
  // whole file.
  size_t produced = 0;
  static_cast<void>(LzssDecode(raw.get() + 4, streamLength, decoded.get(), unpacked, &produced));
  if (produced < unpacked) std::memset(decoded.get() + produced, 0, unpacked - produced);
  if (outSize) *outSize = unpacked;
  return decoded;
}

std::string CDiskFile::GetBaseName() const {
  // Step over two-byte characters so a trail byte of '\' is not taken for a
  // separator.
  size_t start = 0, dot = std::string::npos;
  size_t length = std::strlen(name);
  for (size_t i = 0; i < length; ++i) {
    uint8_t c = static_cast<uint8_t>(name[i]);
    // A lead byte that ends the name has no partner to skip and is handled like an ordinary
    // character.
    if (IsShiftJisLeadByte(c) && i + 1 < length) {
      ++i;
    } else if (c == '\\' || c == '/' || c == ':') {
      start = i + 1;
      // Forgets dots in directory names: "v1.2\scx" gives "scx". Within the file part the last dot
      // wins, so "a.b.c" gives "a.b".
      dot = std::string::npos;
    } else if (c == '.') {
      dot = i;
    }
  }
  size_t end = dot == std::string::npos ? length : dot;
  return std::string(name + start, end - start);
}
