// Desktop services shared by the backends: the single-instance lock file
// and opening files and addresses with the desktop's opener.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace platform {

// A lock file in the user's runtime directory ($XDG_RUNTIME_DIR when it is
// the user's and only the user may write there, else the private directory
// $XDG_CACHE_HOME/velmora or ~/.cache/velmora, mode 0700), held with flock
// for the life of the object (and released by the system if the process
// dies).
//
// The holder also listens on a local socket beside the lock, so that a later
// copy can ask it to bring its window forward: a connection from the same
// user that sends kRaiseRequest gets `onRaise` called (on the listener's
// thread) and "ok\n" back. Anything else is closed without acting.
class CInstanceLockFile {
 public:
  static constexpr const char* kRaiseRequest = "raise\n";

  CInstanceLockFile() = default;
  ~CInstanceLockFile();
  CInstanceLockFile(const CInstanceLockFile&) = delete;
  CInstanceLockFile& operator=(const CInstanceLockFile&) = delete;

  // Without `onRaise` nobody is listened to. The lock holds even when the
  // socket cannot be made.
  InstanceLock Lock(const char* name, std::function<void()> onRaise = {});
  // Stops listening and removes the socket; the lock itself stays. Whoever
  // `onRaise` calls into must outlive the listener, so its owner may end it
  // first.
  void StopListening();
  // Where the lock and the socket for `name` live (the private directory is
  // made when needed); empty when no directory is safe for them.
  static std::string PathFor(const char* name);
  static std::string SocketPathFor(const char* name);
  // From a copy that found the lock held: asks the holder to bring its
  // window forward. True when the holder took the request.
  static bool AskToRaise(const char* name);

 private:
  void Listen();

  int fd_ = -1;
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  std::string socketPath_;
  std::function<void()> onRaise_;
  std::thread listener_;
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
  ~CDesktopOpener() override;
  [[nodiscard]] bool Open(const char* sjisTarget, bool wait) override;
  bool ProgramRunning() override;

 private:
  std::string program_;
  pid_t waited_ = 0;  // the program opened with `wait`, until reaped
};

// Full screen covers the desktop in its own mode, so there is no mode to
// change: cooperation always succeeds and the 24- and 32-bit modes the
// display asks for are "set" without touching the screen.
class CDesktopDisplayMode : public IDisplayMode {
 public:
  [[nodiscard]] bool SetCooperativeLevel(IWindow* window, bool exclusive) override;
  [[nodiscard]] bool SetDisplayMode(int width, int height, int bitsPerPixel) override;
  void RestoreDisplayMode() override {}
};

}  // namespace platform
