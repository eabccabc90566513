// Reads back what an SDL window shows, for tests of the real window.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_input.h"

namespace platform {

// Draws the window's picture again and reads it from the renderer:
// top-down 0xAARRGGBB pixels of the picture as placed (its own size when
// shown one to one, larger when scaled). False (with a reason) for a
// window that is not an SDL window or when reading fails.
bool ReadBackSdlWindow(IWindow* window, std::vector<uint32_t>* pixels, int* width, int* height,
                       std::string* error);

// The same for all of the renderer's output, the bars around the picture
// included.
bool ReadBackSdlOutput(IWindow* window, std::vector<uint32_t>* pixels, int* width, int* height,
                       std::string* error);

// The window's size in points and pixels and where the picture lies in it;
// false for a window that is not a live SDL window.
bool GetSdlWindowGeometry(IWindow* window, SdlWindowGeometry* geometry);

// The native window, for tests that act on it as the desktop would.
SDL_Window* NativeSdlWindow(IWindow* window);

// The renderer SDL chose ("opengl", "software", ...), for test logs.
std::string SdlRendererName(IWindow* window);

}  // namespace platform
