/*
 * Keeps click regions and turns pointer moves, presses and releases into one current event, with
 * the region under the pointer and the region in focus. OnDown starts a hold if it hits a region,
 * OnMove then reports drags, and OnUp or OnCancel ends the hold. The whole state can be written to
 * and read from a fixed-size record.
 */
#include "graphics/hit_map.h"

#include "platform/byte_io.h"

void CHitMap::Reset() {
  for (int i = 0; i < kRegionCount; ++i) {
    regions[i].SetEmpty();
    ids[i] = 0;
  }
  event = kEventNone;
  held = 0;
  x = y = -1;
  region = focus = -1;
  pressX = pressY = -1;
  pressRegion = -1;
  changed = 0;
}

void CHitMap::SetRegion(int index, const CRect& rect, uint32_t id) {
  if (index < 0 || index >= kRegionCount) return;
  regions[index] = rect;
  // The bit marks the region active even when its id is 0.
  ids[index] = id | kActiveBit;
}

void CHitMap::ClearRegion(int index) {
  if (index < 0 || index >= kRegionCount) return;
  regions[index].SetEmpty();
  ids[index] = 0;
}

bool CHitMap::IsActive(int index) const {
  return index >= 0 && index < kRegionCount && (ids[index] & kActiveBit) != 0;
}

uint32_t CHitMap::RegionId(int index) const { return IsActive(index) ? ids[index] & ~kActiveBit : 0; }

int32_t CHitMap::HitTest(int32_t px, int32_t py) const {
  for (int i = 0; i < kRegionCount; ++i)
    if ((ids[i] & kActiveBit) && regions[i].Contains(px, py)) return i;
  return -1;
}

int32_t CHitMap::OnMove(int32_t px, int32_t py) {
  previousRegion = region;
  previousFocus = focus;
  x = px;
  y = py;
  region = HitTest(px, py);
  if (!held) {
    focus = region;
    event = kEventMove;
    changed = region != previousRegion;
  } else {
    // During a hold only the pressed region can have focus. Press on 5 and drag to 7: region is 7,
    // focus -1. Back on 5, focus is 5 again.
    focus = region == pressRegion ? region : -1;
    event = kEventDrag;
    changed = focus != previousFocus;
  }
  return focus;
}

int32_t CHitMap::OnDown(int32_t px, int32_t py) {
  x = pressX = px;
  y = pressY = py;
  pressRegion = region = focus = HitTest(px, py);
  changed = 1;
  event = kEventDown;
  // A press outside the regions starts no hold, so its release is not a click.
  held = region >= 0 ? 1 : 0;
  return region;
}

int32_t CHitMap::OnUp(int32_t px, int32_t py) {
  const int32_t h = HitTest(px, py);
  // Without a hold the previous event stays. A click does not require release over the pressed
  // region.
  if (held) event = kEventClick;
  x = px;
  y = py;
  held = 0;
  pressRegion = -1;
  region = focus = h;
  changed = 1;
  return region;
}

void CHitMap::OnCancel(int32_t px, int32_t py) {
  x = px;
  y = py;
  event = kEventCancel;
  held = 0;
  pressRegion = region = focus = -1;
  changed = 1;
}

std::vector<uint8_t> CHitMap::SaveRecord() const {
  CByteWriter w;
  for (const CRect& r : regions) {
    w.I32(r.left);
    w.I32(r.top);
    w.I32(r.right);
    w.I32(r.bottom);
  }
  for (uint32_t id : ids) w.U32(id);
  w.U32(event);
  w.U32(held);
  // LoadRecord must read these fields in the same order.
  for (int32_t v : {x, y, region, previousRegion, focus, previousFocus, pressX, pressY, pressRegion})
    w.I32(v);
  w.U8(changed);
  w.Zeros(3);
  return w.bytes();
}

bool CHitMap::LoadRecord(const uint8_t* data, size_t size) {
  // Checked before the first read, so a short record changes nothing; extra bytes are ignored.
  if (!data || size < kRecordSize) return false;
  CByteReader r(data, size);
  for (CRect& rect : regions) {
    rect.left = r.I32();
    rect.top = r.I32();
    rect.right = r.I32();
    rect.bottom = r.I32();
  }
  for (uint32_t& id : ids) id = r.U32();
  event = r.U32();
  held = r.U32();
  for (int32_t* v : {&x, &y, &region, &previousRegion, &focus, &previousFocus, &pressX, &pressY, &pressRegion})
    *v = r.I32();
  changed = r.U8();
  return true;
}
