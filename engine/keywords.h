// The keyword tables through which script words become numbers: object
// names (angle-bracket groups), alignment names (parenthesised groups) and
// command names. Each kind of word is looked up only in its own table.
#pragma once

#include <cstdint>
#include <string_view>

// One entry of a keyword table; a table ends with an entry of number -1.
struct Keyword {
  int32_t number;
  const char* name;
};

enum class KeywordTable { Objects, Alignments, Commands };

// The number of the first entry whose name equals the word exactly (case
// matters), or -1.
int32_t LookupKeyword(KeywordTable table, std::string_view word);

// The table itself, in its fixed order, ended by {-1, nullptr}.
const Keyword* GetKeywordTable(KeywordTable table);

// The same answer as LookupKeyword, found by walking the table entry by
// entry; kept as the reference the hashed lookup is checked against.
int32_t LookupKeywordLinear(KeywordTable table, std::string_view word);

// Command opcodes, as the command table gives them. No name yields
// INITLOG_SHADOWED: the earlier INITLOG entry always wins.
namespace op {
enum Opcode : int32_t {
  IF = 0,
  ELSE = 1,
  ENDIF = 2,
  STRING = 3,
  MES = 4,
  MESWAIT = 5,
  MESCLS = 6,
  BIND = 7,
  COMENT = 8,
  KEYWAIT = 9,
  CREATE = 10,
  SHADOW = 11,
  INIT = 12,
  INITALL = 13,
  DEFAULT = 14,
  CREATEMESWIN = 15,
  CREATEBUTTON = 16,
  BUTTONRANGE = 17,
  CREATEBAR = 18,
  SETBAR = 19,
  GETBAR = 20,
  SYSTEMMODE = 21,
  DIALOG = 22,
  SETTEXTAREA = 23,
  SETBUTTON = 24,
  SETTEXTALIGN = 25,
  SETFONT = 26,
  SETTEXTEDGE = 27,
  SETTEXTCOLOR = 28,
  CHANGEBUTTON = 29,
  FOCUSBUTTON = 30,
  DISPON = 31,
  DISPOFF = 32,
  ALPHA = 33,
  WAIT = 34,
  AUTOPILOT = 35,
  AUTOWAIT = 36,
  BACKLOG = 37,
  INITLOG = 38,
  GETLOG = 39,
  GETLOGNAME = 40,
  LOGVOICE = 41,
  INITLOG_SHADOWED = 42,
  READ = 43,
  ZOOMREAD = 44,
  INITFILTER = 45,
  FILTER = 46,
  ADDFILTER = 47,
  SAMNAIL = 48,
  COPY = 49,
  COMBINE = 50,
  FILL = 51,
  CLEAR = 52,
  BLACK = 53,
  WHITE = 54,
  BGLOCK = 55,
  SAVESCREEN = 56,
  LOADSCREEN = 57,
  FADEOUT = 58,
  FADEIN = 59,
  FADEWAIT = 60,
  ANIMATION = 61,
  ROLL = 62,
  SETPOS = 63,
  MOVEPOS = 64,
  AUTOMOVE = 65,
  END = 66,
  CALL = 67,
  JUMP = 68,
  RETURN = 69,
  SETFLAG = 70,
  RESETFLAG = 71,
  SETQUESTION = 72,
  QUESTION = 73,
  CALC = 74,
  ADD = 75,
  SUB = 76,
  SET = 77,
  SOUNDPLAY = 78,
  SOUNDPAUSE = 79,
  SOUNDSTOP = 80,
  SOUNDFADEIN = 81,
  SOUNDFADEOUT = 82,
  SOUNDVOLUME = 83,
  MASTERVOLUME = 84,
  FILEPLAY = 85,
  BGMPLAY = 86,
  BGMSTOP = 87,
  BGMFADE = 88,
  BGMVOLUME = 89,
  SEPLAY = 90,
  SEFADEIN = 91,
  SELOOP = 92,
  SESTOP = 93,
  SEFADE = 94,
  SEVOLUME = 95,
  VOICEVOLUME = 96,
  BLACKFADEIN = 97,
  BLACKFADEOUT = 98,
  WHITEFADEIN = 99,
  WHITEFADEOUT = 100,
  SHAKE = 101,
  TATEYURE = 102,
  ALLFADEOUT = 103,
  EXFADEOUT = 104,
  EXFADE = 105,
  BLUR = 106,
  STOP = 107,
  EDITOPEN = 108,
  EDITFONT = 109,
  EDITCLOSE = 110,
  EDITATTACH = 111,
  ATCCOMENT = 112,
  ATCDATE = 113,
  EDITGET = 114,
  CHANGE = 115,
  DISOLVE = 116,
  CROSS = 117,
  CHRIN = 118,
  CHROUT = 119,
  WINDOWS = 120,
  WINDOWL = 121,
  WINDOWSX = 122,
  WINDOWLX = 123,
  SAVEDATA = 124,
  LOADDATA = 125,
  SCANDATA = 126,
  DRAWLOG = 127,
  SCREENMODE = 128,
  RESTORE = 129,
  REBUILD = 130,
  MESSKIP = 131,
  AUTOREAD = 132,
  EXIT = 133,
  SYSSET = 134,
  SYSRESET = 135,
  SYSGET = 136,
  MOVIE = 137,
  ENTRY = 138,
  RESETTEXT = 139,
  ADDTEXT = 140,
  PUTTEXT = 141,
  GETTEXT = 142,
  EXTEXT = 143,
  ARCHIVE = 144,
  OPENARCHIVE = 145,
  GETSYSTEXT = 146,
  SYSTEMBOOT = 147,
  ALIASINIT = 148,
  ALIASSET = 149,
  ALIASGET = 150,
  SHELLEXEC = 151,
  ALPHADISC = 152,
  READSYSDAT = 153,
  UNKNOWN = 154,  // a name that is not in the command table
};
constexpr int32_t kOpcodeCount = 154;
}  // namespace op

// Alignment numbers of parenthesised groups; the pair's second value is
// kAlignmentMark when the first one is an alignment.
constexpr int32_t kAlignLeft = 1;
constexpr int32_t kAlignCenter = 2;
constexpr int32_t kAlignRight = 3;
constexpr int32_t kAlignmentMark = -999;
