// Replacing a file whole: the old file is either fully replaced or left as
// it was, even when the disk fills up in the middle of the write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

int Entries(const fs::path& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

// Writes beyond `bytes` fail for the scope, as on a full disk.
class CFileSizeLimit {
 public:
  explicit CFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~CFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  sighandler_t oldHandler_;
};

TEST(ReplaceFileTest, CreatesOrReplacesTheWholeFile) {
  CTempDir dir(true);
  const std::string big(100000, 'b');
  ASSERT_TRUE(platform::ReplaceFileAtomically("data\\..\\new.dat", "abc", 3) == false);  // no such directory
  ASSERT_TRUE(platform::ReplaceFileAtomically("new.dat", big.data(), big.size()));
  EXPECT_EQ(dir.Read("new.dat"), big);
  ASSERT_TRUE(platform::ReplaceFileAtomically("NEW.DAT", "short", 5));  // the existing spelling is found
  EXPECT_EQ(dir.Read("new.dat"), "short");
  ASSERT_TRUE(platform::ReplaceFileAtomically("empty.dat", nullptr, 0));
  EXPECT_EQ(fs::file_size(dir.path() / "empty.dat"), 0u);
  EXPECT_EQ(Entries(dir.path()), 2);
}

TEST(ReplaceFileTest, KeepsPermissionsAndLinks) {
  CTempDir dir(true);
  dir.Write("real.dat", "old");
  fs::permissions(dir.path() / "real.dat", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(dir.path() / "real.dat", dir.path() / "link.dat");
  ASSERT_TRUE(platform::ReplaceFileAtomically("link.dat", "new", 3));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.dat"));
  EXPECT_EQ(dir.Read("real.dat"), "new");
  EXPECT_EQ(fs::status(dir.path() / "real.dat").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(ReplaceFileTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  CTempDir dir(true);
  const std::string old(3000, 'o');
  dir.Write("save01.dat", old);
  fs::create_directory(dir.path() / "folder.dat");
  const std::string replacement(50000, 'n');
  {
    CFileSizeLimit full(10000);
    EXPECT_FALSE(platform::ReplaceFileAtomically("save01.dat", replacement.data(), replacement.size()));
  }
  EXPECT_EQ(dir.Read("save01.dat"), old);
  // A directory in the file's place is not replaced either.
  EXPECT_FALSE(platform::ReplaceFileAtomically("folder.dat", "x", 1));
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder.dat"));
  EXPECT_EQ(Entries(dir.path()), 2);
  // And once there is room again the write goes through.
  ASSERT_TRUE(platform::ReplaceFileAtomically("save01.dat", replacement.data(), replacement.size()));
  EXPECT_EQ(dir.Read("save01.dat"), replacement);
}

}  // namespace
