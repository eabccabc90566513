/*
 * Name lookups scan a fixed array of slots from index 0, ignoring ASCII case. Add takes the lowest
 * free slot and only Clear frees slots, so used entries stay packed at the front in insertion
 * order and the oldest of duplicate names wins. GetValue and GetNumber both rest on Find.
 */
#include "engine/alias_table.h"

namespace {

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    // Testing for the terminator first keeps the scan from reading past a shorter b.
    if (b[i] == '\0' || FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  // A longer b fails here: "ab" against "abc" passes the loop, then finds 'c'.
  return b[i] == '\0';
}

}  // namespace

// The array size comes from capacity_, so capacity_ must stay declared before entries_.
CAliasTable::CAliasTable(int capacity)
    : capacity_(capacity > 0 ? capacity : 0), entries_(std::make_unique<Entry[]>(capacity_)) {}

const CAliasTable::Entry* CAliasTable::At(int index) const {
  return (index >= 0 && index < capacity_) ? &entries_[index] : nullptr;
}

void CAliasTable::Clear() {
  for (int i = 0; i < capacity_; ++i) entries_[i] = Entry{};
}

bool CAliasTable::Add(const char* name, const char* value, uint32_t number) {
  if (!name) return false;
  for (int i = 0; i < capacity_; ++i) {
    Entry& e = entries_[i];
    if (e.used) continue;
    e.used = true;
    e.name = name;
    e.hasValue = value != nullptr;
    e.value = value ? value : "";
    e.number = number;
    return true;
  }
  return false;
}

const CAliasTable::Entry* CAliasTable::Find(const char* name) const {
  if (!name) return nullptr;
  for (int i = 0; i < capacity_; ++i) {
    const Entry& e = entries_[i];
    if (e.used && EqualIgnoringCase(e.name, name)) return &e;
  }
  return nullptr;
}

const char* CAliasTable::GetValue(const char* name) const {
  const Entry* e = Find(name);
  return e ? e->Value() : nullptr;
}

uint32_t CAliasTable::GetNumber(const char* name) const {
  const Entry* e = Find(name);
  return e ? e->number : 0;
}

const char* CAliasTable::FindValueByNumber(uint32_t number) const {
  for (int i = 0; i < capacity_; ++i) {
    const Entry& e = entries_[i];
    // Value() is null for free and valueless entries, so a search for number 0 passes over them.
    if (e.Value() && e.number == number) return e.Value();
  }
  return nullptr;
}

CAliasTables::CAliasTables() = default;

CAliasTable* CAliasTables::Get(int table) {
  return const_cast<CAliasTable*>(static_cast<const CAliasTables*>(this)->Get(table));
}

const CAliasTable* CAliasTables::Get(int table) const {
  switch (table) {
    case -1:
    case kAliasTable: return &aliases_;
    case kNamePlateTable: return &namePlates_;
    case kKeyBindingTable: return &keyBindings_;
    default: return nullptr;
  }
}
