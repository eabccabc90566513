// What the running program knows of itself and its surroundings: where its
// executable lies, the variables of its environment, the desktop session,
// the current directory and thread priority.
#pragma once

#include <string>

namespace platform {

// The absolute path of the running program's executable, symbolic links
// resolved; empty when the system does not say.
std::string ExecutablePath();

// The value of an environment variable; empty when it is not set (or set
// to nothing, which every caller treats the same way).
std::string EnvironmentValue(const char* name);

// ---------------------------------------------------------------------------
// Process
// ---------------------------------------------------------------------------

// Whether a desktop session is there to open windows in (DISPLAY or
// WAYLAND_DISPLAY).
bool DesktopSessionAvailable();
// Makes a directory (UTF-8 path as given on the command line) the current
// one, the game directory against which every relative name resolves.
[[nodiscard]] bool ChangeDirectory(const std::string& utf8Path, std::string* error);

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

// Raises the calling thread above normal priority where the system allows
// it (audio streaming); false when it does not, which is harmless.
bool RaiseThreadPriority();

}  // namespace platform
