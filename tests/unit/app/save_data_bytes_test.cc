// The bytes of a save-state record: records captured from a few states are
// exactly the bytes this program has always written (saves made by earlier
// builds and by the original program must keep loading, and new saves must
// load in them), a record read back and captured again is the same, and a
// game that cannot make every part is not captured at all.
#include "app/save_data.h"
#include "app/system_scripts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/save_slots.h"
#include "tests/unit/app/save_fixture.h"

namespace {

using namespace save_test;

constexpr platform::LocalTime kEvening{2025, 11, 30, 21, 45, 9};

std::vector<uint8_t> Capture(CGameSystem& game) {
  SaveRecord r = CaptureState(game, kEvening);
  EXPECT_NE(r.data, nullptr);
  return {r.data.get(), r.data.get() + r.size};
}

// FNV-1a, 64 bits: enough to tell two records of the same length apart.
uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xCBF29CE484222325u;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3u;
  return h;
}

enum class State { kFresh, kEveryPart, kInTheMenu };

// Brings a test game into one of the states.
void Prepare(CTestGame& g, State state) {
  if (state == State::kFresh) return;
  g.Set();
  if (state == State::kInTheMenu) {
    // A sub-script frame in use, other texts and a cleared object.
    CSaveSlots slots(SlotsFor(g.game.get()));
    ASSERT_TRUE(EnterSystemScript(*g.game, slots, "sys.scx"));
    g.game->ObjectAt(5)->ClearLayers();
    std::strcpy(g.game->commentText, "menu");
    g.game->voiceFile[0] = '\0';
    g.game->hitMap.SetRegion(0, CRect(1, 2, 3, 4), 1);
    g.game->ComposeFrame();
  }
}

struct GoldenCase {
  const char* what;
  State state;
  size_t size;
  uint64_t hash;
};

const GoldenCase kGolden[] = {
    {"a fresh game", State::kFresh, 42780, 0x9734fcf29f400fd8u},
    {"a state in every part", State::kEveryPart, 42970, 0xeac949e4189e0174u},
    {"in the menu", State::kInTheMenu, 42920, 0x2e5584ea8edf4104u},
};

TEST(SaveRecordBytesTest, CapturesAreTheBytesAlwaysWritten) {
  for (const GoldenCase& c : kGolden) {
    SCOPED_TRACE(c.what);
    CTestGame g;
    Prepare(g, c.state);
    const std::vector<uint8_t> record = Capture(*g.game);
    EXPECT_EQ(record.size(), c.size);
    EXPECT_EQ(Fnv1a(record), c.hash) << std::hex << Fnv1a(record);
    EXPECT_TRUE(CheckSaveRecord(record.data(), record.size()));
  }
}

TEST(SaveRecordBytesTest, ARecordAppliedAndCapturedAgainIsTheSameBytes) {
  for (const GoldenCase& c : kGolden) {
    SCOPED_TRACE(c.what);
    CTestGame g;
    Prepare(g, c.state);
    const std::vector<uint8_t> record = Capture(*g.game);
    CTestGame fresh;
    ASSERT_TRUE(ApplyState(*fresh.game, record.data(), record.size(), true, true, true));
    EXPECT_EQ(Capture(*fresh.game), record);
  }
}

TEST(SaveRecordBytesTest, AGameWithoutAPictureIsNotCapturedAsARecordThatWouldNotLoad) {
  // Without pixels there is no thumbnail, and a record without one would be
  // read from the engine block on.
  CTestGame g;
  g.Set();
  g.game->backSurface->Reset();
  testing::internal::CaptureStderr();
  const SaveRecord r = CaptureState(*g.game, kEvening);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.data, nullptr);
  EXPECT_EQ(r.size, 0u);
  EXPECT_EQ(said.rfind("velmora: ", 0), 0u) << said;
  EXPECT_NE(said.find("thumbnail"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

}  // namespace
