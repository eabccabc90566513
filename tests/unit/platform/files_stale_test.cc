// The temporaries a killed write leaves: only this program's own names,
// only regular files, only old ones, and nothing reached through a link.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(StaleTemporaries, OnlyOldRegularFilesNamedAsTheProgramNamesThemGo) {
  CTempDir dir;
  CTempDir outside;
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  struct Case {
    std::string name;  // beneath the directory
    bool aged;
    bool removed;
  } cases[] = {
      {".velmora-AbC123", true, true},
      {"save/.velmora-zz9ZZ9", true, true},  // a game's own save folder
      {"a/b/c/.velmora-Q1w2E3", true, true},
      {".velmora-Fresh1", false, false},     // another run may be writing it
      {".velmora-AbC12", true, false},       // not a name the program gives
      {".velmora-AbC1234", true, false},
      {".velmora-AbC-12", true, false},
      {"velmora-AbC123", true, false},
      {"save11.dat", true, false},
      {"a/b/c/d/e/.velmora-Deep12", true, false},  // deeper than any game saves
  };
  for (const Case& c : cases) {
    dir.Write(c.name, "half a save");
    if (c.aged) fs::last_write_time(dir.path() / c.name, old);
  }
  // A directory of that name, and links of that name, stay; so does what a
  // link to another directory leads to.
  fs::create_directory(dir.path() / ".velmora-Dir123");
  outside.Write(".velmora-Out123", "not ours to remove");
  fs::last_write_time(outside.path() / ".velmora-Out123", old);
  fs::create_symlink(outside.path() / ".velmora-Out123", dir.path() / ".velmora-Lnk123");
  fs::create_directory_symlink(outside.path(), dir.path() / "linked");

  EXPECT_EQ(platform::RemoveStaleTemporaries(dir.path().string(), 600), 3);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir.path() / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(dir.path() / ".velmora-Dir123"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / ".velmora-Lnk123"));
  EXPECT_TRUE(fs::exists(outside.path() / ".velmora-Out123"));

  // With no age asked for, the fresh one goes too; a missing directory is
  // no error.
  EXPECT_EQ(platform::RemoveStaleTemporaries(dir.path().string(), 0), 1);
  EXPECT_EQ(platform::RemoveStaleTemporaries((dir.path() / "missing").string(), 0), 0);
}

}  // namespace
