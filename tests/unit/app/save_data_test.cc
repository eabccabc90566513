// The save-state record: what a capture holds, that applying it to a fresh
// engine brings every part back, which parts each kind of apply takes, the
// sound rules of loading a game, and that a record which is not whole or
// not well formed changes nothing.
#include "app/save_data.h"
#include "app/system_scripts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/save_slots.h"
#include "engine/message_text.h"
#include "graphics/thumbnail.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/app/save_fixture.h"

namespace {

using namespace save_test;

// The month, day and minute are single digits so that the date text shows its padding: a space
// before month and day, a zero before the minute, as in "2024/ 3/ 5 12:07".
constexpr platform::LocalTime kNoon{2024, 3, 5, 12, 7, 0};

// Copies the record into a vector, so tests can edit it freely and offsets can be used as indices.
// A capture that failed, with null data and size 0, comes back as an empty vector.
std::vector<uint8_t> Capture(CGameSystem& game, const platform::LocalTime& now = kNoon) {
  SaveRecord r = CaptureState(game, now);
  return {r.data.get(), r.data.get() + r.size};
}

// Reads byte by byte, low byte first, because the fields of a record need not be aligned. The
// bytes AC 6E 00 00 give 0x6EAC, which is 28332. There is no range check: at + 3 must lie inside
// the vector.
uint32_t U32At(const std::vector<uint8_t>& v, size_t at) {
  return static_cast<uint32_t>(v[at]) | (static_cast<uint32_t>(v[at + 1]) << 8) |
         (static_cast<uint32_t>(v[at + 2]) << 16) | (static_cast<uint32_t>(v[at + 3]) << 24);
}

// The counterpart of U32At. It overwrites four bytes in place and never changes the length of the
// record, so a length field changed this way no longer agrees with what follows it.
void SetU32(std::vector<uint8_t>& v, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Each test gets its own filled game and a record captured from it. The offsets in layout describe
// exactly that record: a copy may be edited through them only as long as nothing has been inserted
// or erased in front of the offset used.
class SaveDataTest : public testing::Test {
 protected:
  // EXPECT is used because a fatal ASSERT cannot return from a constructor. The order matters: Set
  // fills the game, the capture takes it, and only then can the parts be located.
  SaveDataTest() {
    saved.Set();
    record = Capture(*saved.game);
    EXPECT_TRUE(FindSaveRecordParts(record.data(), record.size(), &layout));
  }

  CTestGame saved;
  std::vector<uint8_t> record;
  SaveRecordLayout layout;
};

TEST_F(SaveDataTest, RecordHasTheLayoutOfItsParts) {
  // The record begins with the thumbnail as a BMP image, whose bfSize field sits at offset 2. That
  // size is also the offset of the engine block.
  const uint32_t t = U32At(record, 2);
  EXPECT_EQ(t, GetThumbnailLayout(800, 600, kThumbnailDivisor).bfSize);
  // The check above asks the layout helper and would follow a change in it or in the divisor; the
  // fixed number would not.
  EXPECT_EQ(t, 28332u);
  EXPECT_EQ(record[0], 'B');
  EXPECT_EQ(record[1], 'M');
  EXPECT_EQ(layout.engineBlock, t);
  EXPECT_EQ(layout.scriptSize, CScript::kStateSize);

  size_t objects = 0;
  for (int n = 1; n <= CGameSystem::kObjectCount; ++n) {
    const std::vector<uint8_t> own = saved.game->ObjectAt(n)->SaveRecord();
    // Fatal, because the comparison below builds a range of own.size() bytes from the record.
    ASSERT_EQ(layout.objectSize[n], own.size()) << n;
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + layout.objectOffset[n],
                                   record.begin() + layout.objectOffset[n] + own.size()),
              own)
        << n;
    objects += own.size();
  }
  // 8844 is everything not counted by the other terms, including the four-byte length in front of
  // each object and of the script state.
  EXPECT_EQ(record.size(), t + layout.scriptSize + objects + 8844);

