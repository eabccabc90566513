// The single-instance lock and the desktop opener.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/desktop.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace platform;

TEST(InstanceLock, SecondHolderSeesTheFirstUntilItGoes) {
  CTempDir dir;
  ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  EXPECT_EQ(CInstanceLockFile::PathFor("__velmora__"), (dir.path() / "__velmora__.lock").string());
  // A name cannot lead the lock file out of its directory.
  EXPECT_EQ(CInstanceLockFile::PathFor("../x/y"), (dir.path() / "_.._x_y.lock").string());
  {
    CInstanceLockFile first, second;
    EXPECT_EQ(first.Lock("__velmora__"), InstanceLock::Acquired);
    EXPECT_EQ(second.Lock("__velmora__"), InstanceLock::AlreadyRunning);
    CInstanceLockFile other;
    EXPECT_EQ(other.Lock("another"), InstanceLock::Acquired);
  }
  CInstanceLockFile again;
  EXPECT_EQ(again.Lock("__velmora__"), InstanceLock::Acquired);
  ::setenv("XDG_RUNTIME_DIR", (dir.path() / "missing").c_str(), 1);
  CInstanceLockFile nowhere;
  EXPECT_EQ(nowhere.Lock("__velmora__"), InstanceLock::Failed);
  ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(DesktopOpener, PassesAddressesAsTheyAreAndFilesAsAbsolutePaths) {
  CTempDir dir(true);
  dir.Write("Manual/Readme.TXT", "x");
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

TEST(DesktopOpener, StartsTheOpenerWithoutAShellAndWaitsWhenAsked) {
  CTempDir dir(true);
  // A stand-in opener that writes the argument it was given.
  const std::string opener = (dir.path() / "opener.sh").string();
  {
    std::ofstream s(opener);
    s << "#!/bin/sh\nsleep 0.2\nprintf '%s' \"$1\" > \"" << (dir.path() / "got").string() << "\"\n";
  }
  ::chmod(opener.c_str(), 0755);
  CDesktopOpener open(opener);
  const char* target = "http://x.invalid/$(touch pwned);`touch pwned2`";
  ASSERT_TRUE(open.Open(target, true));
  // Waiting means the program has ended, so its output is complete.
  EXPECT_EQ(dir.Read("got"), target);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned2"));
  EXPECT_FALSE(open.Open("", false));
  CDesktopOpener missing((dir.path() / "no-such-opener").string());
  EXPECT_FALSE(missing.Open("http://x.invalid/", false));
}

}  // namespace
