/*
 * Keeps filters in a fixed array, where Add fills the first free slot and Apply runs each match on
 * the surface in slot order. Names may repeat, so one name can stand for a chain of filters.
 */
#include "engine/filter_table.h"

#include <cstring>

#include "graphics/surface.h"

namespace {

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
  // The loop stops at the shorter name's end, so the names are equal only if both ended together.
  return *a == *b;
}

}  // namespace

void CFilterTable::Clear() {
  for (auto& entry : entries_) entry = Entry();
}

bool CFilterTable::Add(const char* name, int32_t type, const int32_t (&params)[4]) {
  if (!name) return false;
  const size_t length = std::strlen(name);
  if (length == 0 || length >= static_cast<size_t>(kNameSize)) return false;
  const auto storedType = static_cast<uint8_t>(type);
  // The test is on the narrowed byte, as that is what marks a slot free: type 256 becomes 0 and is
  // refused.
  if (storedType == kFreeEntry) return false;
  for (auto& entry : entries_) {
    if (entry.type != kFreeEntry) continue;
    std::memcpy(entry.name, name, length + 1);
    entry.type = storedType;
    // Only the low byte is kept: 256 is stored as 0, -1 as 255.
    for (int i = 0; i < 4; ++i) entry.params[i] = static_cast<uint8_t>(params[i]);
    return true;
  }
  return false;
}

int CFilterTable::Apply(const char* name, CSurface& surface, const uint8_t* override) const {
  if (!name || !name[0]) return 0;
  int applied = 0;
  for (const auto& entry : entries_) {
    if (entry.type == kFreeEntry || !SameName(entry.name, name)) continue;
    const uint8_t* p = override ? override : entry.params;
    surface.ApplyFilter(entry.type, p[0], p[1], p[2], p[3]);
    ++applied;
  }
  return applied;
}

const CFilterTable::Entry* CFilterTable::EntryAt(int index) const {
  return index >= 0 && index < kEntryCount ? &entries_[index] : nullptr;
}