  // The engine block carries the moment of capture and the comment.
  EXPECT_STREQ(RecordDate(record.data(), record.size()), "2024/ 3/ 5 12:07");
  // Capturing also writes the date into the live game. This is why a later Snapshot of the saved
  // game matches an engine the record was applied to, date included.
  EXPECT_STREQ(saved.game->dateText, "2024/ 3/ 5 12:07");
  EXPECT_STREQ(RecordComment(record.data(), record.size()), "chapter two");
  // The accessors return pointers into the record, not copies, so they are valid only while the
  // record's storage is. The date starts 78 bytes into the engine block and the comment 32 bytes
  // later, at 110.
  EXPECT_EQ(reinterpret_cast<const char*>(record.data() + t + 78), RecordDate(record.data(), record.size()));
  EXPECT_EQ(reinterpret_cast<const char*>(record.data() + t + 110), RecordComment(record.data(), record.size()));
  // The wait counter that Set gave the game.
  EXPECT_EQ(U32At(record, t + 64), 1234u);
  EXPECT_EQ(U32At(record, t + 72), CGameSystem::kEngineBlockReserved);
}

TEST_F(SaveDataTest, ApplyingAWholeRecordToAFreshEngineBringsBackEveryPart) {
  CTestGame fresh;
  // The three flags choose script, scene and variables, in that order.
  ASSERT_TRUE(ApplyState(*fresh.game, record.data(), record.size(), true, true, true));
  EXPECT_EQ(Snapshot(*fresh.game), Snapshot(*saved.game));
  EXPECT_STREQ(fresh.game->script->CurrentFrame().fileName, "main.scx");
  EXPECT_EQ(fresh.game->work.Get("score"), 42);
  // The pictures are on the back surface again.
  EXPECT_EQ(fresh.game->backSurface->GetPixel(5, 5), kRed);
  // Object 5 is a 40 by 30 picture moved to (100, 200), so (110, 210) lies inside it, while (5, 5)
  // shows only the room behind.
  EXPECT_EQ(fresh.game->backSurface->GetPixel(110, 210), kGreen);
  // Captured again, the record is the same bytes, thumbnail included.
  EXPECT_EQ(Capture(*fresh.game), record);
}

