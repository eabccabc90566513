// The player's settings: the system data file that keeps the system store
// between runs, the display started in the screen mode and size the
// settings ask for, and the main window's client size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/system_variable_commands.h"

class CDisplay;
class CSaveDir;
class CSystemStore;
class CWorkMemory;
struct ScriptArgs;

namespace platform {
class IPlatform;
}

class CSettings : public ISystemDataWriter {
 public:
  // The longest path remembered, with its NUL (a Windows path's limit).
  static constexpr size_t kPathSize = 260;

  // Either may be null and be given later: without a store nothing is read
  // or written; without a save directory the files live under the names
  // the scripts give (the game directory).
  explicit CSettings(CSystemStore* store = nullptr, const CSaveDir* saveDir = nullptr)
      : store_(store), saveDir_(saveDir) {}

  void SetStore(CSystemStore* store) { store_ = store; }
  void SetSaveDir(const CSaveDir* saveDir) { saveDir_ = saveDir; }

  // Makes the file the system data file (also when it is missing, so that
  // the next save creates it) and reads the store from it. A missing file
  // clears the store's flags (read marks and skip; the variables stay) and
  // gives false. A longer file gives its first bytes (the store's image
  // size); a shorter one fills only the beginning of the store, the rest
  // keeping what it held. Only a file that cannot be read is refused (false,
  // the store as it was). A save keeps what a longer file held past the
  // image.
  // A path that does not fit kPathSize counts as a missing file and is not
  // remembered.
  bool LoadSystemData(const char* path) override;
  // Writes the store to the system data file, replacing the old one only
  // once the new one is whole on disk. False when no file is in use or the
  // write failed (callers go on either way).
  bool SaveSystemData() override;

  // The remembered path; empty: no file in use.
  const char* Path() const { return path_; }
  void ForgetPath() { path_[0] = '\0'; }

 private:
  CSystemStore* store_;
  const CSaveDir* saveDir_;
  char path_[kPathSize] = {};
};

// The largest client size taken from the system data where nothing better
// is known (a headless run has no screen): the largest picture a surface
// holds, kMaxPixels, as a square.
constexpr int kMaxClientWidth = 4096;
constexpr int kMaxClientHeight = 4096;

// "winx" x "winy" of the store; a value of 0 or below (or no store) gives
// 800 for the width and 600 for the height. A size beyond maxWidth x
// maxHeight (what the screen holds; never above the bound above, which
// also stands for a bound of 0 or below) is not one this machine can show:
// 800 x 600 then, whatever the file says.
void ClientSize(const CSystemStore* store, int* width, int* height, int maxWidth = kMaxClientWidth,
                int maxHeight = kMaxClientHeight);
// ClientSize bounded by the part of the screen the platform says a window
// may take (the fixed bound above where it knows none).
void ScreenClientSize(platform::IPlatform& platform, const CSystemStore* store, int* width, int* height);

// Starts the display for the main window (null while it does not exist) in
// full screen when "full" is above 0, at ClientSize, at the desktop's depth.
// When it cannot start, the main window is destroyed (the program then ends
// without writing the system data file) and the answer is false; the
// display object is kept either way, so that DisplayOff releases it.
[[nodiscard]] bool DisplayOn(platform::IPlatform& platform, const CSystemStore* store,
                             std::unique_ptr<CDisplay>* display);
// Releases and deletes the display, if there is one.
void DisplayOff(std::unique_ptr<CDisplay>* display);
