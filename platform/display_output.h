// Display output: where a presented picture goes.
#pragma once

#include <cstdint>

namespace platform {

// ---------------------------------------------------------------------------
// Display output (the window's picture)
// ---------------------------------------------------------------------------

// A rectangle with exclusive right and bottom edges, in picture coordinates
// (top-left origin).
struct PresentRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Receives composed frames. The pixels are 32-bit 0xAARRGGBB words stored
// bottom-up (row 0 of the buffer is the bottom row of the picture); `pitch`
// is in pixels. Only `dirty` has changed since the last call.
class IDisplayOutput {
 public:
  virtual ~IDisplayOutput() = default;
  virtual void Present(const uint32_t* pixels, int width, int height, int pitch,
                       const PresentRect& dirty) = 0;
};

}  // namespace platform