TEST_F(SaveDataTest, EachKindOfApplyTakesOnlyItsParts) {
  const EngineImage want = Snapshot(*saved.game);
  struct Case {
    bool script, scene, variables;
  };
  // Each flag alone, then scene and variables together. Set changes every part compared below, so
  // a part wrongly taken and a part wrongly left out both show.
  for (const Case c : {Case{true, false, false}, Case{false, true, false}, Case{false, false, true},
                       Case{false, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.script << c.scene << c.variables);
    // A new engine for each case, as parts applied in one case would otherwise still be there in
    // the next.
    CTestGame fresh;
    const EngineImage before = Snapshot(*fresh.game);
    ASSERT_TRUE(ApplyState(*fresh.game, record.data(), record.size(), c.script, c.scene, c.variables));
    const EngineImage got = Snapshot(*fresh.game);
    EXPECT_EQ(got.script, c.script ? want.script : before.script);
    // The scene flag covers three parts at once: the engine block, the objects and the click
    // regions.
    EXPECT_EQ(got.engineBlock, c.scene ? want.engineBlock : before.engineBlock);
    EXPECT_EQ(got.objects, c.scene ? want.objects : before.objects);
    EXPECT_EQ(got.hitMap, c.scene ? want.hitMap : before.hitMap);
    EXPECT_EQ(got.work, c.variables ? want.work : before.work);
  }
}

TEST_F(SaveDataTest, LoadingAGameRestartsTheMusicOnlyWhenItDiffersAndAlwaysTheVoice) {
  struct Case {
    int32_t savedBgm, playingBgm;
    std::vector<std::string> log;
  };
  // With 3 saved and 3 playing, channel 1 is not touched. With 4 playing, it is stopped and m03
  // started with the record's loop value 255 and volume 80. In both cases the voice named in the
  // saved game is played afresh on channel 0.
  const Case cases[] = {
      {3, 3, {"Stop 3", "Stop 0", "Play 0 voice\\00012.ogg 1 100"}},
      {3, 4, {"Stop 1", "Play 1 bgm\\m03.wav 255 80", "Stop 3", "Stop 0", "Play 0 voice\\00012.ogg 1 100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playingBgm);
    CTestGame source;
    source.Set();
    // These must be set before the capture, since the restarted music takes its number, loop and
    // volume from the record.
    source.game->work.SetNumber("bgm", c.savedBgm);
    source.game->work.SetNumber("bloop", 255);
    source.game->work.SetNumber("bvol", 80);
    const std::vector<uint8_t> r = Capture(*source.game);

    CTestGame target;
    target.sound->SoundOn();
    // Only this variable says which music is playing; nothing has been started on the player. It
    // has to be compared before the record's variables replace it.
    target.game->work.SetNumber("bgm", c.playingBgm);
    ASSERT_TRUE(ApplyState(*target.game, r.data(), r.size(), true, true, true));
    EXPECT_EQ(target.soundLog, c.log);
  }
}

TEST_F(SaveDataTest, ARecordFoundByItsThumbnailSizeAlone) {
  // A larger bfSize than the picture holds: the parts move with it.
  std::vector<uint8_t> wide = record;
  const uint32_t t = U32At(record, 2);
  // Sixteen filler bytes go between the picture and the engine block, and bfSize grows from 28332
  // to 28348 to match. A reader working out the offset from the picture's dimensions would land in
  // the filler. The fixture's layout does not fit this copy.
  wide.insert(wide.begin() + t, 16, 0xEE);
  SetU32(wide, 2, t + 16);
  CTestGame fresh;
  ASSERT_TRUE(ApplyState(*fresh.game, wide.data(), wide.size(), true, true, true));
  EXPECT_EQ(Snapshot(*fresh.game), Snapshot(*saved.game));
  EXPECT_STREQ(RecordComment(wide.data(), wide.size()), "chapter two");
}

TEST_F(SaveDataTest, ACutRecordIsRefusedAtEveryLength) {
  CTestGame target;
  target.Set();
  // A score other than the record's 42 makes a partly applied record visible.
  target.game->work.SetNumber("score", 7);
  const EngineImage before = Snapshot(*target.game);
  for (size_t n = 0; n < record.size(); ++n) {
    // Its own allocation of exactly n bytes, so a read past it shows.
    const std::vector<uint8_t> cut(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(n));
    // Fatal checks stop at the first bad length; otherwise one mistake could be reported for tens
    // of thousands of lengths.
    ASSERT_FALSE(CheckSaveRecord(cut.data(), cut.size())) << n;
    ASSERT_FALSE(ApplyState(*target.game, cut.data(), cut.size(), true, true, true)) << n;
    ASSERT_FALSE(RebuildScreen(*target.game, cut.data(), cut.size(), 30)) << n;
  }
  // Comparing once after the loop is enough, because whatever a refused record had left behind
  // would still be there.
  EXPECT_EQ(Snapshot(*target.game), before);
  EXPECT_FALSE(ApplyState(*target.game, nullptr, 0, true, true, true));
  // One byte too many is refused as well: the parts must fill the record exactly.
  std::vector<uint8_t> longer = record;
  longer.push_back(0);
  EXPECT_FALSE(ApplyState(*target.game, longer.data(), longer.size(), true, true, true));
  EXPECT_EQ(Snapshot(*target.game), before);
}

TEST_F(SaveDataTest, ACorruptLengthOrPartIsRefusedAndChangesNothing) {
  // Where each length field sits, and values that break it.
  std::vector<std::pair<std::string, size_t>> fields = {{"bfSize", 2},
                                                         {"S", layout.scriptOffset - 4}};
  // Objects 1 and 5 hold pictures and 20 a plain layer, while Set leaves 50, the last one, alone.
  for (int n : {1, 5, 20, 50}) fields.push_back({"L" + std::to_string(n), layout.objectOffset[n] - 4});
  // The two largest values test the arithmetic: in 32 bits, 0xFFFFFFFF plus 4 wraps round to 3 and
  // would seem to fit.
  const uint32_t values[] = {0, 1, 53, 0x7FFFFFFFu, 0xFFFFFFFFu, static_cast<uint32_t>(record.size())};

  std::vector<std::pair<std::string, std::vector<uint8_t>>> bad;
  for (const auto& [name, at] : fields) {
    const uint32_t own = U32At(record, at);
    for (uint32_t v : values) {
      // Writing back the field's own value would give a valid record, which must not be in the
      // list of bad ones.
      if (v == own) continue;
      std::vector<uint8_t> r = record;
      SetU32(r, at, v);
      bad.push_back({name + "=" + std::to_string(v), r});
    }
    for (int delta : {-1, 1}) {
      std::vector<uint8_t> r = record;
      // The cast turns -1 into 0xFFFFFFFF, and the unsigned sum wraps to own - 1.
      SetU32(r, at, own + static_cast<uint32_t>(delta));
      bad.push_back({name + (delta < 0 ? "-1" : "+1"), r});
    }
  }
  // Lengths that fit the record but not the parts inside.
  {
    std::vector<uint8_t> r = record;  // object 5's first layer claims more than the object holds
    // An object starts with the length of its first layer. That field takes four bytes itself, so
    // a layer as long as the whole object ends four bytes beyond it.
    SetU32(r, layout.objectOffset[5], layout.objectSize[5]);
    bad.push_back({"layer length", r});
  }
  {
    std::vector<uint8_t> r = record;  // object 20's plain layer names more bytes than it has
    // Object 20 has no layer 0, so its first four bytes are an empty length, the next four are
    // layer 1's length, and layer 1's data starts at 8. The assertion below makes sure that byte
    // 36 of that data exists.
    const size_t layer1 = layout.objectOffset[20] + 4 + 4;
    ASSERT_GE(U32At(r, layout.objectOffset[20] + 4), 40u);
    r[layer1 + 36] = 0xFF;
    bad.push_back({"layer name", r});
  }
  {
    std::vector<uint8_t> r = record;  // the frame index of the script state
    // The script state opens with the index of the frame in use; the frame records follow,
    // starting with frame 0 at offset 4.
    SetU32(r, layout.scriptOffset, 10);
    bad.push_back({"frame index", r});
  }
  {
    std::vector<uint8_t> r = record;  // a call depth beyond the call stack
    SetU32(r, layout.scriptOffset + 4 + 116, 9);
    bad.push_back({"call depth", r});
  }
  {
    std::vector<uint8_t> r = record;  // a script state a byte short, the total kept whole
    // The byte is removed and the length lowered with it, so all lengths still add up to the
    // total. What remains wrong is that the script state has a fixed size.
    r.erase(r.begin() + static_cast<std::ptrdiff_t>(layout.scriptOffset + CScript::kStateSize - 1));
    SetU32(r, layout.scriptOffset - 4, CScript::kStateSize - 1);
    bad.push_back({"short script state", r});
  }

  CTestGame target;
  target.Set();
  target.game->work.SetNumber("score", 7);
  const EngineImage before = Snapshot(*target.game);
  for (const auto& [name, r] : bad) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(CheckSaveRecord(r.data(), r.size()));
    EXPECT_FALSE(ApplyState(*target.game, r.data(), r.size(), true, true, true));
    EXPECT_FALSE(RebuildScreen(*target.game, r.data(), r.size(), 30));
  }
  EXPECT_EQ(Snapshot(*target.game), before);
}

TEST_F(SaveDataTest, ARecordWhoseScriptsAreNotTheGamesIsRefusedWhole) {
  // A folder whose name's second byte is a backslash, as Shift-JIS allows.
  const std::string folder = "\x95\x5C\\a.scx";
  saved.files.files[folder] = Text("/WAIT [60]\r\n");
  // Stands in for the game's own lookup, so a script counts as the game's exactly when the test
  // files hold it.
  const ScriptNameCheck isGameScript = [this](const char* name) { return saved.files.FileExists(name); };
  struct Case {
    const char* what;
    int32_t index;  // the frame in use
    std::vector<std::pair<int, std::string>> names;
    bool plain;  // only plain relative ".scx" names
    bool ok;     // and each a script of the game
  };
  // Only frames up to the one in use are judged, so a bad name in frame 3 does no harm while frame
  // 0 is in use. Frames below it are callers that will be returned to, so they count too. A path
  // that leaves a folder and comes back is refused even though it ends at a real script.
  const Case cases[] = {
      {"as saved", 0, {}, true, true},
      {"a sub-script", 1, {{1, "sys.scx"}}, true, true},
      {"a frame not in use", 0, {{3, "\\etc\\passwd"}}, true, true},
      {"a frame in use without a name", 1, {{1, ""}}, true, true},
      {"a Shift-JIS folder", 0, {{0, folder}}, true, true},
      {"the save itself", 0, {{0, "save01.dat"}}, false, false},
      {"an absolute name", 0, {{0, "\\etc\\passwd.scx"}}, false, false},
      {"an absolute name with slashes", 0, {{0, "/etc/passwd.scx"}}, false, false},
      {"a drive", 0, {{0, "C:\\game\\main.scx"}}, false, false},
      {"out of the game", 0, {{0, "..\\x\\main.scx"}}, false, false},
      {"out and back", 0, {{0, "scx\\..\\main.scx"}}, false, false},
      {"another kind of file", 0, {{0, "main.txt"}}, false, false},
      {"a compressed loose file", 0, {{0, "*main.scx"}}, false, false},
      {"a script the game does not have", 0, {{0, "other.scx"}}, true, false},
      {"a caller's frame", 1, {{0, "/etc/passwd.scx"}, {1, "sys.scx"}}, false, false},
  };

  CTempDir dir(true);
  CTestGame target;
  target.Set();
  target.game->work.SetNumber("score", 7);
  const EngineImage before = Snapshot(*target.game);
  CSaveSlots slots(SlotsFor(target.game.get()));
  slots.Services().isGameScript = isGameScript;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> r = record;
    SetU32(r, layout.scriptOffset, static_cast<uint32_t>(c.index));
    std::string refused;
    for (const auto& [frame, name] : c.names) {
      // The name sits four bytes into its frame record. The whole field is cleared first because
      // memcpy brings no terminator, and an empty name must leave nothing of the old one.
      uint8_t* field = r.data() + layout.scriptOffset + 4 + frame * ScriptFrame::kRecordSize + 4;
      std::memset(field, 0, ScriptFrame::kFileNameSize);
      std::memcpy(field, name.data(), name.size());
      // The check reports the first offending name among the frames in use. In the caller's case
      // that is "/etc/passwd.scx", and the valid "sys.scx" after it must not replace it.
      if (refused.empty() && frame <= c.index && !c.ok) refused = name;
    }
    std::string foreign;
    EXPECT_EQ(CheckSaveRecord(r.data(), r.size(), nullptr, isGameScript, &foreign), c.ok);
    EXPECT_EQ(foreign, refused);
    // Without the callback only the form of the name is judged, so "other.scx" passes here and
    // fails above.
    EXPECT_EQ(CheckSaveRecord(r.data(), r.size()), c.plain);
    // The script layer takes no such frames either.
    CTestGame own;
    // RestoreState returns the number of bytes it took, or 0 when it refuses the state.
    EXPECT_EQ(own.game->script->RestoreState(r.data() + layout.scriptOffset, layout.scriptSize),
              c.plain ? CScript::kStateSize : 0u);
    // "other.scx" is left out here because its form is valid; it takes the game's own lookup to
    // refuse it.
    if (!c.plain) {
      EXPECT_FALSE(ApplyState(*target.game, r.data(), r.size(), true, true, true));
      EXPECT_FALSE(RebuildScreen(*target.game, r.data(), r.size(), 30));
      EXPECT_EQ(Snapshot(*target.game), before);
    }

    // Read from a file, a refused save never becomes a slot, and the player
    // is told which file it was.
    dir.Write("save01.dat", std::string(r.begin(), r.end()));
    testing::internal::CaptureStderr();
    EXPECT_EQ(slots.ReadSlot(4, "save01.dat"), c.ok);
    const std::string said = testing::internal::GetCapturedStderr();
    // The slots outlive each case and the accepted ones come first, so slot 4 already holds a save
    // when the first refusal comes. A refused read must leave it empty, not with the earlier save.
    EXPECT_EQ(slots.SlotData(4) != nullptr, c.ok);
    if (c.ok) {
      EXPECT_EQ(said, "");
    } else {
      // Finding the prefix with rfind at position 0 means that the message starts with it.
      EXPECT_EQ(said.rfind("velmora: ", 0), 0u) << said;
      EXPECT_NE(said.find("save01.dat"), std::string::npos) << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
  }
  EXPECT_EQ(Snapshot(*target.game), before);
}

TEST_F(SaveDataTest, PlainLayersAskingForTooMuchMemoryAreRefused) {
  // Each object's plain layer grows to the largest surface allowed; five of
  // them are more than one record may ask for.
  std::vector<uint8_t> r = record;
  const size_t layer1 = layout.objectOffset[20] + 4 + 4;
  // Width and height of the plain layer. No pixels are stored for it, so a short record can ask
  // for a very large surface.
  SetU32(r, layer1 + 8, 4096);
  SetU32(r, layer1 + 12, 4096);
  // One such layer is accepted, so the refusal at the end comes from the sum and not from the size
  // of a single layer.
  EXPECT_TRUE(CheckSaveRecord(r.data(), r.size()));
  std::vector<uint8_t> object(r.begin() + layout.objectOffset[20],
                              r.begin() + layout.objectOffset[20] + layout.objectSize[20]);
  // The record is rebuilt in order: everything before the first object's length, then each object
  // behind its new length, then the rest from the script's length on.
  std::vector<uint8_t> many(r.begin(), r.begin() + layout.objectOffset[1] - 4);
  for (int n = 1; n <= CGameSystem::kObjectCount; ++n) {
    // Objects 1 to 5 become copies of object 20, which also keeps its enlarged layer, so six large
    // surfaces are asked for: 6 x 4096 x 4096, about 100 million pixels.
    const bool big = n <= 5;
    const size_t size = big ? object.size() : layout.objectSize[n];
    CByteWriter w;
    w.U32(static_cast<uint32_t>(size));
    many.insert(many.end(), w.bytes().begin(), w.bytes().end());
    if (big)
      many.insert(many.end(), object.begin(), object.end());
    else
      many.insert(many.end(), r.begin() + layout.objectOffset[n], r.begin() + layout.objectOffset[n] + size);
  }
  many.insert(many.end(), r.begin() + layout.scriptOffset - 4, r.end());
  // The lengths must still add up here; otherwise the check below could fail for a broken layout
  // instead of the memory asked for.
  ASSERT_TRUE(FindSaveRecordParts(many.data(), many.size(), nullptr));
  EXPECT_FALSE(CheckSaveRecord(many.data(), many.size()));
}

TEST_F(SaveDataTest, RebuildScreenFreezesTheSavedSceneIntoOneObject) {
  CTestGame target;
  // Object 30 starts with a 40 by 30 picture, so the 800 by 600 layer found later proves that the
  // old content was replaced.
  ASSERT_TRUE(target.game->ObjectAt(30)->LoadLayer("chr\\a.bmp", 0, "", 100));
  ASSERT_TRUE(RebuildScreen(*target.game, record.data(), record.size(), 30));
  const CSceneObject& frozen = *target.game->ObjectAt(30);
  const CSurface& layer = frozen.Layer(0);
  ASSERT_TRUE(layer.IsCreated());
  EXPECT_EQ(layer.Width(), 800);
  EXPECT_EQ(layer.Height(), 600);
  EXPECT_TRUE(layer.Visible());
  EXPECT_EQ(layer.opacity, 255);
  EXPECT_EQ(frozen.x, 0);
  EXPECT_EQ(frozen.y, 0);
  EXPECT_EQ(frozen.kind, CSceneObject::kKindPlain);
  EXPECT_EQ(layer.GetPixel(5, 5), kRed);
  EXPECT_EQ(layer.GetPixel(110, 210), kGreen);
  EXPECT_FALSE(frozen.Layer(1).IsCreated());
  // The live objects are untouched; only the picture was drawn from the record.
  EXPECT_FALSE(target.game->ObjectAt(1)->Layer(0).IsCreated());
  EXPECT_EQ(target.game->backSurface->dirty, target.game->backSurface->FullRect());

  // Object numbers run from 1 to 50, and the values just outside are refused.
  for (int32_t n : {0, 51, -1}) EXPECT_FALSE(RebuildScreen(*target.game, record.data(), record.size(), n)) << n;
}

TEST(RecordTextTest, DateAndCommentAreCutToTheirFields) {
  CTestGame game;
  SaveRecord r = CaptureState(*game.game, kNoon);
  const std::string longText(60, 'x');
  // Of 60 characters, 33 stay in the comment and 31 in the date. With its terminator the date
  // fills the 32 bytes up to the comment, so one character more would run into it.
  ASSERT_TRUE(SetRecordComment(r.data.get(), r.size, longText.c_str()));
  EXPECT_EQ(std::string(RecordComment(r.data.get(), r.size)), std::string(33, 'x'));
  ASSERT_TRUE(SetRecordDate(r.data.get(), r.size, longText.c_str()));
  EXPECT_EQ(std::string(RecordDate(r.data.get(), r.size)), std::string(31, 'x'));
  // The comment field right behind the date is not touched by it.
  EXPECT_EQ(std::string(RecordComment(r.data.get(), r.size)), std::string(33, 'x'));
  ASSERT_TRUE(SetRecordDate(r.data.get(), r.size, ""));
  EXPECT_STREQ(RecordDate(r.data.get(), r.size), "");

  // The size field claims 200 bytes while only six exist, so the accessors must compare it with
  // the real size before they follow it.
  uint8_t tiny[6] = {'B', 'M', 200, 0, 0, 0};
  EXPECT_EQ(RecordDate(tiny, sizeof tiny), nullptr);
  EXPECT_FALSE(SetRecordComment(tiny, sizeof tiny, "a"));
}

// A message controller that only notes when it is told to finish.
class CFinishingText : public IMessageText {
 public:
  explicit CFinishingText(CGameSystem& game) : game_(game) {}
  void SetObjects(CSceneObject*, CSceneObject*, CSceneObject*) override {}
  void Reset() override {}
  bool AddMessage(const char*, int32_t, const char*, const char*) override { return true; }
  const char* GetText(int32_t) override { return nullptr; }
  const char* GetVoice(int32_t) override { return nullptr; }
  const char* GetName(int32_t) override { return nullptr; }
  const char* GetLabel(int32_t) override { return nullptr; }
  int32_t GetReadFlag(int32_t) override { return 0; }
  bool ShowEntry(int32_t, bool, bool, bool) override { return true; }
  // Finishing the text shows in the engine, so a capture taken after it
  // carries the mark.
  bool Update(bool force) override {
    // Only a forced update leaves the mark, so finding it in slot 0 shows that the text was told
    // to finish before the capture.
    if (force) std::strcpy(game_.commentText, "finished");
    return false;
  }
  void ShowWaitIcon(int32_t, int32_t, bool) override {}
  bool PlayVoice(int32_t) override { return false; }
  bool IsMaleLabel(const char*) override { return false; }
  int32_t Newest() const override { return -1; }
  int32_t Oldest() const override { return -1; }
  int32_t Current() const override { return -1; }
  bool VoicePlaying() const override { return false; }
  void SetVoicePlaying(bool) override {}
  bool TypingNow() const override { return false; }
  uint32_t IdleTicks() const override { return 0; }
  void SetIdleTicks(uint32_t) override {}

 private:
  CGameSystem& game_;
};

TEST(SystemScriptTest, EnterCapturesTheGameAsItWasAndLeaveReturnsToIt) {
  CTestGame g;
  g.Set();
  CFinishingText text(*g.game);
  g.game->services.messages = &text;
  CSceneObject& button = *g.game->ObjectAt(7);
  button.Reset(CSceneObject::kKindButton);
  ASSERT_TRUE(button.Layer(0).Create(10, 10));
  button.Layer(0).SetVisible(true);
  button.SetState(CSceneObject::kStateNormal);
  // One pixel inside the button's corner is enough to make it pointed, a state that entering the
  // menu has to undo.
  button.OnMouseMove(button.x + 1, button.y + 1);
  ASSERT_EQ(button.state, CSceneObject::kStatePointed);
  g.store.SetSkipFlag(true);
  CSaveSlots slots(SlotsFor(g.game.get()));

  ASSERT_TRUE(EnterSystemScript(*g.game, slots, "sys.scx"));
  EXPECT_EQ(button.state, CSceneObject::kStateNormal);
  EXPECT_FALSE(g.store.GetSkipFlag());
  EXPECT_EQ(g.game->Mode(), 1);
  EXPECT_STREQ(g.game->script->CurrentFrame().fileName, "sys.scx");

  // Slot 0 is the game before the menu: its script, "mode" 0, the text done.
  ASSERT_NE(slots.SlotData(0), nullptr);
  EXPECT_STREQ(RecordComment(slots.SlotData(0), slots.SlotSize(0)), "finished");
  CTestGame fresh;
  // The live game is already in mode 1 here, but the record gives mode 0 and the main script, so
  // it was taken before the switch.
  ASSERT_TRUE(ApplyState(*fresh.game, slots.SlotData(0), slots.SlotSize(0), true, true, true));
  EXPECT_EQ(fresh.game->Mode(), 0);
  EXPECT_STREQ(fresh.game->script->CurrentFrame().fileName, "main.scx");
  // The cursor value that Advance(3) in Set leaves behind.
  EXPECT_EQ(fresh.game->script->CurrentFrame().cursor, 2);

  // Leaving is given no slots: the way back comes from the game's own script state, not from the
  // record in slot 0.
  LeaveSystemScript(*g.game);
  EXPECT_EQ(g.game->Mode(), 0);
  EXPECT_STREQ(g.game->script->CurrentFrame().fileName, "main.scx");
  EXPECT_EQ(g.game->script->CurrentFrame().cursor, 2);
}

}  // namespace
