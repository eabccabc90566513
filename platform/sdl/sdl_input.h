// Native SDL events -> the window messages the window procedure expects.
// Kept apart from the window so the tables can be tested without a display.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/picture_fit.h"
#include "platform/platform.h"

namespace platform {

// Windows virtual-key code of a key; 0 for keys that have none here. Letters
// follow the keyboard layout (the key's symbol), punctuation its position.
uint32_t VirtualKeyFromSdl(SDL_Keycode sym, SDL_Scancode scancode);

// What the translator needs to know about the window at the moment.
struct SdlWindowGeometry {
  int windowWidth = 0, windowHeight = 0;  // SDL window units
  int outputWidth = 0, outputHeight = 0;  // renderer pixels
  int screenX = 0, screenY = 0;           // the window's origin on the screen
  CPictureFit fit;                        // the picture within the output

  // Window units against renderer pixels (they differ on high-DPI screens).
  CWindowPixels Pixels() const;
  // A position in window units -> picture (client) coordinates, and back.
  void ToPicture(int windowX, int windowY, int* x, int* y) const;
  void ToWindow(int x, int y, int* windowX, int* windowY) const;
};

class CSdlEventTranslator {
 public:
  // Appends the messages for one native event. Expose appears as WM_PAINT;
  // the owner coalesces those. Drop events do not free their file names.
  void Translate(const SDL_Event& event, const SdlWindowGeometry& geometry,
                 std::vector<Message>* out);

  void SetAcceptFiles(bool accept) { acceptFiles_ = accept; }
  [[nodiscard]] bool TakeDroppedFiles(uintptr_t drop, std::vector<std::string>* sjisPaths);

 private:
  uintptr_t Held() const;
  void EndDrop(std::vector<Message>* out);

  bool leftDown_ = false, rightDown_ = false, middleDown_ = false;
  bool shiftDown_ = false, ctrlDown_ = false, altDown_ = false;
  bool acceptFiles_ = false;
  bool inDrop_ = false;
  std::vector<std::string> pendingDrop_;
  std::map<uintptr_t, std::vector<std::string>> drops_;
  uintptr_t nextDrop_ = 1;
  double wheelRemainder_ = 0;
};

}  // namespace platform
