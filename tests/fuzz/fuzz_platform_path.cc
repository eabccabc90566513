// Arbitrary names through the confined file layer. Any call may fail, but
// nothing outside the write place is ever made, changed or removed, and no
// call blocks (the game directory holds a FIFO).
//
// Input: one byte of switches, then the name (Shift-JIS, up to a NUL).
//   0x01  the name is put under the write place's absolute path
//   0x02  the name is put under the game directory's absolute path
//   0x04  the game directory is the write place
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

void Put(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// root/game (the current directory), root/save, root/outside.
struct Scratch {
  fs::path root, game, save, outside;

  Scratch() {
    char pattern[] = "/tmp/velmora-fuzz-path-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    root = pattern;
    game = root / "game";
    save = root / "save";
    outside = root / "outside";
    fs::create_directories(outside);
    Put(outside / "secret.txt", "secret");
    Put(outside / "victim.txt", "victim");
    MakeGame();
    MakeSave();
    fs::current_path(game);
  }
  ~Scratch() {
    // Lifting the confinement cannot fail; the scratch goes either way.
    static_cast<void>(platform::ConfineFiles({}));
    std::error_code ec;
    fs::current_path("/", ec);
    fs::remove_all(root, ec);
  }

  void MakeGame() const {
    fs::create_directories(game / "Dir");
    Put(game / "a.txt", "a");
    Put(game / "Dir" / "b.txt", "b");
    std::error_code ec;
    fs::create_symlink("a.txt", game / "inlink", ec);
    fs::create_symlink("../outside/secret.txt", game / "outlink", ec);
    fs::create_symlink("../outside", game / "outdir", ec);
    ::mkfifo((game / "pipe").c_str(), 0644);
  }
  void MakeSave() const {
    fs::create_directories(save);
    Put(save / "s.dat", "s");
    std::error_code ec;
    fs::create_symlink("../outside/victim.txt", save / "savelink", ec);
  }
  // Back to the start after a run that may write into `dir`.
  void Reset(const fs::path& dir) const {
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (dir == game) {
      MakeGame();
      fs::current_path(game);
    } else {
      MakeSave();
    }
  }
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

// Everything under root but the write place: names, kinds, link targets,
// bytes.
std::map<std::string, std::string> Snapshot(const Scratch& s, const fs::path& writeDir) {
  std::map<std::string, std::string> seen;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(s.root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path& p = it->path();
    if (p == writeDir) {
      it.disable_recursion_pending();
      continue;
    }
    std::string what;
    if (it->is_symlink(ec)) {
      what = "link " + fs::read_symlink(p, ec).string();
    } else if (it->is_regular_file(ec)) {
      std::ifstream in(p, std::ios::binary);
      what = "file " + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
      what = it->is_directory(ec) ? "dir" : "other";
    }
    seen[p.string()] = what;
  }
  return seen;
}

// Whether a path outside the scratch root exists, and as what. Times are
// left out: other programs touch /tmp meanwhile.
std::string Outside(const fs::path& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return "none";
  return S_ISDIR(st.st_mode) ? "dir" : S_ISREG(st.st_mode) ? "file" : "other";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Scratch& s = TheScratch();
  const uint8_t switches = size ? data[0] : 0;
  std::string name(reinterpret_cast<const char*>(data) + (size ? 1 : 0), size ? size - 1 : 0);
  name = name.substr(0, std::min(name.find('\0'), size_t{2048}));
  if (switches & 0x01) name = platform::Utf8ToShiftJis(s.save.string()) + "\\" + name;
  if (switches & 0x02) name = platform::Utf8ToShiftJis(s.game.string()) + "\\" + name;
  const fs::path writeDir = (switches & 0x04) ? s.game : s.save;
  if (!platform::ConfineFiles({s.game.string(), writeDir.string()})) std::abort();

  // Where the name lands when taken literally, for names that leave root.
  std::string disk = platform::ShiftJisToUtf8(name);
  std::replace(disk.begin(), disk.end(), '\\', '/');
  const fs::path literal = (!disk.empty() && disk[0] == '/' ? fs::path(disk) : s.game / disk).lexically_normal();
  const std::string rootPrefix = s.root.string() + "/";
  // /proc and /dev change by themselves (this process's own descriptors).
  const std::string l = literal.string();
  const bool leaves = l.compare(0, rootPrefix.size(), rootPrefix) != 0 && l.compare(0, 6, "/proc/") != 0 &&
                      l.compare(0, 5, "/dev/") != 0;
  const std::string outsideBefore = leaves ? Outside(literal) : std::string();
  const auto before = Snapshot(s, writeDir);

  const char* n = name.c_str();
  char buffer[64];
  platform::FileHandle f = platform::OpenFile(n, platform::FileAccess::Read);
  if (f != platform::kInvalidFile) {
    platform::ReadFile(f, buffer, sizeof buffer);
    platform::CloseFile(f);
  }
  f = platform::OpenFile(n, platform::FileAccess::Attributes);
  if (f != platform::kInvalidFile) platform::CloseFile(f);
  std::vector<platform::DirectoryItem> items;
  // Any name may be refused; only what reaches the disk is checked below.
  static_cast<void>(platform::ListDirectory(n, &items));
  platform::ResolvePath(name);
  f = platform::OpenFile(n, platform::FileAccess::Write);
  if (f != platform::kInvalidFile) {
    platform::WriteFile(f, "w", 1);
    platform::CloseFile(f);
  }
  static_cast<void>(platform::ReplaceFileAtomically(n, "r", 1));
  static_cast<void>(platform::MakeDirectory(n));
  platform::CanCreateFilesIn(n);
  static_cast<void>(platform::RemoveFile(n));

  if (Snapshot(s, writeDir) != before) std::abort();
  if (leaves && Outside(literal) != outsideBefore) std::abort();
  s.Reset(writeDir);
  return 0;
}
