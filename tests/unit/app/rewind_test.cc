/*
 * Checks the rewind history, a bounded run of save records with a current position, and the resume
 * record kept on disk. The history tests push made-up records whose script state is filled with
 * one marker byte, then step back and read the marker to see which record is current. The later
 * tests take real captures from a test game, compare a snapshot with a full save, apply it to a
 * second game and turn it into a resume record. The last ones check where that record is kept and
 * how it is written, read back and refused.
 */
#include "app/rewind.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "app/resume.h"
#include "engine/script.h"
#include "graphics/thumbnail.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/app/save_fixture.h"

namespace {

using save_test::CTestGame;

// A record whose parts FindSaveRecordParts finds: a bare thumbnail header,
// object 1 carrying `padding` bytes, the script state filled with `place`
// (what tells one wait of the story from another) and the work memory with
// `work`.
SaveRecord MakeRecord(uint8_t place, size_t padding, uint8_t work = 0) {
  std::vector<uint8_t> b(kThumbnailHeaderSize, 0);
  b[0] = 'B';
  b[1] = 'M';
  // The bitmap's size field is little-endian and starts at byte 2. Writing its low byte alone is
  // enough while the header is shorter than 256 bytes.
  b[2] = static_cast<uint8_t>(kThumbnailHeaderSize);
  b.resize(b.size() + CGameSystem::kEngineBlockSize, 0);
  // Appends a number with its low byte first: 20000, or 0x4E20, becomes 20 4E 00 00.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // Every object has its size field, even with no bytes after it, so a reader can walk from one to
  // the next. The padding in object 1 sets how large the record is.
  for (int n = 1; n <= CGameSystem::kObjectCount; ++n) {
    const size_t size = n == 1 ? padding : 0;
    u32(static_cast<uint32_t>(size));
    b.resize(b.size() + size, 0xAB);
  }
  // Frame index 0, then the frames.
  u32(static_cast<uint32_t>(CScript::kStateSize));
  u32(0);
  // The state size written above counts the four bytes of the frame index, so the frames fill the
  // remaining kStateSize - 4.
  b.resize(b.size() + CScript::kStateSize - 4, place);
  b.resize(b.size() + CWorkMemory::kImageSize, work);
  b.resize(b.size() + CHitMap::kRecordSize, 0);
  SaveRecord r;
  r.size = static_cast<uint32_t>(b.size());
  r.data = std::make_unique<uint8_t[]>(b.size());
  std::memcpy(r.data.get(), b.data(), b.size());
  return r;
}

// Reads the marker back through the layout. The script offset points at the frame index, so the
// first frame byte lies 4 further on. A null record fails the check and gives 0, and the test goes
// on.
uint8_t PlaceOf(const SaveRecord* r) {
  SaveRecordLayout l;
  EXPECT_TRUE(r && FindSaveRecordParts(r->data.get(), r->size, &l));
  return r ? r->data[l.scriptOffset + 4] : 0;
}

TEST(RewindHistory, AThousandSnapshotsStayWithinTheBounds) {
  struct Case {
    const char* what;
    size_t padding;         // object bytes of each record
    size_t paddingEvery7th; // a larger record now and then
    size_t expectCount;     // 0: the memory bound decides
  } cases[] = {
      {"small records: the count bound", 20000, 20000, kRewindSnapshots},
      {"large records: the memory bound", 200000, 1500000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRewindHistory history;
    for (int i = 0; i < 1000; ++i) {
      // The marker is i cut to eight bits. Neighbours always differ, even from 255 to 0, so no
      // push is taken for the same wait as the one before and replaces it.
      history.Push(MakeRecord(static_cast<uint8_t>(i), i % 7 == 0 ? c.paddingEvery7th : c.padding));
      // Checked after each push, so a bound that is exceeded for a moment and then restored still
      // fails.
      ASSERT_LE(history.Bytes(), kRewindMemoryBytes);
      ASSERT_LE(history.Count(), kRewindSnapshots);
    }
    if (c.expectCount) EXPECT_EQ(history.Count(), c.expectCount);
    else EXPECT_LT(history.Count(), kRewindSnapshots);
    // Newest first, each one back, the oldest kept the last; what is counted
    // is what is held.
    size_t bytes = history.Current() ? CRewindHistory::Cost(*history.Current()) : 0;
    // 999 is 3 * 256 + 231, so the newest marker is 231. Counting down wraps from 0 to 255 just as
    // the pushed markers did.
    uint8_t expected = static_cast<uint8_t>(999);
    EXPECT_EQ(PlaceOf(history.Current()), expected);
    size_t steps = 0;
    // StepBack returns the record it moves to, so the newest is never among them; its cost was
    // counted before the loop.
    while (const SaveRecord* r = history.StepBack()) {
      EXPECT_EQ(PlaceOf(r), --expected);
      bytes += CRewindHistory::Cost(*r);
      ++steps;
    }
    // n records allow n - 1 steps. Count still gives n with the oldest current, so stepping back
    // alone drops nothing.
    EXPECT_EQ(steps + 1, history.Count());
    EXPECT_EQ(bytes, history.Bytes());
  }
}

TEST(RewindHistory, PlayingOnAfterSteppingBackDropsWhatCameAfter) {
  CRewindHistory history;
  for (uint8_t p : {1, 2, 3, 4}) history.Push(MakeRecord(p, 100));
  EXPECT_EQ(PlaceOf(history.StepBack()), 3);
  EXPECT_EQ(PlaceOf(history.StepBack()), 2);
  history.Push(MakeRecord(9, 100));
  // From 1 2 3 4 with 2 current, the push drops 3 and 4 and adds 9, which leaves 1 2 9.
  EXPECT_EQ(history.Count(), 3u);
  EXPECT_EQ(PlaceOf(history.Current()), 9);
  EXPECT_EQ(PlaceOf(history.StepBack()), 2);
  EXPECT_EQ(PlaceOf(history.StepBack()), 1);
  EXPECT_EQ(history.StepBack(), nullptr);
  EXPECT_EQ(PlaceOf(history.Current()), 1);  // the oldest stays current
}

TEST(RewindHistory, TheSameWaitAgainReplacesItsSnapshot) {
  CRewindHistory history;
  history.Push(MakeRecord(1, 100));
  history.Push(MakeRecord(2, 100));
  // Back from a menu at the same wait: the same script position, with the
  // scene and variables as the menu left them.
  history.Push(MakeRecord(2, 300, 7));
  EXPECT_EQ(history.Count(), 2u);
  // The later record is the one kept: it has the 300 bytes of padding, not the 100 of the first.
  EXPECT_EQ(history.Current()->size, MakeRecord(2, 300).size);
  // The cost of the replaced record must be taken off again. The work byte 7 can be left out here,
  // as it changes the contents and not the size.
  EXPECT_EQ(history.Bytes(), CRewindHistory::Cost(MakeRecord(1, 100)) + CRewindHistory::Cost(MakeRecord(2, 300)));
  EXPECT_EQ(PlaceOf(history.StepBack()), 1);
}

TEST(RewindHistory, NothingIsKeptOfARecordPastTheBudgetOrAfterClear) {
  CRewindHistory history;
  history.Push(MakeRecord(1, 100));
  // The padding alone equals the whole budget, so the record is over it with its other parts. It
  // is turned away without pushing out the one already held.
  history.Push(MakeRecord(2, kRewindMemoryBytes));
  EXPECT_EQ(history.Count(), 1u);
  EXPECT_EQ(PlaceOf(history.Current()), 1);
  // A record without data is ignored too, and the current one stays.
  history.Push(SaveRecord{});
  EXPECT_EQ(history.Count(), 1u);
  history.Clear();
  EXPECT_TRUE(history.Empty());
  EXPECT_EQ(history.Bytes(), 0u);
  EXPECT_EQ(history.StepBack(), nullptr);
  EXPECT_EQ(history.Current(), nullptr);
}

TEST(RewindSnapshot, IsTheSaveCaptureWithABareThumbnailAndAppliesAsOne) {
  CTestGame source;
  source.Set();
  std::strcpy(source.game->dateText, "before");
  const SaveRecord full = CaptureState(*source.game, platform::LocalTime{});
  // Set anew after the first capture, so that the check below speaks for CaptureSnapshot alone: it
  // must leave the game's own date text as it was.
  std::strcpy(source.game->dateText, "before");
  const SaveRecord snap = CaptureSnapshot(*source.game);
  EXPECT_STREQ(source.game->dateText, "before");

  SaveRecordLayout fullParts, snapParts;
  ASSERT_TRUE(CheckSaveRecord(full.data.get(), full.size, &fullParts));
  ASSERT_TRUE(CheckSaveRecord(snap.data.get(), snap.size, &snapParts));
  // A full save carries picture data after the thumbnail header; a snapshot stops at the header.
  EXPECT_GT(fullParts.thumbnailSize, kThumbnailHeaderSize);
  EXPECT_EQ(snapParts.thumbnailSize, kThumbnailHeaderSize);
  // Past the thumbnail the bytes are the save's (the date field aside).
  const size_t rest = full.size - fullParts.thumbnailSize;
  // The thumbnails differ in size, so the same field lies at different offsets in the two records.
  // Both are measured from the end of their own thumbnail.
  ASSERT_EQ(snap.size - snapParts.thumbnailSize, rest);
  std::vector<uint8_t> a(full.data.get() + fullParts.thumbnailSize, full.data.get() + full.size);
  std::vector<uint8_t> b(snap.data.get() + snapParts.thumbnailSize, snap.data.get() + snap.size);
  // The date offset counts from the start of the engine block, which follows the thumbnail, so it
  // fits these cut copies and the engine block images below alike.
  std::fill_n(a.begin() + kRecordDateOffset, CGameSystem::kDateTextSize, 0);
  std::fill_n(b.begin() + kRecordDateOffset, CGameSystem::kDateTextSize, 0);
  EXPECT_EQ(a, b);

  CTestGame target;
  // The snapshot goes into a second game, so that equal images show the state came out of the
  // record.
  ASSERT_TRUE(ApplyState(*target.game, snap.data.get(), snap.size, true, true, true));
  save_test::EngineImage from = save_test::Snapshot(*source.game), to = save_test::Snapshot(*target.game);
  // The date is the one field a snapshot leaves as the capture made it.
  std::fill_n(from.engineBlock.begin() + kRecordDateOffset, CGameSystem::kDateTextSize, 0);
  std::fill_n(to.engineBlock.begin() + kRecordDateOffset, CGameSystem::kDateTextSize, 0);
  EXPECT_EQ(from, to);

  // The resume record puts a real thumbnail back.
  const std::vector<uint8_t> thumbnail = source.game->backSurface->MakeThumbnail(kThumbnailDivisor);
  const SaveRecord resume = ResumeRecordOf(snap, thumbnail);
  SaveRecordLayout resumeParts;
  ASSERT_TRUE(CheckSaveRecord(resume.data.get(), resume.size, &resumeParts));
  EXPECT_EQ(resumeParts.thumbnailSize, thumbnail.size());
  // The thumbnail stands at the very start of the record, where the snapshot had its bare header.
  EXPECT_EQ(0, std::memcmp(resume.data.get(), thumbnail.data(), thumbnail.size()));
}

// The last folder of the game directory names the record's folder, with or without a closing
// slash. A space or a leading dot becomes an underscore: My Game gives My_Game, .hidden gives
// _hidden. A relative state home falls back to .local/state under the home directory, and a
// relative home gives no path at all.
TEST(ResumeRecord, LivesInThePlayersStateDirectoryForTheGame) {
  struct Case {
    const char* stateHome;
    const char* home;
    const char* gameDir;
    const char* expected;
  } cases[] = {
      {"/s", "/h", "/games/My Game", "/s/velmora/My_Game/resume.dat"},
      {"/s/", "/h", "/games/demo/", "/s/velmora/demo/resume.dat"},
      {"relative", "/h", "/games/demo", "/h/.local/state/velmora/demo/resume.dat"},
      {"", "/h/", "/games/.hidden", "/h/.local/state/velmora/_hidden/resume.dat"},
      {"", "", "/games/demo", ""},
      {"", "relative", "/games/demo", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResumeRecordPath(c.stateHome, c.home, c.gameDir), c.expected) << c.stateHome << " " << c.home;
  }
}

TEST(ResumeRecord, IsReplacedWholeAndRefusedWhenDamagedOrAnotherGames) {
  CTempDir dir;
  // Neither a nor b exists yet, so the first write has to create both.
  const std::string path = (dir.path() / "a" / "b" / kResumeFileName).string();
  CTestGame game;
  game.Set();
  const SaveRecord record = CaptureState(*game.game, platform::LocalTime{});
  SaveRecord read;
  std::string why;
  // No record yet is a result of its own, apart from a refused one: a first start is not an error.
  EXPECT_EQ(ReadResumeRecord(path, {}, &read, &why), ResumeRead::kMissing);

  ASSERT_TRUE(WriteResumeRecord(path, record.data.get(), record.size, &why)) << why;
  ASSERT_TRUE(WriteResumeRecord(path, record.data.get(), record.size, &why)) << why;  // over the old one
  EXPECT_EQ(std::filesystem::directory_iterator(dir.path() / "a" / "b")->path().filename(), kResumeFileName);
  ASSERT_EQ(ReadResumeRecord(path, {}, &read, &why), ResumeRead::kRead) << why;
  ASSERT_EQ(read.size, record.size);
  EXPECT_EQ(0, std::memcmp(read.data.get(), record.data.get(), record.size));

  // Another game's scripts.
  why.clear();
  // The check passed in is asked about script names and here denies them all. The reason must name
  // the script that did not fit.
  EXPECT_EQ(ReadResumeRecord(path, [](const char*) { return false; }, &read, &why), ResumeRead::kRefused);
  EXPECT_NE(why.find("main.scx"), std::string::npos) << why;
  // read still held the good record from before, so a refusal has to empty it, not just leave it
  // alone.
  EXPECT_EQ(read.data, nullptr);

  // Cut short.
  ASSERT_TRUE(WriteResumeRecord(path, record.data.get(), record.size - 1, &why));
  // Cleared first, so that a reason found afterwards must come from this read.
  why.clear();
  EXPECT_EQ(ReadResumeRecord(path, {}, &read, &why), ResumeRead::kRefused);
  EXPECT_FALSE(why.empty());

  // A directory where the record would go: not written, nothing left behind.
  const std::string blocked = (dir.path() / "c" / kResumeFileName).string();
  // Makes a directory under the record's own name, which a file cannot replace.
  std::filesystem::create_directories(blocked);
  why.clear();
  EXPECT_FALSE(WriteResumeRecord(blocked, record.data.get(), record.size, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(std::filesystem::exists(blocked + ".new"));
  // Something is there under that name, so the answer is refused and not missing.
  EXPECT_EQ(ReadResumeRecord(blocked, {}, &read, &why), ResumeRead::kRefused);
}

}  // namespace
