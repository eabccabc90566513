// The single-instance lock and the desktop opener.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace platform;

// All three locks live in an inner scope and are destroyed before `again` asks, so the last
// Acquired shows that destroying a holder gives the name up without an explicit unlock.
TEST(InstanceLock, SecondHolderSeesTheFirstUntilItGoes) {
  CTempDir dir;
  ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  // An ordinary name is kept and gets .lock appended. In the next case each slash becomes an
  // underscore and one more is put in front, so the file name no longer starts with a dot.
  EXPECT_EQ(CInstanceLockFile::PathFor("__velmora__"), (dir.path() / "__velmora__.lock").string());
  // A name cannot lead the lock file out of its directory.
  EXPECT_EQ(CInstanceLockFile::PathFor("../x/y"), (dir.path() / "_.._x_y.lock").string());
  {
    CInstanceLockFile first, second;
    EXPECT_EQ(first.Lock("__velmora__"), InstanceLock::Acquired);
    // Both holders live in one process, so the lock must belong to the object, not to the process:
    // a POSIX record lock taken with fcntl would let the second one in.
    EXPECT_EQ(second.Lock("__velmora__"), InstanceLock::AlreadyRunning);
    CInstanceLockFile other;
    EXPECT_EQ(other.Lock("another"), InstanceLock::Acquired);
  }
  CInstanceLockFile again;
  EXPECT_EQ(again.Lock("__velmora__"), InstanceLock::Acquired);
  ::unsetenv("XDG_RUNTIME_DIR");
}

// The variables the lock's place comes from, put back afterwards.
class InstanceLockPlace : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // An unset variable is kept as nullopt, apart from one set to an empty string, so that
      // either state can be restored. The value is copied because the pointer from getenv may go
      // stale once the environment changes.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
  }
  // Runs also when the test body leaves early through ASSERT or GTEST_SKIP, so later tests in the
  // process find the environment unchanged.
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name, value->c_str(), 1);
      else
        ::unsetenv(name);
    }
  }

  // Listed in the order in which the lock tries them, as the first three cases below show.
  static constexpr const char* kNames[] = {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
  CTempDir dir_;
};

