/*
 * Checks how a file name is resolved: aliases are expanded first, then the archives whose base
 * name equals the name's prefix are asked in slot order, and last the loose file on disk. The
 * fixture prepares one archive and loose files under the same prefix but adds no archive, so each
 * test decides the slots and their order. The same member name holds different text in each
 * source, and the text returned tells which source answered.
 */
#include "media/archive_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/unit/media/archive_fixture.h"

namespace {

// Table 0 of the alias tables as the engine keeps it: first entry of a name
// wins, names compare without regard to ASCII case.
class CFakeAliases : public IAliasSource {
 public:
  std::vector<std::pair<std::string, std::string>> entries;
  // The pointer leads into entries, so it holds only until that vector or its strings change. Null
  // means that there is no such alias, which differs from an alias with an empty value.
  const char* GetAliasValue(const char* name) const override {
    for (const auto& [n, v] : entries)
      if (ArchiveNamesEqual(n.c_str(), name)) return v.c_str();
    return nullptr;
  }
};

std::string Load(CArchiveTable& t, const char* name) {
  // Starts with a value no test file has as its size, so a load that returns a buffer without
  // setting the size shows up. Null becomes the text "<null>", which lets the tables below compare
  // plain strings.
  uint32_t n = 0xDEAD;
  auto b = t.LoadFile(name, &n);
  return b ? std::string(reinterpret_cast<const char*>(b.get()), n) : "<null>";
}

class ArchiveTableTest : public ::testing::Test {
 protected:
  ArchiveTableTest() : dir(true), table(&aliases) {
    // init_system.scx exists in the archive and on disk, packed.scx only in the archive and
    // loose.scx only on disk, which covers each way a lookup can end.
    dir.Write("scx.arc", MakeArchive({{"scx\\init_system.scx", "from archive"},
                                      PackedMember("scx\\packed.scx", "packed packed packed packed")}));
    dir.Write("scx/init_system.scx", "from disk");
    dir.Write("scx/loose.scx", "loose only");
    table.InitArchives();
  }
  // Order matters: the table keeps a pointer to the aliases, so it is declared after them and
  // destroyed before them, and the directory goes last.
  CTempDir dir;
  CFakeAliases aliases;
  CArchiveTable table;
};

TEST_F(ArchiveTableTest, ArchivesWinOverLooseFilesWithinTheirPrefix) {
  ASSERT_TRUE(table.AddArchive("scx.arc"));
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"scx\\init_system.scx", "from archive"},
      {"scx\\INIT_SYSTEM.SCX", "from archive"},  // member names fold case
      {"SCX\\init_system.scx", "from disk"},     // the prefix does not
      {"scx\\packed.scx", "packed packed packed packed"},
      {"scx\\loose.scx", "loose only"},
      {"scx\\missing.scx", "<null>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Load(table, c.name), c.expected) << c.name;

  EXPECT_TRUE(table.FileExists("scx\\init_system.scx"));
  EXPECT_TRUE(table.FileExists("scx\\loose.scx"));
  EXPECT_FALSE(table.FileExists("scx\\missing.scx"));
  EXPECT_FALSE(table.FileExists("scx"));  // a directory is no file

  // A missing file leaves the out size alone.
  uint32_t n = 42;
  EXPECT_EQ(table.LoadFile("nothing", &n), nullptr);
  EXPECT_EQ(n, 42u);
}

// Both paths have the base name scx, so both archives serve the prefix "scx". The one added first
// takes the lower slot and wins, while packed.scx, which it lacks, is still found in the next
// slot.
TEST_F(ArchiveTableTest, LowerSlotWinsAndPathsGiveTheBaseName) {
  dir.Write("data/scx.arc", MakeArchive({{"scx\\init_system.scx", "second"}, {"scx\\only2.scx", "two"}}));
  ASSERT_TRUE(table.AddArchive("data\\scx.arc"));
  ASSERT_TRUE(table.AddArchive("scx.arc"));
  EXPECT_EQ(Load(table, "scx\\init_system.scx"), "second");
  EXPECT_EQ(Load(table, "scx\\only2.scx"), "two");
  EXPECT_EQ(Load(table, "scx\\packed.scx"), "packed packed packed packed");
  // With the archives closed the same name falls through to the loose file.
  table.CloseArchives();
  EXPECT_EQ(Load(table, "scx\\init_system.scx"), "from disk");
}

TEST_F(ArchiveTableTest, SixteenSlotsAndFailedAdds) {
  dir.Write("empty.arc", MakeArchive({}));
  dir.Write("bad.arc", "not an archive");
  EXPECT_FALSE(table.AddArchive("bad.arc"));
  EXPECT_FALSE(table.AddArchive("none.arc"));
  // The two failed adds must not use up a slot; otherwise the loop below would run out one or two
  // archives early.
  EXPECT_EQ(table.GetArchive(0), nullptr);
  ASSERT_TRUE(table.AddArchive("empty.arc"));  // count 0 opens and finds nothing
  EXPECT_FALSE(table.FileExists("empty\\x"));
  // Fills slots 1 to 15 behind the empty archive in slot 0. The same file may be added again and
  // again, so only the number of slots makes the next call fail.
  for (int i = 1; i < kArchiveSlots; ++i) ASSERT_TRUE(table.AddArchive("scx.arc")) << i;
  EXPECT_FALSE(table.AddArchive("scx.arc"));
  EXPECT_EQ(Load(table, "scx\\init_system.scx"), "from archive");
  EXPECT_EQ(table.GetArchive(kArchiveSlots), nullptr);
}

TEST_F(ArchiveTableTest, ExpandPathReplacesAliases) {
  // The value of 250 bytes probes the length limit: five more bytes make 255, which is accepted,
  // and six make 256, which is refused.
  aliases.entries = {{"BG", "bgx"}, {"bg", "second"}, {"long", std::string(250, 'v')}, {"", "empty"}};
  const std::string name31(31, 'n'), name32(32, 'n');
  aliases.entries.push_back({name31, "ok31"});
  struct Case {
    std::string name;
    // Refused means a null result. An unknown alias is not refused but expands to nothing, so
    // "%NONE%\a.bmp" keeps its backslash.
    std::optional<std::string> expected;  // none: refused
  } cases[] = {
      {"%BG%\\a.bmp", "bgx\\a.bmp"},
      {"%bg%\\a.bmp", "bgx\\a.bmp"},  // case-insensitive, first entry wins
      {"%NONE%\\a.bmp", "\\a.bmp"},
      {"plain\\name", "plain\\name"},
      {"%%x", "emptyx"},  // "%%" looks up the empty name
      {"a%BG%b%BG%c", "abgxbbgxc"},
      {"%" + name31 + "%", "ok31"},
      {"%" + name32 + "%", std::nullopt},  // alias name over 31 bytes
      {"%BG%\\unterminated%x", std::nullopt},
      {"%long%" + std::string(5, 'x'), std::string(250, 'v') + "xxxxx"},
      {"%long%" + std::string(6, 'x'), std::nullopt},  // over 255 bytes
      {std::string(255, 'p'), std::string(255, 'p')},
      {std::string(256, 'p'), std::nullopt},
      // A two-byte character whose second byte is '%' cannot exist, but one
      // ending in '\' must stay whole.
      {"\x95\x5C%BG%", "\x95\x5C" "bgx"},
  };
  for (const auto& c : cases) {
    const char* got = table.ExpandPath(c.name.c_str());
    if (!c.expected)
      EXPECT_EQ(got, nullptr) << c.name;
    else
      EXPECT_STREQ(got, c.expected->c_str()) << c.name;
  }
  // Without an alias source every alias counts as unknown, and the percent signs are still
  // consumed.
  CArchiveTable noAliases(nullptr);
  EXPECT_STREQ(noAliases.ExpandPath("%BG%\\a.bmp"), "\\a.bmp");
}

TEST_F(ArchiveTableTest, LoadFileExpandsAliasesButFileExistsDoesNot) {
  ASSERT_TRUE(table.AddArchive("scx.arc"));
  aliases.entries = {{"S", "scx"}};
  // A directory really named %S% shows which call takes the name literally: FileExists finds it,
  // while LoadFile would look under scx.
  dir.Write("%S%/x.txt", "literal");
  EXPECT_EQ(Load(table, "%S%\\init_system.scx"), "from archive");
  EXPECT_EQ(Load(table, "%S%\\loose.scx"), "loose only");
  EXPECT_FALSE(table.FileExists("%S%\\init_system.scx"));
  EXPECT_TRUE(table.FileExists("%S%\\x.txt"));
  EXPECT_EQ(Load(table, "%S\\init_system.scx"), "<null>");  // unterminated alias
}

TEST_F(ArchiveTableTest, StarNamesReadCompressedLooseFiles) {
  ASSERT_TRUE(table.AddArchive("scx.arc"));
  std::string body = "abcabcabcabc";
  // A compressed loose file starts with its unpacked size in four bytes, low byte first: 0C is 12,
  // the length of the body. The explicit length 4 keeps the zero bytes, at which a plain literal
  // would end.
  std::string file = std::string("\x0C\x00\x00\x00", 4) + LzssPack(body);
  dir.Write("scx/c.bin", file);
  EXPECT_EQ(Load(table, "*scx\\c.bin"), body);
  // Without the star the size field and the stream come back unchanged.
  EXPECT_EQ(Load(table, "scx\\c.bin"), file);
  dir.Write("scx/short.bin", "\x01\x00");
  EXPECT_EQ(Load(table, "*scx\\short.bin"), "<null>");
}

TEST_F(ArchiveTableTest, DamagedMembers) {
  // A member whose data lies outside the file falls through to the next
  // source; one whose stream ends short loads with the fill byte behind
  // what did decode.
  FixtureMember outside{"scx\\init_system.scx", "xyz"};
  outside.dataOffset = 0xFFFFFF00u;
  dir.Write("data/scx.arc", MakeArchive({outside}));
  ASSERT_TRUE(table.AddArchive("data\\scx.arc"));
  ASSERT_TRUE(table.AddArchive("scx.arc"));
  EXPECT_EQ(Load(table, "scx\\init_system.scx"), "from archive");

  const std::string text = "archive text archive text archive text";
  FixtureMember cut = PackedMember("scx\\cut.scx", text);
  // The unpacked size was set from the whole text and stays as it was, while the stored size
  // follows the shortened data. The member therefore lies inside the file but its stream runs out
  // early.
  cut.data.resize(cut.data.size() / 2);
  dir.Write("cut/scx.arc", MakeArchive({cut}));
  // Empties the slots so that the cut archive is the only one with this prefix.
  table.CloseArchives();
  ASSERT_TRUE(table.AddArchive("cut\\scx.arc"));
  std::string got = Load(table, "scx\\cut.scx");
  ASSERT_EQ(got.size(), text.size());
  // The text is plain ASCII and holds no DD byte, so the first one marks where decoding stopped.
  size_t decoded = got.find('\xDD');
  ASSERT_NE(decoded, std::string::npos);
  EXPECT_GT(decoded, 0u);
  EXPECT_EQ(got.substr(0, decoded), text.substr(0, decoded));
  EXPECT_EQ(got.substr(decoded), std::string(text.size() - decoded, '\xDD'));
}

}  // namespace
