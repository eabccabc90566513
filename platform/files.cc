// Files and directories on POSIX, with Windows-style names.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "platform/platform.h"

namespace platform {
namespace {

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Files opened for writing, flushed to disk when closed.
std::unordered_set<int>& WrittenFiles() {
  static std::unordered_set<int> files;
  return files;
}

LocalTime FromTm(const struct tm& tm) {
  LocalTime lt;
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  return lt;
}

LocalTime ToLocal(time_t t) {
  struct tm tm;
  localtime_r(&t, &tm);
  return FromTm(tm);
}

}  // namespace

std::string ResolvePath(std::string_view sjisName) {
  std::string name = ShiftJisToUtf8(sjisName);
  // Only the separators of the two systems change; the two bytes of a
  // Shift-JIS character never reach here, the name is UTF-8 by now.
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty() || Exists(name)) return name;

  // Walk the components, matching each without regard to case where the
  // exact spelling is missing.
  std::string resolved;
  size_t pos = 0;
  if (name[0] == '/') {
    resolved = "/";
    pos = 1;
  }
  while (pos <= name.size()) {
    size_t slash = name.find('/', pos);
    if (slash == std::string::npos) slash = name.size();
    std::string component = name.substr(pos, slash - pos);
    pos = slash + 1;
    if (component.empty()) {
      if (slash >= name.size()) break;
      continue;
    }
    std::string base = resolved.empty() ? std::string() : resolved;
    if (!base.empty() && base.back() != '/') base += '/';
    std::string exact = base + component;
    if (component == "." || component == ".." || Exists(exact)) {
      resolved = exact;
    } else {
      std::string found;
      if (DIR* dir = ::opendir(base.empty() ? "." : base.c_str())) {
        while (dirent* e = ::readdir(dir)) {
          if (EqualsIgnoreAsciiCase(e->d_name, component)) {
            found = e->d_name;
            break;
          }
        }
        ::closedir(dir);
      }
      resolved = base + (found.empty() ? component : found);
    }
    if (slash >= name.size()) break;
  }
  return resolved;
}

FileHandle OpenFile(const char* sjisName, FileAccess access) {
  if (!sjisName || !*sjisName) return kInvalidFile;
  std::string path = ResolvePath(sjisName);
  int fd = -1;
  switch (access) {
    case FileAccess::Read:
    case FileAccess::Attributes: {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        struct stat st;
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
          ::close(fd);
          fd = -1;
        }
      }
      break;
    }
    case FileAccess::Write:
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd >= 0) WrittenFiles().insert(fd);
      break;
  }
  return fd >= 0 ? fd : kInvalidFile;
}

bool CloseFile(FileHandle file) {
  if (file < 0) return false;
  bool ok = true;
  auto& written = WrittenFiles();
  if (written.erase(file)) ok = ::fsync(file) == 0;
  return ::close(file) == 0 && ok;
}

int64_t ReadFile(FileHandle file, void* buffer, size_t count) {
  if (file < 0 || !buffer) return -1;
  size_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = ::read(file, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done ? static_cast<int64_t>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t WriteFile(FileHandle file, const void* buffer, size_t count) {
  if (file < 0 || !buffer) return -1;
  size_t done = 0;
  auto* p = static_cast<const char*>(buffer);
  while (done < count) {
    ssize_t n = ::write(file, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done ? static_cast<int64_t>(done) : -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t SeekFile(FileHandle file, int64_t offset, SeekOrigin origin) {
  if (file < 0) return -1;
  int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(file, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t GetFileSize(FileHandle file) {
  struct stat st;
  if (file < 0 || ::fstat(file, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool GetFileTime(FileHandle file, LocalTime* lastWrite) {
  struct stat st;
  if (file < 0 || !lastWrite || ::fstat(file, &st) != 0) return false;
  *lastWrite = ToLocal(st.st_mtime);
  return true;
}

bool ListDirectory(const char* sjisDir, std::vector<DirectoryItem>* items) {
  if (!sjisDir || !items) return false;
  std::string path = ResolvePath(sjisDir);
  if (path.empty()) path = ".";
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  std::vector<DirectoryItem> found;
  while (dirent* e = ::readdir(dir)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    struct stat st;
    std::string full = path + "/" + e->d_name;
    if (::stat(full.c_str(), &st) != 0) continue;
    DirectoryItem item;
    item.name = Utf8ToShiftJis(e->d_name);
    item.isDirectory = S_ISDIR(st.st_mode);
    item.size = static_cast<uint64_t>(st.st_size);
    item.lastWrite = ToLocal(st.st_mtime);
    found.push_back(std::move(item));
  }
  ::closedir(dir);
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
  };
  std::sort(found.begin(), found.end(), [&](const DirectoryItem& a, const DirectoryItem& b) {
    std::string la = lower(a.name), lb = lower(b.name);
    return la != lb ? la < lb : a.name < b.name;
  });
  *items = std::move(found);
  return true;
}

bool RemoveFile(const char* sjisName) {
  if (!sjisName) return false;
  return ::unlink(ResolvePath(sjisName).c_str()) == 0;
}

bool MakeDirectory(const char* sjisName) {
  if (!sjisName) return false;
  std::string path = ResolvePath(sjisName);
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  struct stat st;
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---------------------------------------------------------------------------
// Whether a directory takes new files
// ---------------------------------------------------------------------------

bool CanCreateFilesIn(const char* sjisDir) {
  if (!sjisDir || !*sjisDir) return false;
  std::string temp = ResolvePath(sjisDir);
  if (temp.back() != '/') temp += '/';
  temp += ".velmora-write-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(temp.c_str());
  return true;
}

// ---------------------------------------------------------------------------

bool ReplaceFileAtomically(const char* sjisName, const void* data, size_t size) {
  if (!sjisName || !*sjisName || (size && !data)) return false;
  std::string path = ResolvePath(sjisName);
  // Replace what a link names, not the link itself.
  struct stat st;
  const bool existed = ::lstat(path.c_str(), &st) == 0;
  if (existed && S_ISLNK(st.st_mode)) {
    char target[PATH_MAX];
    if (::realpath(path.c_str(), target)) path = target;
  }
  struct stat old;
  const bool hasOld = ::stat(path.c_str(), &old) == 0;
  if (hasOld && S_ISDIR(old.st_mode)) return false;

  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  // A short hidden name, so that a long file name still has room for it.
  std::string temp = dir + "/.velmora-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;

  bool ok = true;
  // The replacement keeps the permissions of the file it replaces; a new
  // file gets the usual ones.
  if (hasOld) {
    ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ::fchmod(fd, 0666 & ~mask) == 0;
  }
  const auto* p = static_cast<const char*>(data);
  size_t done = 0;
  while (ok && done < size) {
    ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The new name reaches the disk with its directory.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

LocalTime CurrentLocalTime() { return ToLocal(::time(nullptr)); }

LocalTime VirtualLocalTime(uint32_t elapsedMs) {
  constexpr time_t kStart = 946684800;  // 2000-01-01 00:00:00 UTC
  const time_t t = kStart + static_cast<time_t>(elapsedMs / 1000);
  struct tm tm;
  gmtime_r(&t, &tm);  // a made-up date: no time zone belongs to it
  return FromTm(tm);
}

}  // namespace platform
