// The 20 save slots over real files: capturing, writing with the date and
// comment stamped in, reading back (only whole save records become slots),
// applying, slot numbers outside 0..19, the date text, and the save
// directory that takes the writes and is read first.
#include "app/save_slots.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/save_data.h"
#include "app/save_dir.h"
#include "media/archive_builder.h"
#include "media/archive_table.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/app/save_fixture.h"

namespace {

using namespace save_test;
namespace fs = std::filesystem;

// Drives CSaveSlots through capture, write, read and apply against files in a temporary directory,
// then checks which script names count as the game's and how a save directory turns names into
// paths. The fixture hands the slots a filled game and a settable clock through their services, so
// a test changes the clock or the game's comment and looks for it in the bytes on disk. A slot has
// to be captured or read before it can be written or applied. Tests that need an unfilled target
// build a second game with its own slots and carry the save across as a file.
TEST(StampDateTest, PadsMonthAndDayWithBlanksAndTimeWithZeros) {
  struct Case {
    platform::LocalTime time;
    const char* text;
  };
  // Each text is 16 characters: the year in four columns, month and day in two, then hours and
  // minutes. Seconds are dropped, not rounded, so 07:04:59 gives "07:04".
  const Case cases[] = {
      {{2024, 3, 5, 7, 4, 59}, "2024/ 3/ 5 07:04"},
      {{1999, 12, 31, 23, 59, 0}, "1999/12/31 23:59"},
      {{2001, 10, 1, 0, 0, 0}, "2001/10/ 1 00:00"},
      {{987, 1, 10, 12, 30, 0}, " 987/ 1/10 12:30"},
  };
  for (const Case& c : cases) {
    char field[kDateTextSize];
    // With the field full of 'z', the string comparison passes only if StampDate writes its own
    // terminating NUL.
    std::memset(field, 'z', sizeof field);
    StampDate(field, c.time);
    EXPECT_STREQ(field, c.text);
  }
}

class SaveSlotsTest : public testing::Test {
 protected:
  SaveSlotsTest() : dir(true) {
    game.Set();
    slots.Services().game = game.game.get();
    // The lambda reads the member on each call, so a test that assigns to now changes the date of
    // later captures and writes without setting the service again.
    slots.Services().now = [this] { return now; };
  }

  std::vector<uint8_t> FileBytes(const std::string& name) const {
    const std::string s = dir.Read(name);
    return {s.begin(), s.end()};
  }

