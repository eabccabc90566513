/*
 * Asks the system about the running program, through /proc/self/exe and the C environment, with an
 * empty string standing for failure or absence.
 */
#include "platform/process.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

std::string ExecutablePath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::string EnvironmentValue(const char* name) {
  // A null name counts as unset.
  const char* value = name ? std::getenv(name) : nullptr;
  return value ? value : "";
}

}  // namespace platform
