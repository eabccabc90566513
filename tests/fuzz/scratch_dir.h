// What the fuzz targets that need files on disk share: a scratch directory
// made once per process (and removed with it), entering it while an input
// plays, keeping the fuzzer's own paths working meanwhile, and holding the
// process's writes beneath a few directories.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

namespace fs = std::filesystem;

inline fs::path TempDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && tmp[0] == '/' ? fs::path(tmp) : fs::path("/tmp");
}

// The directories the fuzzer itself writes to (its corpus and where it
// leaves a crashing input), as UseAbsoluteFuzzerPaths found them.
inline std::vector<fs::path>& FuzzerOutputs() {
  static std::vector<fs::path> dirs;
  return dirs;
}

// For LLVMFuzzerInitialize, which sees the command line before the fuzzer
// reads it. Inputs run in the scratch directory, so a relative place for
// crashing inputs would end up there: it becomes absolute, and without one
// the starting directory is named. Replays do not come here.
inline void UseAbsoluteFuzzerPaths(int* argc, char*** argv) {
  static std::vector<std::string> args;
  static std::vector<char*> pointers;
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  bool placeGiven = false;
  for (int i = 0; i < *argc; ++i) {
    std::string arg = (*argv)[i];
    for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
      const size_t n = std::strlen(flag);
      if (arg.compare(0, n, flag) != 0) continue;
      placeGiven = true;
      std::string value = arg.substr(n);
      if (!value.empty() && value[0] != '/') value = (here / value).string();
      // A prefix ending in "/" is a directory; otherwise its last part
      // begins the file names.
      const bool isDirectory = !value.empty() && value.back() == '/';
      FuzzerOutputs().push_back(isDirectory ? fs::path(value) : fs::path(value).parent_path());
      arg = flag + value;
    }
    if (i > 0 && !arg.empty() && arg[0] != '-' && fs::is_directory(arg, ec))
      FuzzerOutputs().push_back(fs::absolute(arg, ec));
    args.push_back(arg);
  }
  if (!placeGiven) {
    args.push_back("-artifact_prefix=" + here.string() + "/");
    FuzzerOutputs().push_back(here);
  }
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(args.size());
  *argv = pointers.data();
}

// Every way of changing the file system that Landlock can hold back.
inline uint64_t HandledWrites(long abi) {
  uint64_t access = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
                    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
                    LANDLOCK_ACCESS_FS_MAKE_SYM;
#ifdef LANDLOCK_ACCESS_FS_REFER
  if (abi >= 2) access |= LANDLOCK_ACCESS_FS_REFER;
#endif
#ifdef LANDLOCK_ACCESS_FS_TRUNCATE
  if (abi >= 3) access |= LANDLOCK_ACCESS_FS_TRUNCATE;
#endif
  return access;
}

inline void AllowBeneath(int ruleset, const fs::path& path, uint64_t access) {
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return;
  landlock_path_beneath_attr rule{};
  rule.allowed_access = access;
  rule.parent_fd = fd;
  ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
  ::close(fd);
}

// From now on this process creates, changes and removes files only beneath
// `dirs` (and writes /dev/null); reading stays as it was. Where the kernel
// has no Landlock it says so once and leaves things as they are.
inline void HoldWritesBeneath(const std::vector<fs::path>& dirs, const char* who) {
  const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) {
    std::fprintf(stderr, "%s: this kernel cannot hold the writes to the scratch directory (no Landlock)\n", who);
    return;
  }
  const uint64_t writes = HandledWrites(abi);
  landlock_ruleset_attr attr{};
  attr.handled_access_fs = writes;
  const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
  if (ruleset < 0) return;
  for (const fs::path& dir : dirs) AllowBeneath(ruleset, dir, writes);
  uint64_t fileWrites = LANDLOCK_ACCESS_FS_WRITE_FILE;
#ifdef LANDLOCK_ACCESS_FS_TRUNCATE
  if (abi >= 3) fileWrites |= LANDLOCK_ACCESS_FS_TRUNCATE;
#endif
  AllowBeneath(ruleset, "/dev/null", fileWrites);
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0) ::syscall(SYS_landlock_restrict_self, ruleset, 0);
  ::close(ruleset);
}

// A directory of its own under the temporary directory, for the life of
// the process. Its name carries the process id: a run that crashed (the
// fuzzer ends it without unwinding) leaves its directory behind, and the
// next one removes the directories of processes that are gone.
class CScratchDir {
 public:
  explicit CScratchDir(const char* who) {
    RemoveLeftovers();
    std::string name = (TempDirectory() / ("velmora-fuzz-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(name.data())) {
      std::fprintf(stderr, "%s: cannot make a scratch directory under %s\n", who, TempDirectory().c_str());
      std::abort();
    }
    path_ = name;
  }
  ~CScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  CScratchDir(const CScratchDir&) = delete;
  CScratchDir& operator=(const CScratchDir&) = delete;

  const fs::path& Path() const { return path_; }

 private:
  static void RemoveLeftovers() {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(TempDirectory(), ec)) {
      const std::string name = entry.path().filename().string();
      const std::string prefix = "velmora-fuzz-";
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      const size_t dash = name.find('-', prefix.size());
      const std::string pid = name.substr(prefix.size(), dash == std::string::npos ? 0 : dash - prefix.size());
      if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
      if (::kill(static_cast<pid_t>(std::stol(pid)), 0) == 0 || errno != ESRCH) continue;
      fs::remove_all(entry.path(), ec);
    }
  }

  fs::path path_;
};

// The directory is the current one for a scope.
class CEnterDirectory {
 public:
  explicit CEnterDirectory(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
  ~CEnterDirectory() { fs::current_path(previous_); }
  CEnterDirectory(const CEnterDirectory&) = delete;
  CEnterDirectory& operator=(const CEnterDirectory&) = delete;

 private:
  fs::path previous_;
};

inline void WriteBytes(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fuzz