// Each case starts from a fresh tree and an empty environment, changes what it needs in setUp, and
// then PathFor and Lock must agree: a path and Acquired, or an empty path and Failed.
TEST_F(InstanceLockPlace, IsTheRuntimeDirectoryOrAPrivateOneOfTheUsers) {
  namespace fs = std::filesystem;
  const fs::path runtime = dir_.path() / "run";
  const fs::path cache = dir_.path() / "cache";
  const fs::path home = dir_.path() / "home";
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    std::function<void()> setUp;
    std::string lockDir;  // empty: no lock can be made
  } cases[] = {
      {"the runtime directory", [&] { ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1); }, runtime.string()},
      {"no runtime directory: the cache directory",
       [&] { ::setenv("XDG_CACHE_HOME", cache.c_str(), 1); }, (cache / "velmora").string()},
      {"no cache directory either: below home", [&] { ::setenv("HOME", home.c_str(), 1); },
       (home / ".cache/velmora").string()},
      {"a runtime directory that does not exist",
       [&] {
         ::setenv("XDG_RUNTIME_DIR", (dir_.path() / "missing").c_str(), 1);
         ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
       },
       (cache / "velmora").string()},
      {"a runtime directory others may write",
       [&] {
         // Mode 0777 does not make the lock fail; the directory is passed over and the next place,
         // the cache directory, is used.
         fs::permissions(runtime, fs::perms::all);
         ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
         ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
       },
       (cache / "velmora").string()},
      {"relative names",
       [&] {
         ::setenv("XDG_RUNTIME_DIR", "run", 1);
         ::setenv("XDG_CACHE_HOME", "cache", 1);
         ::setenv("HOME", home.c_str(), 1);
       },
       (home / ".cache/velmora").string()},
      {"our directory readable by others",
       [&] {
         // The directory has mode 0744, and read permission for others is enough to turn it down.
         // HOME is unset here, so no further place is named.
         fs::create_directories(cache / "velmora");
         fs::permissions(cache / "velmora", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
         ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
       },
       ""},
      {"our directory a link to a private one",
       [&] {
         // The link's target has mode 0700 and would pass by itself, so it is the link that is
         // refused.
         fs::create_directories(dir_.path() / "private");
         fs::permissions(dir_.path() / "private", fs::perms::owner_all);
         fs::create_directories(cache);
         fs::create_directory_symlink(dir_.path() / "private", cache / "velmora");
         ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
       },
       ""},
      {"our directory a file", [&] {
         dir_.Write("cache/velmora", "x");
         ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
       },
       ""},
      {"nowhere at all", [] {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // What an earlier case set would otherwise still be there and could offer a place the present
    // case means to rule out.
    for (const char* name : kNames) ::unsetenv(name);
    fs::remove_all(runtime);
    fs::remove_all(cache);
    fs::remove_all(home);
    // remove_all deletes a symbolic link without following it, so clearing the cache directory
    // leaves the link's target behind.
    fs::remove_all(dir_.path() / "private");
    fs::create_directories(runtime);
    // create_directories leaves the mode to the umask, so it is set outright. This comes before
    // setUp, which may loosen it again.
    fs::permissions(runtime, fs::perms::owner_all);
    fs::create_directories(home);
    c.setUp();
    const std::string want = c.lockDir.empty() ? "" : c.lockDir + "/__velmora__.lock";
    EXPECT_EQ(CInstanceLockFile::PathFor("__velmora__"), want);
    CInstanceLockFile lock;
    EXPECT_EQ(lock.Lock("__velmora__"), c.lockDir.empty() ? InstanceLock::Failed : InstanceLock::Acquired);
    // The runtime directory was made by the test, so its mode says nothing about how the lock
    // creates one.
    if (c.lockDir.empty() || c.lockDir == runtime.string()) continue;
    // Made for the lock: the user's alone.
    struct stat st;
    // lstat does not follow links, so a link in this place would fail the directory check.
    ASSERT_EQ(::lstat(c.lockDir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask also covers the setuid, setgid and sticky bits, so the mode must be exactly 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }

  // Someone else's directory is never used, whatever its mode.
  if (!root) GTEST_SKIP() << "needs root to hand a directory to another user";
  for (const char* name : kNames) ::unsetenv(name);
  fs::remove_all(cache);
  fs::create_directories(cache / "velmora");
  fs::permissions(cache / "velmora", fs::perms::owner_all);
  // The modes of both directories are still 0700, which leaves the owner as the reason for
  // refusal. HOME is unset, so there is no third place to fall back on.
  ASSERT_EQ(::chown((cache / "velmora").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(runtime.c_str(), 65534, 65534), 0);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  CInstanceLockFile lock;
  EXPECT_EQ(lock.Lock("__velmora__"), InstanceLock::Failed);
}

TEST_F(InstanceLockPlace, ALockPlantedInTmpKeepsNobodyFromStarting) {
  // Where the lock lived without a runtime directory, held by somebody else.
  const std::string planted = "/tmp/__velmora_planted__-" + std::to_string(::getuid()) + ".lock";
  const int fd = ::open(planted.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // flock counts separately opened descriptors as different holders even in one process. If Lock
  // used this file, it would report AlreadyRunning.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::setenv("HOME", dir_.path().c_str(), 1);
  CInstanceLockFile lock;
  EXPECT_EQ(lock.Lock("__velmora_planted__"), InstanceLock::Acquired);
  EXPECT_EQ(CInstanceLockFile::PathFor("__velmora_planted__"),
            (dir_.path() / ".cache/velmora/__velmora_planted__.lock").string());
  ::close(fd);
  ::unlink(planted.c_str());
}

TEST(DesktopOpener, PassesAddressesAsTheyAreAndFilesAsAbsolutePaths) {
  CTempDir dir(true);
  dir.Write("Manual/Readme.TXT", "x");
  // Taken after the temporary directory has become the current one, since relative targets are
  // expected beneath it.
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    const char* target;
    std::string want;
  } cases[] = {
      {"http://example.invalid/a?b=c&d", "http://example.invalid/a?b=c&d"},
      {"mailto:someone@example.invalid", "mailto:someone@example.invalid"},
      {"manual\\readme.txt", cwd + "/Manual/Readme.TXT"},  // Windows spelling, any case
      {"-rf", cwd + "/-rf"},                               // never an option
      {"C:\\game\\x.txt", cwd + "/C:/game/x.txt"},          // a drive letter is no scheme
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenerArgument(c.target), c.want) << c.target;
}

TEST(DesktopOpener, StartsTheOpenerWithoutAShellAndTellsWhenAWaitedOneHasEnded) {
  CTempDir dir(true);
  // A stand-in opener that writes the argument it was given.
  const std::string opener = (dir.path() / "opener.sh").string();
  {
    // The inner scope closes the stream, so the script is complete and no longer open for writing
    // when it is started.
    std::ofstream s(opener);
    // The sleep keeps the program alive long enough for the first ProgramRunning check. printf
    // '%s' adds no newline, so the output can be compared exactly.
    s << "#!/bin/sh\nsleep 0.2\nprintf '%s' \"$1\" > \"" << (dir.path() / "got").string() << "\"\n";
  }
  ::chmod(opener.c_str(), 0755);
  CDesktopOpener open(opener);
  // A shell would run both touch commands and split the address at the semicolon. Arriving
  // unchanged, with neither file made, shows that it was passed as one plain argument.
  const char* target = "http://x.invalid/$(touch pwned);`touch pwned2`";
  ASSERT_TRUE(open.Open(target, true));
  // Open does not wait: the caller's loop polls until the program has ended
  // (and is reaped), and then its output is complete.
  EXPECT_TRUE(open.ProgramRunning());
  while (open.ProgramRunning()) ::usleep(10000);
  EXPECT_EQ(dir.Read("got"), target);
  EXPECT_FALSE(open.ProgramRunning());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned2"));
  EXPECT_FALSE(open.Open("", false));
  // A program that cannot be started is reported by Open itself, not later through ProgramRunning.
  CDesktopOpener missing((dir.path() / "no-such-opener").string());
  EXPECT_FALSE(missing.Open("http://x.invalid/", false));
}

}  // namespace
