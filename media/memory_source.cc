/*
 * Serves a memory block as a stream: Attach takes over the buffer, and the static callbacks get
 * the object back from their untyped pointer and move its position. The position never passes
 * size, which Read relies on when it subtracts the two.
 */
#include "media/memory_source.h"

#include <cstring>

void CMemorySource::Attach(std::unique_ptr<uint8_t[]> buffer, uint32_t bufferSize) {
  Reset();
  data = std::move(buffer);
  size = data ? bufferSize : 0;
  position = 0;
}

void CMemorySource::Reset() {
  position = 0;
  size = 0;
  data.reset();
}

size_t CMemorySource::Read(void* buffer, size_t elementSize, size_t count, void* source) {
  auto* s = static_cast<CMemorySource*>(source);
  if (!s) return static_cast<size_t>(-1);
  size_t left = s->size - s->position;
  // Dividing avoids overflow in the product. With 10 bytes left, 3 elements of 4 give all 10, a
  // partial element included.
  size_t n = elementSize == 0 ? 0 : (count > left / elementSize ? left : elementSize * count);
  if (n > left) n = left;
  if (n == 0 || !buffer) return 0;
  std::memcpy(buffer, s->data.get() + s->position, n);
  s->position += static_cast<uint32_t>(n);
  return n;
}

int CMemorySource::Seek(void* source, int64_t offset, int origin) {
  auto* s = static_cast<CMemorySource*>(source);
  if (!s) return -1;
  const uint32_t low = static_cast<uint32_t>(offset);
  uint32_t target;
  switch (origin) {
    case 0: target = low; break;
    // Unsigned wrap-around does the subtraction: position 10 with offset -4 gives 6.
    case 1: target = s->position + low; break;
    case 2: target = s->size + low; break;
    default: return -1;
  }
  if (target > s->size) return -1;
  s->position = target;
  return 0;
}

int CMemorySource::Close(void* source) {
  auto* s = static_cast<CMemorySource*>(source);
  if (!s) return -1;
  s->Reset();
  return 0;
}

long CMemorySource::Tell(void* source) {
  auto* s = static_cast<CMemorySource*>(source);
  if (!s) return -1;
  return static_cast<long>(s->position);
}
