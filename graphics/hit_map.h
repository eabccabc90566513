// CHitMap: the 256 click regions and the last pointer event, classified in
// screen (back-surface) coordinates. The window procedure feeds pointer
// messages in; the system modes read the event after each one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/surface.h"

class CHitMap {
 public:
  static constexpr int kRegionCount = 256;
  static constexpr uint32_t kActiveBit = 0x80000000u;
  // regions, ids, eleven words of pointer state and the changed byte padded
  // to a word.
  static constexpr size_t kRecordSize = kRegionCount * 16 + kRegionCount * 4 + 12 * 4;  // 5168

  // event
  static constexpr uint32_t kEventNone = 0;
  static constexpr uint32_t kEventMove = 1;
  static constexpr uint32_t kEventClick = 2;   // left up after a press
  static constexpr uint32_t kEventCancel = 3;  // right up
  static constexpr uint32_t kEventDrag = 4;    // move with the left button held
  static constexpr uint32_t kEventDown = 5;

  CHitMap() { Reset(); }

  CRect regions[kRegionCount];
  uint32_t ids[kRegionCount] = {};  // id | kActiveBit while active, 0 inactive
  uint32_t event = kEventNone;
  uint32_t held = 0;
  int32_t x = -1, y = -1;
  int32_t region = -1;
  int32_t previousRegion = 0;
  int32_t focus = -1;
  int32_t previousFocus = 0;
  int32_t pressX = -1, pressY = -1;
  int32_t pressRegion = -1;
  uint8_t changed = 0;

  void Reset();
  // Indices outside 0..255 are ignored.
  void SetRegion(int index, const CRect& rect, uint32_t id);
  void ClearRegion(int index);
  bool IsActive(int index) const;
  // The id given with SetRegion, 0 for an inactive or unknown index.
  uint32_t RegionId(int index) const;

  // The lowest active index whose rectangle contains the point, or -1.
  int32_t HitTest(int32_t px, int32_t py) const;

  int32_t OnMove(int32_t px, int32_t py);    // -> focus
  int32_t OnDown(int32_t px, int32_t py);    // -> region
  int32_t OnUp(int32_t px, int32_t py);      // -> region
  void OnCancel(int32_t px, int32_t py);

  // The image save data keeps, written field by field.
  std::vector<uint8_t> SaveRecord() const;
  // False, with the map untouched, when fewer than kRecordSize bytes are given.
  [[nodiscard]] bool LoadRecord(const uint8_t* data, size_t size);
};
