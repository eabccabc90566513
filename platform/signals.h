// The end signals.
#pragma once

#include <memory>
#include <string>

#include "platform/messages.h"

namespace platform {

// ---------------------------------------------------------------------------
// Signals
// ---------------------------------------------------------------------------
//
// SIGTERM, SIGINT and SIGHUP ask the program to end. Each becomes a WM_CLOSE
// on the queue whose wParam is kCloseOnSignal, which the window procedure
// takes as the close question answered with OK: nothing is asked, and the
// program ends the way OK ends it. A second such signal, once the first has
// come, ends the process at once with status 128 + its number, for a close
// that does not get through. SIGXFSZ is ignored, so that a write past the
// file-size limit fails as on a full disk instead of killing the program
// halfway through it.

// wParam of the close a signal asks for (every non-zero wParam closes
// without asking).
constexpr uintptr_t kCloseOnSignal = 2;

class ISignalWatch {
 public:
  virtual ~ISignalWatch() = default;
  // The signal that asked the program to end; 0 while none has.
  virtual int Received() const = 0;
};

// Installs the handlers and starts the thread that turns a signal into the
// posted close; one line on stderr names the signal when it comes. The
// queue must outlive the watch. Once the watch goes nothing more is posted,
// and a signal then only counts towards the second one. Null with a reason
// when one watch already exists or the handlers cannot be installed.
std::unique_ptr<ISignalWatch> WatchEndSignals(IMessageQueue& queue, std::string* error);

}  // namespace platform
