/*
 * Turns script words into numbers by exact name match in one of three constant tables. Object and
 * alignment words are found by walking their table up to its end entry, while command words go
 * through a hash index built over the command table at the first such lookup and left unchanged
 * afterwards. Both ways answer with the first entry that bears the name, and with -1 for an
 * unknown word, so a change to one must keep it in step with the other.
 */
#include "engine/keywords.h"

#include <array>
#include <cstring>

namespace {

// Lookups go by name, so a number may stand under two names: 0 is both BASE and VOICE, 1 both BG
// and BGM. The number alone no longer tells which was written.
constexpr Keyword kObjectNames[] = {
    {0, "BASE"}, {1, "BG"}, {2, "CHR_1"}, {3, "CHR_2"}, {4, "TMP"},
    {5, "SEL_1"}, {6, "SEL_2"}, {7, "SEL_3"}, {8, "SEL_4"}, {9, "MESWIN"},
    {10, "NAMEWIN"}, {12, "WAITICON"}, {13, "MODE"}, {11, "DATE"}, {14, "SAVE"},
    {15, "LOAD"}, {16, "CONFIG"}, {17, "QSAVE"}, {18, "QLOAD"}, {19, "SKIP"},
    {20, "AUTOREAD"}, {21, "VIEW"}, {22, "BACKLOG"}, {23, "PAGE1"}, {24, "PAGE2"},
    {25, "PAGE3"}, {26, "PAGE4"}, {27, "PAGE5"}, {28, "PAGE6"}, {29, "PAGE7"},
    {30, "PAGE8"}, {31, "PAGE9"}, {32, "DATA1"}, {33, "DATA2"}, {34, "DATA3"},
    {35, "DATA4"}, {36, "DATA5"}, {37, "DATA6"}, {38, "DATA7"}, {39, "DATA8"},
    {40, "DATA9"}, {41, "DATA10"}, {42, "DATA11"}, {43, "DATA12"}, {44, "DATA13"},
    {45, "DATA14"}, {46, "DATA15"}, {47, "DATA16"}, {48, "DIALOG"}, {49, "BTN_1"},
    {50, "BTN_2"}, {0, "VOICE"}, {1, "BGM"}, {2, "SE"}, {3, "ENV"},
    {52, "CMD_CANCEL"}, {53, "CMD_UP"}, {54, "CMD_DOWN"}, {55, "CMD_EDIT"},
    {-1, nullptr},
};

constexpr Keyword kAlignmentNames[] = {
    {kAlignLeft, "LEFT"}, {kAlignCenter, "CENTER"}, {kAlignRight, "RIGHT"}, {-1, nullptr},
};

// ALPHA stands twice and INITLOG first with 38, later with 42; lookups take
// the first match, so the order of those entries matters.
constexpr Keyword kCommandNames[] = {
#define VELMORA_COMMAND_NAME(name, spelling) {op::name, spelling},
#define VELMORA_COMMAND_NAME_TWICE(name, spelling) {op::name, spelling}, {op::name, spelling},
    VELMORA_COMMANDS(VELMORA_COMMAND_NAME, VELMORA_COMMAND_NAME_TWICE)
#undef VELMORA_COMMAND_NAME
#undef VELMORA_COMMAND_NAME_TWICE
    {-1, nullptr},
};

// Every command is looked up on every parse, so the command table gets an
// open-addressed index; it is filled in table order and skips names already
// present, which keeps the first-match rule.
class CKeywordIndex {
 public:
  // Slots hold positions in the table, not copies of its entries, so the table must outlive the
  // index.
  explicit CKeywordIndex(const Keyword* table) : table_(table) {
    slots_.fill(-1);
    for (int i = 0; table[i].name; ++i) {
      std::string_view name(table[i].name);
      size_t slot = Hash(name) & kMask;
      bool present = false;
      // A taken slot holds either this same name or another that landed here. The second INITLOG
      // meets the first and is left out.
      while (slots_[slot] >= 0) {
        if (name == table_[slots_[slot]].name) {
          present = true;
          break;
        }
        slot = (slot + 1) & kMask;
      }
      if (!present) slots_[slot] = static_cast<int16_t>(i);
    }
  }

  // Follows the constructor's probe path, so reaching an empty slot proves the word absent. The
  // loop relies on some slots staying empty.
  int32_t Find(std::string_view word) const {
    size_t slot = Hash(word) & kMask;
    while (slots_[slot] >= 0) {
      const Keyword& entry = table_[slots_[slot]];
      if (word == entry.name) return entry.number;
      slot = (slot + 1) & kMask;
    }
    return -1;
  }

 private:
  static constexpr size_t kSlots = 512;  // a power of two, over three times the entries
  static constexpr size_t kMask = kSlots - 1;

  static size_t Hash(std::string_view word) {
    uint32_t h = 2166136261u;
    for (char c : word) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    // Folds high bits down, because the mask keeps just the low nine.
    return h ^ (h >> 15);
  }

  const Keyword* table_;
  std::array<int16_t, kSlots> slots_;
};

}  // namespace

const Keyword* GetKeywordTable(KeywordTable table) {
  switch (table) {
    case KeywordTable::Objects:
      return kObjectNames;
    case KeywordTable::Alignments:
      return kAlignmentNames;
    case KeywordTable::Commands:
      return kCommandNames;
  }
  return kAlignmentNames + 3;  // an empty table
}

int32_t LookupKeywordLinear(KeywordTable table, std::string_view word) {
  // Testing the number first stops the walk before the end entry's null name is compared.
  for (const Keyword* entry = GetKeywordTable(table); entry->number != -1; ++entry) {
    if (word == entry->name) return entry->number;
  }
  return -1;
}

int32_t LookupKeyword(KeywordTable table, std::string_view word) {
  if (table == KeywordTable::Commands) {
    static const CKeywordIndex index(kCommandNames);
    return index.Find(word);
  }
  return LookupKeywordLinear(table, word);
}
