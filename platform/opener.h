// Opening files and addresses with the desktop; one running copy.
#pragma once

namespace platform {

// ---------------------------------------------------------------------------
// Opening files and addresses with the desktop; one running copy
// ---------------------------------------------------------------------------

class IShellOpener {
 public:
  virtual ~IShellOpener() = default;
  // Opens a file (Shift-JIS name, resolved against the game directory) or
  // an address ("http://...") with the desktop's opener. Returns at once;
  // with `wait` the started program is kept, and ProgramRunning tells when
  // it has ended (the caller's loop goes on meanwhile). False when nothing
  // was started.
  [[nodiscard]] virtual bool Open(const char* sjisTarget, bool wait) = 0;
  // The program last opened with `wait` still runs; once it has ended it is
  // reaped and this is false.
  virtual bool ProgramRunning() { return false; }
};

enum class InstanceLock { Acquired, AlreadyRunning, Failed };

}  // namespace platform
