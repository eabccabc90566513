// What the running program knows of itself: where its executable lies and
// the variables of its environment.
#pragma once

#include <string>

namespace platform {

// The absolute path of the running program's executable, symbolic links
// resolved; empty when the system does not say.
std::string ExecutablePath();

// The value of an environment variable; empty when it is not set (or set
// to nothing, which every caller treats the same way).
std::string EnvironmentValue(const char* name);

}  // namespace platform
