// Where a run's writes go: the named save directory, the game directory,
// or the player's own place named after the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/save_dir.h"
#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(GameNameOf, TheDirectorysOwnNameMadeSafe) {
  struct Case {
    std::string dir, name;
  } cases[] = {
      {"/usr/share/games/moonlit", "moonlit"},
      {"/usr/share/games/moonlit/", "moonlit"},
      {"moonlit", "moonlit"},
      {"/opt/Moon-lit_2.0", "Moon-lit_2.0"},
      {"/opt/My Game (2004)", "My_Game__2004_"},
      {"/opt/a\\b:c*?", "a_b_c__"},
      // Never hidden, never a step up or a directory of its own.
      {"/opt/.hidden", "_hidden"},
      {"/opt/..", "_."},
      {"/", "game"},
      {"", "game"},
      // Japanese names stay: Shift-JIS holds them.
      {"/opt/\xE6\x9C\x88\xE3\x81\xAE\xE6\xA3\xAE", "\xE6\x9C\x88\xE3\x81\xAE\xE6\xA3\xAE"},  // 月の森
      // What Shift-JIS cannot hold, and broken UTF-8, do not.
      {"/opt/caf\xC3\xA9", "caf_"},                          // café
      {"/opt/x\xFF\xE6\x9C", "x___"},                        // stray bytes, a cut-off character
      {"/opt/\xF0\x9F\x8E\xAE", "_"},                        // 🎮
  };
  for (const Case& c : cases) EXPECT_EQ(GameNameOf(c.dir), c.name) << c.dir;
}

TEST(GameNameOf, LongNamesAreCutOnACharacterBoundary) {
  EXPECT_EQ(GameNameOf("/opt/" + std::string(300, 'a')), std::string(kMaxGameNameBytes, 'a'));
  std::string moons;
  for (int i = 0; i < 40; ++i) moons += "\xE6\x9C\x88";  // 月, three bytes each
  const std::string name = GameNameOf("/opt/" + moons);
  EXPECT_EQ(name.size(), 99u);
  EXPECT_EQ(name, moons.substr(0, 99));
}

TEST(UserPlaceFor, DataHomeThenHome) {
  struct Case {
    std::string dataHome, home, place;
  } cases[] = {
      {"/data", "/home/p", "/data/velmora/moonlit"},
      {"/data/", "/home/p", "/data/velmora/moonlit"},
      {"", "/home/p", "/home/p/.local/share/velmora/moonlit"},
      {"", "/home/p/", "/home/p/.local/share/velmora/moonlit"},
      // A relative data home does not count.
      {"data", "/home/p", "/home/p/.local/share/velmora/moonlit"},
      {"", "", ""},
      {"", "relative", ""},
      {"/", "", "/velmora/moonlit"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UserPlaceFor({c.dataHome, c.home}, "/usr/share/games/moonlit"), c.place)
        << "XDG_DATA_HOME=" << c.dataHome << " HOME=" << c.home;
}

TEST(ChooseWritePlace, ANamedDirectoryWinsThenTheGameDirectoryThenThePlayersPlace) {
  const UserDirectories dirs{"/data", "/home/p"};
  const std::string game = "/usr/share/games/moonlit";
  struct Case {
    std::string saveDir;
    bool writable;
    WritePlace place;
    std::string directory;
  } cases[] = {
      {"/saves", true, WritePlace::kSaveDirectory, "/saves"},
      {"/saves", false, WritePlace::kSaveDirectory, "/saves"},
      {"", true, WritePlace::kGameDirectory, ""},
      {"", false, WritePlace::kUserPlace, "/data/velmora/moonlit"},
  };
  for (const Case& c : cases) {
    const WritePlaceChoice choice = ChooseWritePlace(c.saveDir, c.writable, dirs, game);
    EXPECT_EQ(choice.place, c.place) << c.saveDir << " " << c.writable;
    EXPECT_EQ(choice.directory, c.directory) << c.saveDir << " " << c.writable;
  }
  // No home at all: the player's place is chosen but cannot be named.
  const WritePlaceChoice homeless = ChooseWritePlace("", false, {}, game);
  EXPECT_EQ(homeless.place, WritePlace::kUserPlace);
  EXPECT_EQ(homeless.directory, "");
}

TEST(ChooseWritePlace, ThePlayersPlaceIsMadeAndTakesTheWrites) {
  CTempDir home;
  const std::string game = (home.path() / "installed" / "moonlit").string();
  const WritePlaceChoice choice = ChooseWritePlace("", false, {"", home.path().string()}, game);
  CSaveDir saveDir;
  std::string error;
  ASSERT_TRUE(saveDir.SetDirectory(choice.directory, &error)) << error;
  const std::string name = saveDir.WritePath("save\\save01.dat");
  EXPECT_EQ(platform::ResolvePath(name), (home.path() / ".local/share/velmora/moonlit/save/save01.dat").string());
  EXPECT_TRUE(std::filesystem::is_directory(home.path() / ".local/share/velmora/moonlit/save"));
}

TEST(SaveDirNames, OnlyNamesThatStayBelowTheGamesPlace) {
  CTempDir dir;
  CSaveDir saveDir;
  std::string error;
  const std::string root = (dir.path() / "s").string();
  ASSERT_TRUE(saveDir.SetDirectory(root, &error)) << error;
  struct Case {
    std::string name;
    bool kept;
  } cases[] = {
      {"save01.dat", true},
      {"save\\..\\save01.dat", true},
      {".\\save01.dat", true},
      // The second byte of \x83\x5C is '\': one character, not a separator.
      {"\x83\x5C..\\..\\x.dat", true},
      {"..\\victim\\v1.txt", false},
      {"save\\..\\..\\x.dat", false},
      {"save/../../x.dat", false},
      {"..", false},
      {"\\etc\\passwd", false},
      {"/etc/passwd", false},
      {"C:\\x.dat", false},
      {"c:x.dat", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(saveDir.WritePath(c.name.c_str()).empty(), !c.kept) << c.name;
    EXPECT_EQ(saveDir.ReadPath(c.name.c_str()).empty(), !c.kept) << c.name;
  }
  // Nothing was made beside the save directory for the names refused.
  std::vector<std::string> beside;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) beside.push_back(e.path().filename());
  EXPECT_EQ(beside, std::vector<std::string>{"s"});
}

}  // namespace
