#include "platform/desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/spawn.h"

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

namespace {

// How long the holder waits for a request line, and a later copy for the
// answer: a peer that says nothing holds the listener up no longer than this.
constexpr int kRequestTimeoutMs = 300;
constexpr int kAnswerTimeoutMs = 1000;
// Longer than any request or answer; more is garbage.
constexpr size_t kLineLimit = 16;
constexpr const char* kRaiseAnswer = "ok\n";
constexpr int kListenBacklog = 4;

bool OwnedByUser(const struct stat& st) { return st.st_uid == ::getuid(); }

// Where the lock and its socket live: the runtime directory when it is the
// user's own and nobody else may write there, else a directory of the user's
// made private under the cache directory. A shared directory would let
// anyone plant the lock first. Empty when there is no such place.
std::string InstanceDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (runtime && *runtime == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && OwnedByUser(st) &&
      (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
    return runtime;
  }
  std::string cache;
  const char* cacheHome = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  if (cacheHome && *cacheHome == '/') {
    cache = cacheHome;
  } else if (home && *home == '/') {
    cache = std::string(home) + "/.cache";
  } else {
    return {};
  }
  while (cache.size() > 1 && cache.back() == '/') cache.pop_back();
  const std::string dir = cache + "/velmora";
  // The cache directory itself may be missing still; the home is not made.
  if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Whatever was there already must be exactly what we would have made.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !OwnedByUser(st) || (st.st_mode & 07777) != 0700)
    return {};
  return dir;
}

// The lock's path without its ending: the lock and the socket sit together.
// Empty when there is no place for them.
std::string InstanceBase(const char* name, const char* ending) {
  std::string safe;
  for (const char* p = name ? name : ""; *p; ++p) {
    char c = *p;
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.';
    safe += ok ? c : '_';
  }
  if (safe.empty() || safe[0] == '.') safe = "_" + safe;
  const std::string dir = InstanceDirectory();
  if (dir.empty()) return {};
  return (dir.back() == '/' ? dir : dir + "/") + safe + ending;
}

bool SocketAddress(const std::string& path, sockaddr_un* address) {
  *address = {};
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address->sun_path)) return false;
  std::memcpy(address->sun_path, path.data(), path.size());
  return true;
}

// Whether the other end of a connected local socket runs as this user.
bool PeerIsThisUser(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) return false;
  return cred.uid == ::getuid();
}

// What a non-blocking socket sends up to its first newline, within
// `timeoutMs`. Empty on a timeout, a close before the newline, more than
// kLineLimit bytes, or when `wakeFd` (if any) becomes readable.
std::string ReadLine(int fd, int timeoutMs, int wakeFd) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string line;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return {};
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || fds[1].revents != 0) return {};
    char buffer[kLineLimit + 1];
    const ssize_t got = ::recv(fd, buffer, kLineLimit + 1 - line.size(), 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) return {};
    line.append(buffer, static_cast<size_t>(got));
    if (line.size() > kLineLimit) return {};
    if (line.find('\n') != std::string::npos) return line;
  }
}

}  // namespace

CInstanceLockFile::~CInstanceLockFile() {
  StopListening();
  if (fd_ >= 0) ::close(fd_);
}

std::string CInstanceLockFile::PathFor(const char* name) { return InstanceBase(name, ".lock"); }

std::string CInstanceLockFile::SocketPathFor(const char* name) { return InstanceBase(name, ".sock"); }

