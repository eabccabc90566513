/*
 * Checks pointer hit testing over numbered rectangles and the event state kept between pointer
 * calls. Each test fills a fresh map, feeds it moves, presses, releases or a cancel, and reads the
 * outcome from the return values and from public fields. Call order matters in the press tests,
 * because a move or release means something different while a press is held. The last test takes
 * the same state through its saved record.
 */
#include "graphics/hit_map.h"

#include <gtest/gtest.h>

#include "platform/byte_io.h"

namespace {

TEST(HitMap, LowestActiveRegionWins) {
  CHitMap map;
  map.SetRegion(5, CRect(0, 0, 100, 100), 50);
  map.SetRegion(2, CRect(50, 50, 150, 150), 20);
  // These two indices lie just outside the range and their rectangles cover every probed point, so
  // storing either would break the miss expected at (150, 150).
  map.SetRegion(-1, CRect(0, 0, 800, 600), 1);
  map.SetRegion(256, CRect(0, 0, 800, 600), 1);
  EXPECT_EQ(map.HitTest(60, 60), 2);
  EXPECT_EQ(map.HitTest(10, 10), 5);
  EXPECT_EQ(map.HitTest(149, 149), 2);
  // Right and bottom edges are exclusive: with a right edge of 150, x = 149 hits and x = 150
  // misses.
  EXPECT_EQ(map.HitTest(150, 150), -1);
  EXPECT_EQ(map.RegionId(2), 20u);
  EXPECT_EQ(map.ids[2], 20u | CHitMap::kActiveBit);
  map.ClearRegion(2);
  map.ClearRegion(300);
  EXPECT_EQ(map.HitTest(60, 60), 5);
  EXPECT_EQ(map.RegionId(2), 0u);
  EXPECT_EQ(map.RegionId(999), 0u);
}

TEST(HitMap, PressDragOffAndBackThenRelease) {
  CHitMap map;
  map.SetRegion(1, CRect(0, 0, 10, 10), 0);
  map.SetRegion(3, CRect(20, 0, 30, 10), 0);

  EXPECT_EQ(map.OnMove(5, 5), 1);
  EXPECT_EQ(map.event, CHitMap::kEventMove);
  EXPECT_EQ(map.changed, 1);
  map.OnMove(6, 6);
  EXPECT_EQ(map.changed, 0);

  EXPECT_EQ(map.OnDown(5, 5), 1);
  EXPECT_EQ(map.event, CHitMap::kEventDown);
  EXPECT_EQ(map.held, 1u);
  EXPECT_EQ(map.pressRegion, 1);

  // Dragging onto another region does not focus it.
  EXPECT_EQ(map.OnMove(25, 5), -1);
  EXPECT_EQ(map.event, CHitMap::kEventDrag);
  EXPECT_EQ(map.region, 3);
  EXPECT_EQ(map.changed, 1);
  EXPECT_EQ(map.OnMove(4, 4), 1);
  EXPECT_EQ(map.changed, 1);
  map.OnMove(3, 3);
  EXPECT_EQ(map.changed, 0);

  EXPECT_EQ(map.OnUp(3, 3), 1);
  EXPECT_EQ(map.event, CHitMap::kEventClick);
  EXPECT_EQ(map.held, 0u);
  EXPECT_EQ(map.pressRegion, -1);
  EXPECT_EQ(map.focus, 1);
}

TEST(HitMap, APressOutsideEveryRegionIsNotHeld) {
  CHitMap map;
  map.SetRegion(0, CRect(0, 0, 10, 10), 0);
  EXPECT_EQ(map.OnDown(50, 50), -1);
  EXPECT_EQ(map.held, 0u);
  // The release is over region 0, so region follows the pointer, but with nothing held it makes no
  // click.
  map.OnUp(5, 5);
  EXPECT_EQ(map.event, CHitMap::kEventDown);  // no click: the event stays
  EXPECT_EQ(map.region, 0);
}

TEST(HitMap, CancelDropsFocusAndHold) {
  CHitMap map;
  map.SetRegion(0, CRect(0, 0, 10, 10), 0);
  map.OnDown(5, 5);
  map.OnCancel(6, 7);
  EXPECT_EQ(map.event, CHitMap::kEventCancel);
  EXPECT_EQ(map.held, 0u);
  EXPECT_EQ(map.focus, -1);
  EXPECT_EQ(map.region, -1);
  EXPECT_EQ(map.pressRegion, -1);
  EXPECT_EQ(map.x, 6);
  EXPECT_EQ(map.y, 7);
  map.Reset();
  EXPECT_EQ(map.HitTest(5, 5), -1);
  EXPECT_EQ(map.event, 0u);
  EXPECT_EQ(map.x, -1);
}

TEST(HitMap, RecordIsWrittenFieldByField) {
  CHitMap map;
  map.SetRegion(1, CRect(1, 2, 3, 4), 7);
  map.OnDown(2, 3);
  const std::vector<uint8_t> rec = map.SaveRecord();
  // 256 rectangles of 16 bytes fill 4096, 256 ids of 4 bytes reach 5120, and 48 bytes of pointer
  // state follow.
  ASSERT_EQ(rec.size(), 5168u);
  CByteReader r(rec.data(), rec.size());
  r.Seek(16);
  EXPECT_EQ(r.I32(), 1);
  EXPECT_EQ(r.I32(), 2);
  r.Seek(4096 + 4);
  EXPECT_EQ(r.U32(), 7u | CHitMap::kActiveBit);
  r.Seek(5120);
  EXPECT_EQ(r.U32(), CHitMap::kEventDown);
  EXPECT_EQ(r.U32(), 1u);  // held
  EXPECT_EQ(r.I32(), 2);   // x
  EXPECT_EQ(r.I32(), 3);   // y
  EXPECT_EQ(r.I32(), 1);   // region
  r.Seek(5164);
  EXPECT_EQ(r.U8(), 1);    // changed

  CHitMap back;
  ASSERT_TRUE(back.LoadRecord(rec.data(), rec.size()));
  EXPECT_EQ(back.SaveRecord(), rec);
  EXPECT_EQ(back.HitTest(2, 3), 1);
  CHitMap untouched;
  // A record one byte short is refused as a whole, so no region from it becomes active.
  EXPECT_FALSE(untouched.LoadRecord(rec.data(), rec.size() - 1));
  EXPECT_EQ(untouched.HitTest(2, 3), -1);
}

}  // namespace
