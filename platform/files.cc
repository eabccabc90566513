// Files and directories on POSIX, with Windows-style names.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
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

// A game's name as it lies on disk, before any case matching: UTF-8, '/'.
std::string DiskName(std::string_view sjisName) {
  std::string name = ShiftJisToUtf8(sjisName);
  // Only the separators of the two systems change; the two bytes of a
  // Shift-JIS character never reach here, the name is UTF-8 by now.
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

void CloseQuietly(int fd) {
  if (fd >= 0) ::close(fd);
}

// Takes away O_NONBLOCK once the file is known to be a regular one; a
// regular file never blocks, but the readers expect plain blocking reads.
int RegularOnly(int fd) {
  struct stat st;
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// ---------------------------------------------------------------------------
// Resolving beneath a root
// ---------------------------------------------------------------------------

// Whether the kernel is asked at all (off only to exercise the walk) and
// whether it turned out not to know openat2.
std::atomic<bool> gKernelBeneath{true};
std::atomic<bool> gKernelMissing{false};

constexpr int kMaxLinks = 40;  // as the kernel's own limit

int KernelOpenBeneath(int rootFd, const char* rel, int flags, mode_t mode) {
#ifdef SYS_openat2
  struct open_how how;
  std::memset(&how, 0, sizeof how);
  how.flags = static_cast<uint64_t>(flags);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long r;
  do {
    r = ::syscall(SYS_openat2, rootFd, rel, &how, sizeof how);
  } while (r < 0 && errno == EINTR);
  return r >= 0 ? static_cast<int>(r) : -errno;
#else
  (void)rootFd, (void)rel, (void)flags, (void)mode;
  return -ENOSYS;
#endif
}

std::deque<std::string> SplitPath(std::string_view path) {
  std::deque<std::string> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    parts.emplace_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return parts;
}

// Puts a link's target in front of what is left to walk. An absolute
// target leaves the root whatever it names, as for the kernel.
int ExpandLink(int dirFd, const std::string& name, std::deque<std::string>* parts, int* links) {
  if (++*links > kMaxLinks) return -ELOOP;
  char target[PATH_MAX];
  const ssize_t n = ::readlinkat(dirFd, name.c_str(), target, sizeof target);
  if (n < 0) return -errno;
  if (n == 0) return -ENOENT;
  if (static_cast<size_t>(n) >= sizeof target) return -ENAMETOOLONG;
  if (target[0] == '/') return -EXDEV;
  std::deque<std::string> more = SplitPath(std::string_view(target, static_cast<size_t>(n)));
  parts->insert(parts->begin(), more.begin(), more.end());
  return 0;
}

// The same as the kernel's RESOLVE_BENEATH, one component at a time: each
// directory is entered through its descriptor without following links,
// links are read and walked by hand, and ".." never goes above the root.
int WalkBeneath(int rootFd, const char* rel, int flags, mode_t mode) {
  std::deque<std::string> parts = SplitPath(rel);
  std::vector<int> held;  // directories entered, innermost last
  auto here = [&] { return held.empty() ? rootFd : held.back(); };
  auto done = [&](int r) {
    for (int fd : held) ::close(fd);
    return r;
  };
  const bool follow = !(flags & O_NOFOLLOW);
  int links = 0;
  for (;;) {
    while (!parts.empty() && (parts.front().empty() || parts.front() == ".")) parts.pop_front();
    if (parts.empty()) {
      const int fd = ::openat(here(), ".", flags, mode);
      return done(fd >= 0 ? fd : -errno);
    }
    const std::string part = std::move(parts.front());
    parts.pop_front();
    if (part == "..") {
      if (held.empty()) return done(-EXDEV);
      ::close(held.back());
      held.pop_back();
      continue;
    }
    struct stat st;
    if (!parts.empty()) {
      const int fd = ::openat(here(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return done(-errno);
      if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return done(-err);
      }
      if (S_ISLNK(st.st_mode)) {
        ::close(fd);
        if (const int r = ExpandLink(here(), part, &parts, &links)) return done(r);
        continue;
      }
      if (!S_ISDIR(st.st_mode)) {
        ::close(fd);
        return done(-ENOTDIR);
      }
      held.push_back(fd);
      continue;
    }
    const int fd = ::openat(here(), part.c_str(), flags | O_NOFOLLOW, mode);
    if (fd >= 0) {
      // O_PATH with O_NOFOLLOW hands out the link itself.
      if (!(flags & O_PATH) || ::fstat(fd, &st) != 0 || !S_ISLNK(st.st_mode)) return done(fd);
      ::close(fd);
    } else {
      const int err = errno;
      if (::fstatat(here(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
        return done(-err);
    }
    if (!follow) return done(-ELOOP);
    if (const int r = ExpandLink(here(), part, &parts, &links)) return done(r);
  }
}

// A descriptor for `rel` beneath the directory `rootFd`, or -errno; -EXDEV
// when the name or a link on the way leads out.
int OpenBeneath(int rootFd, const std::string& rel, int flags, mode_t mode = 0) {
  const char* name = rel.empty() ? "." : rel.c_str();
  if (gKernelBeneath.load() && !gKernelMissing.load()) {
    const int r = KernelOpenBeneath(rootFd, name, flags, mode);
    if (r != -ENOSYS) return r;
    gKernelMissing.store(true);
  }
  return WalkBeneath(rootFd, name, flags, mode);
}

// `rel` with each component that does not exist as spelled replaced by an
// entry of its directory that differs only in ASCII case; every directory
// looked into is itself opened beneath the root.
std::string MatchCaseBeneath(int rootFd, const std::string& rel) {
  std::string out;
  bool first = true;
  for (const std::string& part : SplitPath(rel)) {
    const std::string base = out;
    const bool top = first;
    const std::string exact = top ? part : out + "/" + part;
    first = false;
    out = exact;
    if (part.empty() || part == "." || part == "..") continue;
    const int probe = OpenBeneath(rootFd, exact, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    CloseQuietly(probe);
    if (probe != -ENOENT) continue;
    const int dirFd = OpenBeneath(rootFd, base, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (dirFd < 0) continue;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
      ::close(dirFd);
      continue;
    }
    while (dirent* e = ::readdir(dir)) {
      if (EqualsIgnoreAsciiCase(e->d_name, part)) {
        out = top ? std::string(e->d_name) : base + "/" + e->d_name;
        break;
      }
    }
    ::closedir(dir);
  }
  return out;
}

// The name as spelled when it exists (a dangling link counts), otherwise as
// matched without regard to case.
std::string ResolveBeneath(int rootFd, const std::string& rel) {
  const int probe = OpenBeneath(rootFd, rel, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  CloseQuietly(probe);
  return probe == -ENOENT ? MatchCaseBeneath(rootFd, rel) : rel;
}

// ---------------------------------------------------------------------------
// Confinement
// ---------------------------------------------------------------------------

struct Root {
  std::vector<std::string> spellings;  // as given and as the kernel has it; no trailing '/'
  int fd = -1;                          // O_PATH directory
};

struct Confinement {
  Root game, write;
  bool oneRoot = false;  // the write place is the game directory
  ~Confinement() {
    CloseQuietly(game.fd);
    CloseQuietly(write.fd);
  }
};

// Never destroyed: files may still be opened while statics go away at exit.
std::mutex& StateMutex() {
  static auto* m = new std::mutex;
  return *m;
}

std::shared_ptr<const Confinement>& State() {
  static auto* state = new std::shared_ptr<const Confinement>;
  return *state;
}

std::shared_ptr<const Confinement> Current() {
  std::lock_guard<std::mutex> lock(StateMutex());
  return State();
}

std::string WithoutTrailingSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool OpenRoot(const std::string& utf8Dir, Root* root, std::string* error) {
  if (utf8Dir.empty() || utf8Dir[0] != '/') {
    if (error) *error = "not an absolute path: " + utf8Dir;
    return false;
  }
  root->fd = ::open(utf8Dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root->fd < 0) {
    if (error) *error = utf8Dir + ": " + std::strerror(errno);
    return false;
  }
  root->spellings.push_back(WithoutTrailingSlashes(utf8Dir));
  char real[PATH_MAX];
  if (::realpath(utf8Dir.c_str(), real) && root->spellings[0] != real) root->spellings.push_back(real);
  return true;
}

// What follows `root` in the absolute name `abs`, when `abs` lies under it
// as written.
bool RestUnder(const std::string& abs, const std::string& root, std::string* rest) {
  size_t n = root.size();
  if (root == "/") {
    n = 0;
  } else if (abs.compare(0, n, root) != 0 || (abs.size() > n && abs[n] != '/')) {
    return false;
  }
  size_t from = n;
  while (from < abs.size() && abs[from] == '/') ++from;
  *rest = abs.substr(from);
  return true;
}

struct Candidate {
  const Root* root = nullptr;
  std::string rel;  // beneath root; resolved by the kernel, never here
};

const char* kLeadsOutOfReads = "it lies outside the game directory and the write place";

std::string LeadsOutOfWrites(const Confinement& c) {
  return "it lies outside the write place " + c.write.spellings[0];
}

// The roots a name may lie under, most specific first, or why it has none.
// A relative name is taken from the game directory.
std::string Place(const Confinement& c, const std::string& disk, bool write, std::vector<Candidate>* out) {
  out->clear();
  if (disk.size() >= 2 && disk[1] == ':' && std::isalpha(static_cast<unsigned char>(disk[0])))
    return "a drive letter names no place here";
  const std::string abs = !disk.empty() && disk[0] == '/' ? disk : c.game.spellings[0] + "/" + disk;
  std::vector<const Root*> roots;
  if (write || !c.oneRoot) roots.push_back(&c.write);
  if (!write) roots.push_back(&c.game);
  std::vector<std::pair<size_t, Candidate>> found;
  for (const Root* root : roots) {
    for (const std::string& spelling : root->spellings) {
      std::string rest;
      if (RestUnder(abs, spelling, &rest)) {
        found.push_back({spelling.size(), {root, rest}});
        break;
      }
    }
  }
  if (found.empty()) return write ? LeadsOutOfWrites(c) : kLeadsOutOfReads;
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto& f : found) out->push_back(std::move(f.second));
  return {};
}

// Opens a game-named file beneath its root. -errno on failure; `why` says
// why when the name was refused rather than missing. `where` gets the root
// and the matched name.
int OpenPlaced(const Confinement& c, const std::string& disk, bool write, int flags, mode_t mode, std::string* why,
               Candidate* where = nullptr) {
  std::vector<Candidate> candidates;
  *why = Place(c, disk, write, &candidates);
  if (!why->empty()) return -EXDEV;
  int failed = 0;
  for (const Candidate& candidate : candidates) {
    const std::string rel = ResolveBeneath(candidate.root->fd, candidate.rel);
    const int fd = OpenBeneath(candidate.root->fd, rel, flags, mode);
    if (fd >= 0) {
      if (where) *where = {candidate.root, rel};
      return fd;
    }
    if (fd != -EXDEV && !failed) failed = fd;
  }
  if (failed) return failed;
  *why = write ? "a \"..\" or a link in it leads out of the write place " + c.write.spellings[0]
               : "a \"..\" or a link in it leads out of the game directory and the write place";
  return -EXDEV;
}

// The directory a written name goes in, opened beneath the write place,
// with the name's last component; -errno (with `why` when refused).
int OpenParentPlaced(const Confinement& c, const std::string& disk, std::string* leaf, std::string* rel,
                     std::string* why) {
  std::vector<Candidate> candidates;
  *why = Place(c, disk, true, &candidates);
  if (!why->empty()) return -EXDEV;
  *rel = WithoutTrailingSlashes(ResolveBeneath(c.write.fd, candidates[0].rel));
  const size_t slash = rel->rfind('/');
  const std::string parent = slash == std::string::npos ? std::string() : rel->substr(0, slash);
  *leaf = slash == std::string::npos ? *rel : rel->substr(slash + 1);
  if (leaf->empty() || *leaf == "." || *leaf == "..") return -EINVAL;
  const int fd = OpenBeneath(c.write.fd, parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd == -EXDEV) *why = "a \"..\" or a link in it leads out of the write place " + c.write.spellings[0];
  return fd;
}

// The write place itself or a directory above it, as written: it exists,
// and nothing needs to be made or touched for it.
bool IsWriteRootOrAbove(const Confinement& c, const std::string& disk) {
  if (disk.empty() || disk[0] != '/') return false;
  const std::string d = WithoutTrailingSlashes(disk);
  for (const std::string& spelling : c.write.spellings) {
    if (d == "/" || spelling == d) return true;
    if (spelling.compare(0, d.size(), d) == 0 && spelling.size() > d.size() && spelling[d.size()] == '/') return true;
  }
  return false;
}

}  // namespace

std::string PrintableText(std::string_view s) {
  std::string out;
  for (unsigned char ch : s) {
    if (ch < 0x20 || ch == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", ch);
      out += hex;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out;
}

namespace {

// A refusal reads as "not permitted" to a caller that asks errno why.
void Refuse(const char* action, const char* sjisName, const std::string& why) {
  if (why.empty()) return;
  ReportRefusedFile(action, sjisName, why);
  errno = EPERM;
}

bool IsSpecial(const struct stat& st) { return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode); }

// ---------------------------------------------------------------------------
// Replacing a file in one step
// ---------------------------------------------------------------------------

std::string TempName() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<unsigned> counter{0};
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t v = static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(::getpid()) << 20) ^ counter++;
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(v);
      v = v * 6364136223846793005u + 1442695040888963407u;
    }
  }
  // A short hidden name, so that a long file name still has room for it.
  std::string name = ".velmora-";
  for (unsigned char b : bytes) name += kChars[b % (sizeof kChars - 1)];
  return name;
}

// A new hidden file in the directory; -1 when none can be made.
int CreateTemp(int dirFd, std::string* name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = TempName();
    const int fd = ::openat(dirFd, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool WriteReplacement(int dirFd, const std::string& leaf, const struct stat* old, const void* data, size_t size) {
  std::string temp;
  const int fd = CreateTemp(dirFd, &temp);
  if (fd < 0) return false;

  bool ok = true;
  // The replacement keeps the permissions of the file it replaces; a new
  // file gets the usual ones.
  if (old) {
    ok = ::fchmod(fd, old->st_mode & 07777) == 0;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ::fchmod(fd, 0666 & ~mask) == 0;
  }
  // The first failure's reason is what the caller is told (errno), not
  // that of the clean-up after it.
  int failure = ok ? 0 : errno;
  const auto* p = static_cast<const char*>(data);
  size_t done = 0;
  while (ok && done < size) {
    ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? errno : ENOSPC;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false, failure = errno;
  if (::close(fd) != 0 && ok) ok = false, failure = errno;
  if (ok && ::renameat(dirFd, temp.c_str(), dirFd, leaf.c_str()) != 0) ok = false, failure = errno;
  if (!ok) {
    ::unlinkat(dirFd, temp.c_str(), 0);
    errno = failure;
    return false;
  }
  // The new name reaches the disk with its directory.
  ::fsync(dirFd);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

bool ConfineFiles(const FileRoots& roots, std::string* error) {
  if (roots.gameDir.empty()) {
    gKernelBeneath.store(roots.kernelBeneath);
    std::lock_guard<std::mutex> lock(StateMutex());
    State().reset();
    return true;
  }
  auto c = std::make_shared<Confinement>();
  if (!OpenRoot(roots.gameDir, &c->game, error)) return false;
  if (!OpenRoot(roots.writeDir.empty() ? roots.gameDir : roots.writeDir, &c->write, error)) return false;
  struct stat g, w;
  if (::fstat(c->game.fd, &g) == 0 && ::fstat(c->write.fd, &w) == 0 && g.st_dev == w.st_dev && g.st_ino == w.st_ino) {
    c->oneRoot = true;
    for (const std::string& s : c->write.spellings)
      if (std::find(c->game.spellings.begin(), c->game.spellings.end(), s) == c->game.spellings.end())
        c->game.spellings.push_back(s);
    c->write.spellings = c->game.spellings;
  }
  gKernelBeneath.store(roots.kernelBeneath);
  std::lock_guard<std::mutex> lock(StateMutex());
  State() = std::move(c);
  return true;
}

void ReportRefusedFile(std::string_view action, std::string_view sjisName, std::string_view why) {
  // Enough to name every file of a hostile game once; a game that makes up
  // names without end is not allowed to fill memory or the terminal.
  constexpr size_t kMaxReported = 256;
  static auto* m = new std::mutex;
  static auto* reported = new std::set<std::string>;
  static bool full = false;
  std::string key = std::string(action) + '\0' + std::string(sjisName);
  std::lock_guard<std::mutex> lock(*m);
  if (reported->count(key)) return;
  if (reported->size() >= kMaxReported) {
    if (!full) std::fprintf(stderr, "velmora: further refused files are not reported\n");
    full = true;
    return;
  }
  reported->insert(std::move(key));
  std::fprintf(stderr, "velmora: refused %s \"%s\": %s\n", std::string(action).c_str(),
               PrintableText(ShiftJisToUtf8(sjisName)).c_str(), PrintableText(why).c_str());
}

std::string ResolvePath(std::string_view sjisName) {
  std::string name = DiskName(sjisName);
  if (name.empty()) return name;
  if (auto c = Current()) {
    std::vector<Candidate> candidates;
    std::string why = Place(*c, name, false, &candidates);
    for (const Candidate& candidate : candidates) {
      const std::string rel = ResolveBeneath(candidate.root->fd, candidate.rel);
      const int probe = OpenBeneath(candidate.root->fd, rel, O_PATH | O_CLOEXEC);
      CloseQuietly(probe);
      if (probe == -EXDEV) continue;
      if (name[0] != '/' && candidate.root == &c->game) return rel;
      const std::string& root = candidate.root->spellings[0];
      return rel.empty() ? root : root + (root == "/" ? "" : "/") + rel;
    }
    if (why.empty()) why = "a \"..\" or a link in it leads out of the game directory and the write place";
    ReportRefusedFile("to open", sjisName, why);
    return {};
  }
  if (Exists(name)) return name;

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
  const bool write = access == FileAccess::Write;
  const char* action = write ? "to write" : "to read";
  int fd = -1;
  struct stat st;
  if (auto c = Current()) {
    // Looked at before it is opened, so that nothing but a regular file (or
    // a new one) is ever opened; checked again once open.
    const std::string disk = DiskName(sjisName);
    std::string why;
    Candidate where;
    const int probe = OpenPlaced(*c, disk, write, O_PATH | O_CLOEXEC, 0, &why, &where);
    if (probe >= 0) {
      const bool stated = ::fstat(probe, &st) == 0;
      ::close(probe);
      if (!stated) return kInvalidFile;
      if (IsSpecial(st)) ReportRefusedFile(action, sjisName, "not a regular file");
      if (!S_ISREG(st.st_mode)) return kInvalidFile;
    } else if (probe != -ENOENT || !write) {
      Refuse(action, sjisName, why);
      return kInvalidFile;
    }
    if (write) {
      fd = OpenPlaced(*c, disk, true, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644, &why);
      Refuse(action, sjisName, why);
    } else {
      fd = OpenBeneath(where.root->fd, where.rel, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    fd = RegularOnly(fd);
    if (fd >= 0 && write) WrittenFiles().insert(fd);
    return fd >= 0 ? fd : kInvalidFile;
  }

  std::string path = ResolvePath(sjisName);
  if (write) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) WrittenFiles().insert(fd);
    return fd >= 0 ? fd : kInvalidFile;
  }
  if (::stat(path.c_str(), &st) != 0) return kInvalidFile;
  if (IsSpecial(st)) ReportRefusedFile(action, sjisName, "not a regular file");
  if (!S_ISREG(st.st_mode)) return kInvalidFile;
  fd = RegularOnly(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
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
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;
  int dirFd = -1;
  if (auto c = Current()) {
    std::string why;
    dirFd = OpenPlaced(*c, DiskName(sjisDir), false, kFlags, 0, &why);
    Refuse("to list", sjisDir, why);
  } else {
    std::string path = ResolvePath(sjisDir);
    if (path.empty()) path = ".";
    dirFd = ::open(path.c_str(), kFlags);
  }
  if (dirFd < 0) return false;
  DIR* dir = ::fdopendir(dirFd);
  if (!dir) {
    ::close(dirFd);
    return false;
  }
  std::vector<DirectoryItem> found;
  while (dirent* e = ::readdir(dir)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    struct stat st;
    if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    bool inside = true;
    if (S_ISLNK(st.st_mode)) {
      // What a link names counts only when it stays in this directory.
      const int target = OpenBeneath(dirFd, e->d_name, O_PATH | O_CLOEXEC);
      if (target >= 0) {
        const bool stated = ::fstat(target, &st) == 0;
        ::close(target);
        if (!stated) continue;
      } else if (target == -EXDEV || target == -ELOOP) {
        inside = false;
      } else {
        continue;  // a link to nothing
      }
    }
    DirectoryItem item;
    item.name = Utf8ToShiftJis(e->d_name);
    item.isDirectory = inside && S_ISDIR(st.st_mode);
    item.isRegular = inside && S_ISREG(st.st_mode);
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
  if (!sjisName || !*sjisName) return false;
  if (auto c = Current()) {
    std::string leaf, rel, why;
    const int dirFd = OpenParentPlaced(*c, DiskName(sjisName), &leaf, &rel, &why);
    Refuse("to remove", sjisName, why);
    if (dirFd < 0) return false;
    const bool ok = ::unlinkat(dirFd, leaf.c_str(), 0) == 0;
    ::close(dirFd);
    return ok;
  }
  return ::unlink(ResolvePath(sjisName).c_str()) == 0;
}

bool MakeDirectory(const char* sjisName) {
  if (!sjisName || !*sjisName) return false;
  if (auto c = Current()) {
    const std::string disk = DiskName(sjisName);
    if (IsWriteRootOrAbove(*c, disk)) return true;
    std::string leaf, rel, why;
    const int dirFd = OpenParentPlaced(*c, disk, &leaf, &rel, &why);
    if (dirFd == -EINVAL && (rel.empty() || rel == ".")) return true;  // the write place itself
    Refuse("to make", sjisName, why);
    if (dirFd < 0) return false;
    const bool made = ::mkdirat(dirFd, leaf.c_str(), 0755) == 0;
    const int err = errno;
    ::close(dirFd);
    if (made) return true;
    if (err != EEXIST) return false;
    const int fd = OpenBeneath(c->write.fd, rel, O_PATH | O_DIRECTORY | O_CLOEXEC);
    CloseQuietly(fd);
    if (fd == -EXDEV) Refuse("to make", sjisName, LeadsOutOfWrites(*c));
    return fd >= 0;
  }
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
  int dirFd = -1;
  if (auto c = Current()) {
    std::string why;
    dirFd = OpenPlaced(*c, DiskName(sjisDir), true, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, &why);
    Refuse("to write in", sjisDir, why);
  } else {
    dirFd = ::open(ResolvePath(sjisDir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (dirFd < 0) return false;
  std::string temp;
  const int fd = CreateTemp(dirFd, &temp);
  if (fd >= 0) {
    ::close(fd);
    ::unlinkat(dirFd, temp.c_str(), 0);
  }
  ::close(dirFd);
  return fd >= 0;
}

// ---------------------------------------------------------------------------

bool ReplaceFileAtomically(const char* sjisName, const void* data, size_t size) {
  if (!sjisName || !*sjisName || (size && !data)) return false;
  if (auto c = Current()) {
    // A link is followed only while it stays in the write place; each hop
    // is resolved beneath it again.
    std::string leaf, rel, why;
    int dirFd = OpenParentPlaced(*c, DiskName(sjisName), &leaf, &rel, &why);
    for (int hops = 0;; ++hops) {
      Refuse("to write", sjisName, why);
      if (dirFd < 0) return false;
      struct stat st;
      const bool hasOld = ::fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (!hasOld || !S_ISLNK(st.st_mode)) {
        const bool ok = (!hasOld || S_ISREG(st.st_mode)) && WriteReplacement(dirFd, leaf, hasOld ? &st : nullptr, data, size);
        ::close(dirFd);
        return ok;
      }
      char target[PATH_MAX];
      const ssize_t n = ::readlinkat(dirFd, leaf.c_str(), target, sizeof target - 1);
      ::close(dirFd);
      dirFd = -1;
      if (n <= 0 || hops >= kMaxLinks) return false;
      target[n] = '\0';
      if (target[0] == '/') {
        Refuse("to write", sjisName, "a link in it leads out of the write place " + c->write.spellings[0]);
        return false;
      }
      const size_t slash = rel.rfind('/');
      rel = WithoutTrailingSlashes(slash == std::string::npos ? target : rel.substr(0, slash + 1) + target);
      const size_t cut = rel.rfind('/');
      const std::string parent = cut == std::string::npos ? std::string() : rel.substr(0, cut);
      leaf = cut == std::string::npos ? rel : rel.substr(cut + 1);
      if (leaf.empty() || leaf == "." || leaf == "..") return false;
      dirFd = OpenBeneath(c->write.fd, parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      why = dirFd == -EXDEV ? "a link in it leads out of the write place " + c->write.spellings[0] : std::string();
    }
  }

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
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  const bool ok = WriteReplacement(dirFd, leaf, hasOld ? &old : nullptr, data, size);
  ::close(dirFd);
  return ok;
}

namespace {

// Exactly the names TempName gives.
bool IsTempName(const char* name) {
  constexpr std::string_view kPrefix = ".velmora-";
  const std::string_view n(name);
  if (n.size() != kPrefix.size() + 6 || n.substr(0, kPrefix.size()) != kPrefix) return false;
  for (char c : n.substr(kPrefix.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Games keep their saves a folder or two down at most; the bound keeps a
// deep tree from costing the start.
constexpr int kStaleScanDepth = 4;

int RemoveStaleIn(int dirFd, int depth, time_t before) {
  DIR* dir = ::fdopendir(dirFd);
  if (!dir) {
    ::close(dirFd);
    return 0;
  }
  int removed = 0;
  while (const struct dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode) && IsTempName(e->d_name) && st.st_mtime <= before) {
      if (::unlinkat(::dirfd(dir), e->d_name, 0) == 0) ++removed;
    } else if (S_ISDIR(st.st_mode) && depth < kStaleScanDepth) {
      const int sub = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) removed += RemoveStaleIn(sub, depth + 1, before);
    }
  }
  ::closedir(dir);
  return removed;
}

}  // namespace

int RemoveStaleTemporaries(const std::string& utf8Dir, uint32_t minAgeSeconds) {
  if (utf8Dir.empty()) return 0;
  const int fd = ::open(utf8Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  return RemoveStaleIn(fd, 0, ::time(nullptr) - static_cast<time_t>(minAgeSeconds));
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