InstanceLock CInstanceLockFile::Lock(const char* name, std::function<void()> onRaise) {
  if (fd_ >= 0) return InstanceLock::Acquired;
  std::string path = PathFor(name);
  if (path.empty()) return InstanceLock::Failed;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLock::Failed;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    ::close(fd);
    return e == EWOULDBLOCK ? InstanceLock::AlreadyRunning : InstanceLock::Failed;
  }
  fd_ = fd;
  if (!onRaise) return InstanceLock::Acquired;

  // Without the socket the lock still works; a later copy is only told.
  const std::string socketPath = SocketPathFor(name);
  sockaddr_un address;
  if (!SocketAddress(socketPath, &address)) return InstanceLock::Acquired;
  // With the lock held nobody listens there: what is left is a dead copy's
  // socket, and only that (never a link or someone else's file) is removed.
  struct stat st;
  if (::lstat(socketPath.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid() || ::unlink(socketPath.c_str()) != 0) {
      return InstanceLock::Acquired;
    }
  }
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return InstanceLock::Acquired;
  // Only this user may connect, wherever the directory is.
  const mode_t oldMask = ::umask(0077);
  const bool bound = ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::umask(oldMask);
  if (!bound || ::listen(s, kListenBacklog) != 0 || ::pipe2(wakeFds_, O_CLOEXEC) != 0) {
    if (bound) ::unlink(socketPath.c_str());
    ::close(s);
    wakeFds_[0] = wakeFds_[1] = -1;
    return InstanceLock::Acquired;
  }
  listenFd_ = s;
  socketPath_ = socketPath;
  onRaise_ = std::move(onRaise);
  try {
    listener_ = std::thread([this] { Listen(); });
  } catch (const std::system_error&) {
    StopListening();
  }
  return InstanceLock::Acquired;
}

void CInstanceLockFile::Listen() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) return;
    int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) {
      // Out of descriptors: wait a little rather than spin.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) ::poll(&fds[1], 1, 100);
      continue;
    }
    if (PeerIsThisUser(c) && ReadLine(c, kRequestTimeoutMs, wakeFds_[0]) == kRaiseRequest) {
      onRaise_();
      const size_t n = std::strlen(kRaiseAnswer);
      if (::send(c, kRaiseAnswer, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) {
        // The asker has gone; the window comes forward all the same.
      }
    }
    ::close(c);
  }
}

void CInstanceLockFile::StopListening() {
  if (listener_.joinable()) {
    const char wake = 1;
    while (::write(wakeFds_[1], &wake, 1) < 0 && errno == EINTR) {
    }
    listener_.join();
  }
  if (listenFd_ >= 0) {
    // Before the lock goes, so that a newer holder's socket is never taken.
    ::unlink(socketPath_.c_str());
    ::close(listenFd_);
    listenFd_ = -1;
  }
  for (int& w : wakeFds_) {
    if (w >= 0) ::close(w);
    w = -1;
  }
  socketPath_.clear();
  onRaise_ = nullptr;
}

bool CInstanceLockFile::AskToRaise(const char* name) {
  sockaddr_un address;
  if (!SocketAddress(SocketPathFor(name), &address)) return false;
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return false;
  const size_t n = std::strlen(kRaiseRequest);
  // A listener of another user (a socket planted where others can write) is
  // told nothing.
  const bool taken = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     PeerIsThisUser(s) && ::send(s, kRaiseRequest, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n) &&
                     ReadLine(s, kAnswerTimeoutMs, -1) == kRaiseAnswer;
  ::close(s);
  return taken;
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
  const std::string resolved = ResolvePath(sjisTarget);
  if (resolved.empty()) return {};  // refused: out of the game's place
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(resolved, ec);
  if (ec) return {};
  return p.lexically_normal().string();
}

namespace {

void ReapLater(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

bool CDesktopOpener::Open(const char* sjisTarget, bool wait) {
  std::string arg = OpenerArgument(sjisTarget);
  if (arg.empty()) return false;
  std::vector<char*> argv = {program_.data(), arg.data(), nullptr};
  posix_spawnattr_t attr;
  InitChildAttributes(&attr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, program_.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) return false;
  if (wait) {
    // A program still waited for is no longer anybody's concern.
    if (waited_ > 0) ReapLater(waited_);
    waited_ = pid;
    return true;
  }
  ReapLater(pid);
  return true;
}

bool CDesktopOpener::ProgramRunning() {
  if (waited_ <= 0) return false;
  int status = 0;
  const pid_t r = ::waitpid(waited_, &status, WNOHANG);
  if (r == 0 || (r < 0 && errno == EINTR)) return true;
  waited_ = 0;
  return false;
}

CDesktopOpener::~CDesktopOpener() {
  // Quitting does not wait for the opened program; it is reaped if it ends
  // before the process does.
  if (waited_ > 0) ReapLater(waited_);
}

}  // namespace platform
