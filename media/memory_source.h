// A whole file held in memory, read through the four stream callbacks the
// Ogg decoder takes (read, seek, close, tell).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CMemorySource {
 public:
  CMemorySource() = default;
  CMemorySource(const CMemorySource&) = delete;
  CMemorySource& operator=(const CMemorySource&) = delete;

  // Reset, then owns the buffer: position 0.
  void Attach(std::unique_ptr<uint8_t[]> buffer, uint32_t bufferSize);
  // position 0, size 0, the data freed.
  void Reset();

  // The callbacks, with the source as their `source` argument; each gives
  // -1 for a null source. Read counts bytes, whatever the element size.
  static size_t Read(void* buffer, size_t elementSize, size_t count, void* source);
  // Origin 0 from the start, 1 from the position, 2 from the end; only the
  // low 32 bits of the offset count, so negative offsets move backwards.
  // A target beyond the end gives -1 and leaves the position.
  static int Seek(void* source, int64_t offset, int origin);
  static int Close(void* source);
  static long Tell(void* source);

  const uint8_t* Data() const { return data.get(); }

  std::unique_ptr<uint8_t[]> data;
  uint32_t position = 0;
  uint32_t size = 0;
};
