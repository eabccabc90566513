// Fixed-capacity name -> (value, number) tables, and the three of them the
// engine keeps for the whole run: path aliases, name plates, key bindings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "media/file_source.h"

class CAliasTable : public IAliasSource {
 public:
  struct Entry {
    bool used = false;  // a free entry has no name
    bool hasValue = false;
    std::string name;
    std::string value;
    uint32_t number = 0;

    const char* Name() const { return used ? name.c_str() : nullptr; }
    const char* Value() const { return used && hasValue ? value.c_str() : nullptr; }
  };

  explicit CAliasTable(int capacity);

  int capacity() const { return capacity_; }
  // The entry at index 0..capacity-1, or null outside.
  const Entry* At(int index) const;

  // Every entry becomes free.
  void Clear();
  // Fills the first free entry with copies of name and value (a null value
  // leaves it unset). A name already present is not replaced: lookups keep
  // finding the older entry. False, and nothing stored, when the table is
  // full or the name is null.
  [[nodiscard]] bool Add(const char* name, const char* value, uint32_t number);
  // The first used entry whose name equals `name` ignoring ASCII case.
  const Entry* Find(const char* name) const;
  const char* GetValue(const char* name) const;   // null when not found
  uint32_t GetNumber(const char* name) const;     // 0 when not found
  // The value of the first entry that has a value and this number.
  const char* FindValueByNumber(uint32_t number) const;

  const char* GetAliasValue(const char* name) const override { return GetValue(name); }

 private:
  int capacity_;
  std::unique_ptr<Entry[]> entries_;
};

// The three tables, numbered as the ALIAS commands address them.
class CAliasTables {
 public:
  static constexpr int kAliasTable = 0;
  static constexpr int kNamePlateTable = 1;
  static constexpr int kKeyBindingTable = 2;
  static constexpr int kTableCount = 3;
  static constexpr int kAliasCapacity = 64;
  static constexpr int kNamePlateCapacity = 32;
  static constexpr int kKeyBindingCapacity = 32;

  CAliasTables();

  // Table by number as a script gives it: none (-1) means 0; any number
  // other than 0, 1, 2 gives null.
  [[nodiscard]] CAliasTable* Get(int table);
  const CAliasTable* Get(int table) const;

  CAliasTable& aliases() { return aliases_; }
  CAliasTable& namePlates() { return namePlates_; }
  CAliasTable& keyBindings() { return keyBindings_; }
  const CAliasTable& aliases() const { return aliases_; }
  const CAliasTable& namePlates() const { return namePlates_; }
  const CAliasTable& keyBindings() const { return keyBindings_; }

 private:
  CAliasTable aliases_{kAliasCapacity};
  CAliasTable namePlates_{kNamePlateCapacity};
  CAliasTable keyBindings_{kKeyBindingCapacity};
};
