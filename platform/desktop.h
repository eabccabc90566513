// Desktop services shared by the backends: the single-instance lock file
// and opening files and addresses with the desktop's opener.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

// A lock file in the user's runtime directory, held with flock for the life
// of the object (and released by the system if the process dies).
class CInstanceLockFile {
 public:
  CInstanceLockFile() = default;
  ~CInstanceLockFile();
  CInstanceLockFile(const CInstanceLockFile&) = delete;
  CInstanceLockFile& operator=(const CInstanceLockFile&) = delete;

  InstanceLock Lock(const char* name);
  // Where the lock for `name` lives.
  static std::string PathFor(const char* name);

 private:
  int fd_ = -1;
};

// What the opener is given for a target: an address as it stands, a file as
// an absolute on-disk path (so that it can never read as an option).
// Empty when there is nothing to open.
std::string OpenerArgument(const char* sjisTarget);

// Starts "xdg-open ARGUMENT" (argument vector, no shell) and, with `wait`,
// waits for that process. Programs that do not wait are reaped in the
// background.
class CDesktopOpener : public IShellOpener {
 public:
  explicit CDesktopOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  bool Open(const char* sjisTarget, bool wait) override;

 private:
  std::string program_;
};

// Full screen covers the desktop in its own mode, so there is no mode to
// change: cooperation always succeeds and the 24- and 32-bit modes the
// display asks for are "set" without touching the screen.
class CDesktopDisplayMode : public IDisplayMode {
 public:
  bool SetCooperativeLevel(IWindow* window, bool exclusive) override;
  bool SetDisplayMode(int width, int height, int bitsPerPixel) override;
  void RestoreDisplayMode() override {}
};

}  // namespace platform
