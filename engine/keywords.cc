#include "engine/keywords.h"

#include <array>
#include <cstring>

namespace {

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
    {0, "IF"}, {1, "ELSE"}, {2, "ENDIF"}, {3, "STRING"},
    {4, "MES"}, {5, "MESWAIT"}, {6, "MESCLS"}, {7, "BIND"},
    {8, "COMENT"}, {9, "KEYWAIT"}, {10, "CREATE"}, {11, "SHADOW"},
    {12, "INIT"}, {13, "INITALL"}, {14, "DEFAULT"}, {15, "CREATEMESWIN"},
    {16, "CREATEBUTTON"}, {17, "BUTTONRANGE"}, {18, "CREATEBAR"}, {19, "SETBAR"},
    {20, "GETBAR"}, {21, "SYSTEMMODE"}, {22, "DIALOG"}, {23, "SETTEXTAREA"},
    {24, "SETBUTTON"}, {25, "SETTEXTALIGN"}, {26, "SETFONT"}, {27, "SETTEXTEDGE"},
    {28, "SETTEXTCOLOR"}, {29, "CHANGEBUTTON"}, {30, "FOCUSBUTTON"}, {31, "DISPON"},
    {32, "DISPOFF"}, {33, "ALPHA"}, {33, "ALPHA"}, {34, "WAIT"},
    {35, "AUTOPILOT"}, {36, "AUTOWAIT"}, {37, "BACKLOG"}, {38, "INITLOG"},
    {39, "GETLOG"}, {40, "GETLOGNAME"}, {41, "LOGVOICE"}, {42, "INITLOG"},
    {43, "READ"}, {44, "ZOOMREAD"}, {45, "INITFILTER"}, {46, "FILTER"},
    {47, "ADDFILTER"}, {48, "SAMNAIL"}, {49, "COPY"}, {50, "COMBINE"},
    {51, "FILL"}, {52, "CLEAR"}, {53, "BLACK"}, {54, "WHITE"},
    {55, "BGLOCK"}, {56, "SAVESCREEN"}, {57, "LOADSCREEN"}, {58, "FADEOUT"},
    {59, "FADEIN"}, {60, "FADEWAIT"}, {61, "ANIMATION"}, {62, "ROLL"},
    {63, "SETPOS"}, {64, "MOVEPOS"}, {65, "AUTOMOVE"}, {66, "END"},
    {67, "CALL"}, {68, "JUMP"}, {69, "RETURN"}, {70, "SETFLAG"},
    {71, "RESETFLAG"}, {72, "SETQUESTION"}, {73, "QUESTION"}, {74, "CALC"},
    {75, "ADD"}, {76, "SUB"}, {77, "SET"}, {78, "SOUNDPLAY"},
    {79, "SOUNDPAUSE"}, {80, "SOUNDSTOP"}, {81, "SOUNDFADEIN"}, {82, "SOUNDFADEOUT"},
    {83, "SOUNDVOLUME"}, {84, "MASTERVOLUME"}, {85, "FILEPLAY"}, {86, "BGMPLAY"},
    {87, "BGMSTOP"}, {88, "BGMFADE"}, {89, "BGMVOLUME"}, {90, "SEPLAY"},
    {91, "SEFADEIN"}, {92, "SELOOP"}, {93, "SESTOP"}, {94, "SEFADE"},
    {95, "SEVOLUME"}, {96, "VOICEVOLUME"}, {97, "BLACKFADEIN"}, {98, "BLACKFADEOUT"},
    {99, "WHITEFADEIN"}, {100, "WHITEFADEOUT"}, {101, "SHAKE"}, {102, "TATEYURE"},
    {103, "ALLFADEOUT"}, {104, "EXFADEOUT"}, {105, "EXFADE"}, {106, "BLUR"},
    {107, "STOP"}, {108, "EDITOPEN"}, {109, "EDITFONT"}, {110, "EDITCLOSE"},
    {111, "EDITATTACH"}, {112, "ATCCOMENT"}, {113, "ATCDATE"}, {114, "EDITGET"},
    {115, "CHANGE"}, {116, "DISOLVE"}, {117, "CROSS"}, {118, "CHRIN"},
    {119, "CHROUT"}, {120, "WINDOWS"}, {121, "WINDOWL"}, {122, "WINDOWSX"},
    {123, "WINDOWLX"}, {124, "SAVEDATA"}, {125, "LOADDATA"}, {126, "SCANDATA"},
    {127, "DRAWLOG"}, {128, "SCREENMODE"}, {129, "RESTORE"}, {130, "REBUILD"},
    {131, "MESSKIP"}, {132, "AUTOREAD"}, {133, "EXIT"}, {134, "SYSSET"},
    {135, "SYSRESET"}, {136, "SYSGET"}, {137, "MOVIE"}, {138, "ENTRY"},
    {139, "RESETTEXT"}, {140, "ADDTEXT"}, {141, "PUTTEXT"}, {142, "GETTEXT"},
    {143, "EXTEXT"}, {144, "ARCHIVE"}, {145, "OPENARCHIVE"}, {146, "GETSYSTEXT"},
    {147, "SYSTEMBOOT"}, {148, "ALIASINIT"}, {149, "ALIASSET"}, {150, "ALIASGET"},
    {151, "SHELLEXEC"}, {152, "ALPHADISC"}, {153, "READSYSDAT"},
    {-1, nullptr},
};

// Every command is looked up on every parse, so the command table gets an
// open-addressed index; it is filled in table order and skips names already
// present, which keeps the first-match rule.
class CKeywordIndex {
 public:
  explicit CKeywordIndex(const Keyword* table) : table_(table) {
    slots_.fill(-1);
    for (int i = 0; table[i].name; ++i) {
      std::string_view name(table[i].name);
      size_t slot = Hash(name) & kMask;
      bool present = false;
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
