#include "platform/desktop.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace platform {

bool DesktopSessionAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

bool ChangeDirectory(const std::string& utf8Path, std::string* error) {
  if (::chdir(utf8Path.c_str()) == 0) return true;
  if (error) *error = utf8Path + ": " + std::strerror(errno);
  return false;
}

// ---------------------------------------------------------------------------

CInstanceLockFile::~CInstanceLockFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string CInstanceLockFile::PathFor(const char* name) {
  std::string safe;
  for (const char* p = name ? name : ""; *p; ++p) {
    char c = *p;
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.';
    safe += ok ? c : '_';
  }
  if (safe.empty() || safe[0] == '.') safe = "_" + safe;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') return std::string(runtime) + "/" + safe + ".lock";
  return "/tmp/" + safe + "-" + std::to_string(::getuid()) + ".lock";
}

InstanceLock CInstanceLockFile::Lock(const char* name) {
  if (fd_ >= 0) return InstanceLock::Acquired;
  std::string path = PathFor(name);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLock::Failed;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    ::close(fd);
    return e == EWOULDBLOCK ? InstanceLock::AlreadyRunning : InstanceLock::Failed;
  }
  fd_ = fd;
  return InstanceLock::Acquired;
}

// ---------------------------------------------------------------------------

bool CDesktopDisplayMode::SetCooperativeLevel(IWindow* window, bool) { return window != nullptr; }

bool CDesktopDisplayMode::SetDisplayMode(int width, int height, int bitsPerPixel) {
  return width > 0 && height > 0 && (bitsPerPixel == 24 || bitsPerPixel == 32);
}

// ---------------------------------------------------------------------------

namespace {

// "scheme:" followed by something, with a scheme of letters, digits, '+',
// '-', '.' starting with a letter, and longer than one letter (so that
// "C:\..." stays a file name).
bool IsAddress(const std::string& s) {
  size_t colon = s.find(':');
  if (colon == std::string::npos || colon < 2 || colon + 1 >= s.size()) return false;
  unsigned char first = static_cast<unsigned char>(s[0]);
  if (!std::isalpha(first)) return false;
  for (size_t i = 1; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

std::string OpenerArgument(const char* sjisTarget) {
  if (!sjisTarget || !*sjisTarget) return {};
  std::string utf8 = ShiftJisToUtf8(sjisTarget);
  if (IsAddress(utf8)) return utf8;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(ResolvePath(sjisTarget), ec);
  if (ec) return {};
  return p.lexically_normal().string();
}

bool CDesktopOpener::Open(const char* sjisTarget, bool wait) {
  std::string arg = OpenerArgument(sjisTarget);
  if (arg.empty()) return false;
  std::vector<char*> argv = {program_.data(), arg.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return false;
  }
  if (wait) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
  }
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace platform
