// The named colour filters a script defines with ADDFILTER: sixteen entries
// of a short name, a filter type and four parameter bytes. FILTER, the
// picture-changing commands and LoadLayer apply them by name. The engine
// owns one table and hands it to its scene objects.
#pragma once

#include <cstdint>

#include "graphics/scene_object.h"

class CSurface;

class CFilterTable : public INamedFilters {
 public:
  static constexpr int kEntryCount = 16;
  static constexpr int kNameSize = 8;  // at most 7 bytes + NUL
  static constexpr uint8_t kFreeEntry = 0;

  struct Entry {
    char name[kNameSize] = {};
    uint8_t type = kFreeEntry;
    uint8_t params[4] = {0, 0, 0, 0};
  };

  // Every entry free.
  void Clear();
  // Stores the filter in the first free entry. False when the table is
  // full, the type marks a free entry, or the name is empty or longer than
  // 7 bytes (such a name could never be matched as written).
  [[nodiscard]] bool Add(const char* name, int32_t type, const int32_t (&params)[4]);

  // Applies every used entry whose name equals `name` (ASCII letters in any
  // case) to the surface: with the entry's own parameters, or with
  // `override` when one is given. Returns the number applied.
  int Apply(const char* name, CSurface& surface, const uint8_t* override = nullptr) const;

  // INamedFilters: the stored parameters.
  void ApplyNamedFilter(const char* name, CSurface& surface) override { Apply(name, surface); }

  // Null outside 0..15.
  const Entry* EntryAt(int index) const;

 private:
  Entry entries_[kEntryCount];
};
