// One open file with whole-file reads, positioned reads and writes, and the
// convention for compressed loose files: a name given as "*name" is the file
// "name" holding a u32 unpacked size and an LZSS stream.
//
// Quiet by design: a failed open only returns false, the caller decides what
// to tell the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "media/sjis_lead.h"
#include "platform/platform.h"

constexpr size_t kDiskFileNameSize = 256;

class CDiskFile {
 public:
  CDiskFile() = default;
  ~CDiskFile() { Close(); }
  CDiskFile(const CDiskFile&) = delete;
  CDiskFile& operator=(const CDiskFile&) = delete;

  // Mode null or "r...": read an existing file; "w...": create or truncate,
  // on disk once closed. Any other mode, a missing file, or a name that does
  // not fit `name` gives false and leaves the object closed.
  [[nodiscard]] bool Open(const char* name, const char* mode);
  bool Close();
  bool IsOpen() const { return handle != platform::kInvalidFile; }

  // The new position (also kept in `position`), or -1 when closed or failed.
  int64_t Seek(int64_t offset, platform::SeekOrigin origin);
  // A non-zero offset seeks from the start first; offset 0 reads or writes at
  // the current position. Both return the bytes moved, 0 on failure.
  uint32_t Read(void* buffer, uint32_t count, uint32_t offset);
  uint32_t Write(const void* buffer, uint32_t count, uint32_t offset);

  // The whole file from `offset` (decoded for a compressed file); null when
  // closed (out size untouched) or when the read fails (out size 0). A
  // compressed file shorter than its 4-byte size, claiming more than its
  // stream can hold, or whose stream ends short is refused the same way.
  [[nodiscard]] std::unique_ptr<uint8_t[]> ReadAll(uint32_t* outSize, uint32_t offset);

  // The file part of `name` without directory and extension ("scx" for
  // "data\scx.arc").
  std::string GetBaseName() const;

  platform::FileHandle handle = platform::kInvalidFile;
  uint32_t waveDataStart = 0;  // body of the WAV data chunk, for the wave reader
  uint32_t waveDataSize = 0;
  uint32_t wavePosition = 0;
  uint8_t compressed = 0;      // opened as "*name"
  uint32_t size = 0;           // low 32 bits of the size when opened
  uint32_t position = 0;       // as last set by Seek, advanced by Write
  char name[kDiskFileNameSize] = {};  // as opened, without the "*"
};
