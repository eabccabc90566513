// Reads back what an SDL window shows, for tests of the real window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

// Draws the window's picture again and reads it from the renderer:
// top-down 0xAARRGGBB pixels of the picture's own size. False (with a
// reason) for a window that is not an SDL window or when reading fails.
bool ReadBackSdlWindow(IWindow* window, std::vector<uint32_t>* pixels, int* width, int* height,
                       std::string* error);

// The renderer SDL chose ("opengl", "software", ...), for test logs.
std::string SdlRendererName(IWindow* window);

}  // namespace platform