  CTempDir dir;
  CTestGame game;
  CSaveSlots slots;
  platform::LocalTime now{2024, 3, 5, 12, 7, 0};
};

TEST_F(SaveSlotsTest, SlotNumbersOutsideTheTwentyHaveNoSlot) {
  dir.Write("save01.dat", "x");
  // -1 and 20 lie just outside the valid range 0..19; the integer limits catch an index
  // calculation that overflows before the range is checked.
  for (int32_t i : {-1, 20, 21, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(slots.SlotData(i), nullptr);
    EXPECT_EQ(slots.SlotSize(i), 0u);
    EXPECT_FALSE(slots.CaptureToSlot(i));
    EXPECT_FALSE(slots.WriteSlot(i, "out.dat"));
    EXPECT_FALSE(slots.ReadSlot(i, "save01.dat"));
    EXPECT_FALSE(slots.ApplySlotScene(i));
    EXPECT_FALSE(slots.ApplySlotGame(i));
  }
  EXPECT_FALSE(fs::exists(dir.path() / "out.dat"));
  // None of the refused calls may have landed in a real slot, as a wrapped or clamped number
  // would.
  for (int i = 0; i < CSaveSlots::kSlotCount; ++i) EXPECT_EQ(slots.SlotData(i), nullptr);
}

TEST_F(SaveSlotsTest, AnEmptySlotIsNeitherWrittenNorApplied) {
  // The snapshot shows that a refused apply leaves the engine as it was, not half changed.
  const EngineImage before = Snapshot(*game.game);
  EXPECT_FALSE(slots.WriteSlot(3, "save03.dat"));
  EXPECT_FALSE(slots.ApplySlotScene(3));
  EXPECT_FALSE(slots.ApplySlotGame(3));
  EXPECT_FALSE(fs::exists(dir.path() / "save03.dat"));
  EXPECT_EQ(Snapshot(*game.game), before);
}

TEST_F(SaveSlotsTest, WritingStampsTheDateOfWritingAndTheCurrentComment) {
  ASSERT_TRUE(slots.CaptureToSlot(0));
  // A copy is needed because WriteSlot stamps into the slot's own bytes, which would change under
  // a plain pointer.
  const std::vector<uint8_t> captured(slots.SlotData(0), slots.SlotData(0) + slots.SlotSize(0));
  // Capturing stamps a date as well, so even a slot that was never written carries one.
  EXPECT_STREQ(RecordDate(captured.data(), captured.size()), "2024/ 3/ 5 12:07");

  now = {2024, 11, 30, 9, 5, 0};
  ASSERT_TRUE(slots.WriteSlot(0, "save01.dat"));
  // Only the minute moves between the two writes, which is enough to show that the date is taken
  // anew for each of them.
  now.minute = 6;
  ASSERT_TRUE(slots.WriteSlot(0, "save02.dat"));
  const std::vector<uint8_t> first = FileBytes("save01.dat");
  const std::vector<uint8_t> second = FileBytes("save02.dat");
  EXPECT_STREQ(RecordDate(first.data(), first.size()), "2024/11/30 09:05");
  EXPECT_STREQ(RecordDate(second.data(), second.size()), "2024/11/30 09:06");
  // The two files differ in the date text only, and the slot keeps the last.
  ASSERT_EQ(first.size(), captured.size());
  ASSERT_EQ(second.size(), captured.size());
  // RecordDate points into the buffer it was given, so subtracting the start of that buffer gives
  // the offset of the date text.
  const size_t date = static_cast<size_t>(RecordDate(first.data(), first.size()) -
                                         reinterpret_cast<const char*>(first.data()));
  for (size_t k = 0; k < first.size(); ++k) {
    // Steps over the whole date field, its terminator included; every other byte must match in
    // both files and in the capture.
    if (k >= date && k < date + kDateTextSize) continue;
    ASSERT_EQ(first[k], second[k]) << k;
    ASSERT_EQ(first[k], captured[k]) << k;
  }
  EXPECT_EQ(std::vector<uint8_t>(slots.SlotData(0), slots.SlotData(0) + slots.SlotSize(0)), second);

  // A new comment goes into the next write.
  std::strcpy(game.game->commentText, "boss fight");
  // The slot is not captured again, so the new text can only come from the game at the moment of
  // writing.
  ASSERT_TRUE(slots.WriteSlot(0, "save03.dat"));
  const std::vector<uint8_t> third = FileBytes("save03.dat");
  EXPECT_STREQ(RecordComment(third.data(), third.size()), "boss fight");
}

TEST_F(SaveSlotsTest, AWrittenFileReadsBackAndAppliesAsTheGame) {
  ASSERT_TRUE(slots.CaptureToSlot(0));
  ASSERT_TRUE(slots.WriteSlot(0, "save12.dat"));
  // WriteCapture saves the current game without going through a slot. Game and clock are the same
  // as for slot 0, so the two files must match byte for byte.
  ASSERT_TRUE(slots.WriteCapture("direct.dat"));
  EXPECT_EQ(FileBytes("direct.dat"), FileBytes("save12.dat"));

  CTestGame other;
  CSaveSlots otherSlots(SlotsFor(other.game.get()));
  // The save was written from slot 0 and goes into slot 5 here: a file is not tied to the slot
  // number it came from.
  ASSERT_TRUE(otherSlots.ReadSlot(5, "save12.dat"));
  EXPECT_EQ(std::vector<uint8_t>(otherSlots.SlotData(5), otherSlots.SlotData(5) + otherSlots.SlotSize(5)),
            FileBytes("save12.dat"));
  ASSERT_TRUE(otherSlots.ApplySlotGame(5));
  // other was never filled with Set(), so equal snapshots mean that the state came out of the
  // file.
  EXPECT_EQ(Snapshot(*other.game), Snapshot(*game.game));
}

TEST_F(SaveSlotsTest, ApplyingASlotsSceneLeavesScriptAndVariables) {
  ASSERT_TRUE(slots.CaptureToSlot(2));
  CTestGame other;
  // A value of the target's own, which must outlive the apply because variables are not part of
  // the scene.
  other.game->work.SetNumber("score", 1);
  CSaveSlots otherSlots(SlotsFor(other.game.get()));
  ASSERT_TRUE(slots.WriteSlot(2, "s.dat"));
  ASSERT_TRUE(otherSlots.ReadSlot(2, "s.dat"));
  ASSERT_TRUE(otherSlots.ApplySlotScene(2));
  EXPECT_EQ(other.game->work.Get("score"), 1);
  EXPECT_EQ(other.game->script->CurrentFrame().cursor, -1);
  // The wait counter and the objects do belong to the scene, so they are expected with the saved
  // values while the script cursor above stays at -1.
  EXPECT_EQ(other.game->waitCounter, 1234u);
  EXPECT_EQ(other.game->ObjectAt(5)->x, 100);
}

TEST_F(SaveSlotsTest, OnlyAWholeSaveRecordBecomesASlot) {
  ASSERT_TRUE(slots.CaptureToSlot(0));
  ASSERT_TRUE(slots.WriteSlot(0, "good.dat"));
  const std::string good = dir.Read("good.dat");
  // One byte short here and one byte too many in the next file: the length has to match exactly,
  // not just reach a minimum.
  dir.Write("cut.dat", good.substr(0, good.size() - 1));
  dir.Write("longer.dat", good + "!");
  dir.Write("text.dat", "not a saved game at all");
  dir.Write("empty.dat", "");
  std::string badLength = good;
  // This is the low byte of the size field in the bitmap file header. The file keeps its true
  // length, so only the size it claims for itself is wrong.
  badLength[2] = static_cast<char>(0xFF);  // bfSize
  dir.Write("badlength.dat", badLength);
  fs::create_directory(dir.path() / "folder.dat");

  for (const char* name : {"missing.dat", "cut.dat", "longer.dat", "text.dat", "empty.dat", "badlength.dat",
                           "folder.dat"}) {
    SCOPED_TRACE(name);
    // Slot 4 is filled again for every name; otherwise only the first round would show that an
    // occupied slot gets emptied.
    ASSERT_TRUE(slots.ReadSlot(4, "good.dat"));
    // The slot is emptied first, so a failed read leaves nothing behind.
    EXPECT_FALSE(slots.ReadSlot(4, name));
    EXPECT_EQ(slots.SlotData(4), nullptr);
    EXPECT_EQ(slots.SlotSize(4), 0u);
    EXPECT_FALSE(slots.ApplySlotGame(4));
  }
}

TEST_F(SaveSlotsTest, AFileThatCannotBeWrittenIsNotReportedAndTheOldSaveStays) {
  ASSERT_TRUE(slots.CaptureToSlot(0));
  ASSERT_TRUE(slots.WriteSlot(0, "save01.dat"));
  const std::string old = dir.Read("save01.dat");
  // A directory standing where the file would go: the write fails.
  fs::create_directory(dir.path() / "blocked.dat");
  // The result says that the slot had something to write, not that the file reached the disk. A
  // caller cannot take true as proof of a save.
  EXPECT_TRUE(slots.WriteSlot(0, "blocked.dat"));
  // Without a save directory, a missing parent folder is not created for the write.
  EXPECT_TRUE(slots.WriteSlot(0, "nodir\\save01.dat"));
  EXPECT_TRUE(slots.WriteCapture("blocked.dat"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "blocked.dat"));
  EXPECT_FALSE(fs::exists(dir.path() / "nodir"));
  EXPECT_EQ(dir.Read("save01.dat"), old);
  // Nothing half-written is left beside the files.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  // The two entries are save01.dat and the blocked.dat directory; a leftover temporary file would
  // make three.
  EXPECT_EQ(entries, 2);
}

TEST_F(SaveSlotsTest, TheSaveDirectoryTakesTheWritesAndIsReadFirst) {
  ASSERT_TRUE(slots.CaptureToSlot(0));
  ASSERT_TRUE(slots.WriteSlot(0, "save01.dat"));  // a save from before, in the game directory
  const std::string fromGameDir = dir.Read("save01.dat");

  CSaveDir saveDir;
  std::string error;
  ASSERT_TRUE(saveDir.SetDirectory((dir.path() / "saves" / "player").string(), &error)) << error;
  // From this call on, writes go to the save directory and reads try it before the game directory.
  slots.Services().saveDir = &saveDir;
  // Read from the game directory while the save directory has no copy.
  ASSERT_TRUE(slots.ReadSlot(1, "save01.dat"));
  EXPECT_EQ(std::string(slots.SlotData(1), slots.SlotData(1) + slots.SlotSize(1)), fromGameDir);

  std::strcpy(game.game->commentText, "in the save dir");
  ASSERT_TRUE(slots.WriteSlot(0, "save01.dat"));
  ASSERT_TRUE(slots.WriteSlot(0, "sub\\save02.dat"));
  // The same name was written again, yet the older save in the game directory keeps its bytes.
  EXPECT_EQ(dir.Read("save01.dat"), fromGameDir);
  EXPECT_TRUE(fs::exists(dir.path() / "saves" / "player" / "save01.dat"));
  // The backslash in the name acts as a folder separator, and the missing folder is created inside
  // the save directory.
  EXPECT_TRUE(fs::exists(dir.path() / "saves" / "player" / "sub" / "save02.dat"));
  EXPECT_FALSE(fs::exists(dir.path() / "sub"));

  // Now the save directory's copy is the one read.
  ASSERT_TRUE(slots.ReadSlot(1, "save01.dat"));
  EXPECT_STREQ(RecordComment(slots.SlotData(1), slots.SlotSize(1)), "in the save dir");
  ASSERT_TRUE(slots.ReadSlot(2, "sub\\save02.dat"));
}

// Aliases as a game's scripts set them.
class CAliases : public IAliasSource {
 public:
  // Names are compared with case, and an unknown one gives null; the %NONE% row below depends on
  // that.
  const char* GetAliasValue(const char* name) const override {
    if (std::strcmp(name, "S") == 0) return "scx";
    if (std::strcmp(name, "UP") == 0) return "..";
    return nullptr;
  }
};

TEST(GameScriptTest, OnlyScriptsInTheScriptArchiveOrFolderAreTheGames) {
  CTempDir dir(true);
  dir.Write("scx/packed.scx", "/WAIT\r\n");
  {
    CArchiveBuilder builder;
    ASSERT_TRUE(builder.BuildArchive("scx", "scx.arc").written);
  }
  // Removed after packing, so packed.scx can be found only through the archive. Loose.SCX is
  // written afterwards and exists only on disk.
  fs::remove(dir.path() / "scx" / "packed.scx");
  dir.Write("scx/Loose.SCX", "/WAIT\r\n");
  dir.Write("root.scx", "/WAIT\r\n");
  dir.Write("bg/x.scx", "/WAIT\r\n");
  dir.Write("scx/notes.txt", "x");
  CAliases aliases;
  CArchiveTable archives(&aliases);
  archives.InitArchives();
  ASSERT_TRUE(archives.AddArchive("scx.arc"));
  // Being on disk is not enough: root.scx, bg/x.scx and scx/notes.txt all exist and are still
  // refused. "scx\..\root.scx" starts with the right folder but ends outside it, so the name has
  // to be resolved before it is judged.
  struct Case {
    const char* name;
    bool game;
  } cases[] = {
      {"scx\\packed.scx", true},        // in the archive only
      {"scx\\loose.scx", true},         // on disk, spelt in another case
      {"SCX/Loose.scx", true},
      {"%S%\\packed.scx", true},        // through an alias
      {"root.scx", false},               // beside the folder
      {"bg\\x.scx", false},
      {"scx\\missing.scx", false},
      {"scx\\notes.txt", false},
      {"scx\\..\\root.scx", false},
      {"%UP%\\root.scx", false},
      {"%NONE%\\scx\\packed.scx", false},  // no such alias: nothing, then a root
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsGameScript(archives, c.name), c.game) << c.name;
}

TEST(SaveDirTest, NamesTheFilesInsideItOnlyForRelativeNames) {
  CTempDir dir;
  CSaveDir saveDir;
  std::string error;
  EXPECT_FALSE(saveDir.Active());
  // While no directory is set, both calls hand the name back unchanged, so callers need no
  // separate branch.
  EXPECT_EQ(saveDir.WritePath("save01.dat"), "save01.dat");
  EXPECT_EQ(saveDir.ReadPath("save01.dat"), "save01.dat");

  EXPECT_FALSE(saveDir.SetDirectory("relative/dir", &error));
  EXPECT_FALSE(error.empty());
  // WritePath joins with a backslash, so a directory whose own name holds one is refused.
  EXPECT_FALSE(saveDir.SetDirectory((dir.path() / "a\\b").string(), &error));
  // A name that Shift-JIS cannot carry.
  EXPECT_FALSE(saveDir.SetDirectory((dir.path() / "\xF0\x9F\x92\xBE").string(), &error));
  dir.Write("file", "x");
  EXPECT_FALSE(saveDir.SetDirectory((dir.path() / "file").string(), &error));
  // None of the refused directories may have left the object half set.
  EXPECT_FALSE(saveDir.Active());

  const std::string root = (dir.path() / "s").string();
  // The trailing slash is dropped: the paths below continue from root with a single separator.
  ASSERT_TRUE(saveDir.SetDirectory(root + "/", &error)) << error;
  EXPECT_TRUE(fs::is_directory(root));
  EXPECT_EQ(saveDir.WritePath("save01.dat"), root + "\\save01.dat");
  // A game names its own files only.
  EXPECT_EQ(saveDir.WritePath("/abs/x.dat"), "");
  // An empty result means that the name is refused; absolute and drive paths would lead out of the
  // directory.
  EXPECT_EQ(saveDir.WritePath("C:\\x.dat"), "");
  // A Shift-JIS name whose second byte is '\' makes no directory of it.
  const std::string kana = "\x83\x5C.dat";  // ソ.dat
  EXPECT_EQ(saveDir.WritePath(kana.c_str()), root + "\\" + kana);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(root)) ++entries;
  // WritePath only works out names. The directory is still empty after all the calls above.
  EXPECT_EQ(entries, 0);

  // An empty name switches the save directory off again and counts as success.
  ASSERT_TRUE(saveDir.SetDirectory("", &error));
  EXPECT_FALSE(saveDir.Active());
}

}  // namespace
