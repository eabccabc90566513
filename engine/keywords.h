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

// The command table, in opcode order: X(opcode, name) for each command,
// X2(opcode, name) for the one entry the table holds twice. Lookups take
// the first match, so no name yields INITLOG_SHADOWED. The opcodes and the
// keyword table are made from this one list; everything else names op::.
#define VELMORA_COMMANDS(X, X2) \
  X(IF, "IF") \
  X(ELSE, "ELSE") \
  X(ENDIF, "ENDIF") \
  X(STRING, "STRING") \
  X(MES, "MES") \
  X(MESWAIT, "MESWAIT") \
  X(MESCLS, "MESCLS") \
  X(BIND, "BIND") \
  X(COMENT, "COMENT") \
  X(KEYWAIT, "KEYWAIT") \
  X(CREATE, "CREATE") \
  X(SHADOW, "SHADOW") \
  X(INIT, "INIT") \
  X(INITALL, "INITALL") \
  X(DEFAULT, "DEFAULT") \
  X(CREATEMESWIN, "CREATEMESWIN") \
  X(CREATEBUTTON, "CREATEBUTTON") \
  X(BUTTONRANGE, "BUTTONRANGE") \
  X(CREATEBAR, "CREATEBAR") \
  X(SETBAR, "SETBAR") \
  X(GETBAR, "GETBAR") \
  X(SYSTEMMODE, "SYSTEMMODE") \
  X(DIALOG, "DIALOG") \
  X(SETTEXTAREA, "SETTEXTAREA") \
  X(SETBUTTON, "SETBUTTON") \
  X(SETTEXTALIGN, "SETTEXTALIGN") \
  X(SETFONT, "SETFONT") \
  X(SETTEXTEDGE, "SETTEXTEDGE") \
  X(SETTEXTCOLOR, "SETTEXTCOLOR") \
  X(CHANGEBUTTON, "CHANGEBUTTON") \
  X(FOCUSBUTTON, "FOCUSBUTTON") \
  X(DISPON, "DISPON") \
  X(DISPOFF, "DISPOFF") \
  X2(ALPHA, "ALPHA")             /* listed twice */ \
  X(WAIT, "WAIT") \
  X(AUTOPILOT, "AUTOPILOT") \
  X(AUTOWAIT, "AUTOWAIT") \
  X(BACKLOG, "BACKLOG") \
  X(INITLOG, "INITLOG") \
  X(GETLOG, "GETLOG") \
  X(GETLOGNAME, "GETLOGNAME") \
  X(LOGVOICE, "LOGVOICE") \
  X(INITLOG_SHADOWED, "INITLOG") /* never found: INITLOG (38) comes first */ \
  X(READ, "READ") \
  X(ZOOMREAD, "ZOOMREAD") \
  X(INITFILTER, "INITFILTER") \
  X(FILTER, "FILTER") \
  X(ADDFILTER, "ADDFILTER") \
  X(SAMNAIL, "SAMNAIL") \
  X(COPY, "COPY") \
  X(COMBINE, "COMBINE") \
  X(FILL, "FILL") \
  X(CLEAR, "CLEAR") \
  X(BLACK, "BLACK") \
  X(WHITE, "WHITE") \
  X(BGLOCK, "BGLOCK") \
  X(SAVESCREEN, "SAVESCREEN") \
  X(LOADSCREEN, "LOADSCREEN") \
  X(FADEOUT, "FADEOUT") \
  X(FADEIN, "FADEIN") \
  X(FADEWAIT, "FADEWAIT") \
  X(ANIMATION, "ANIMATION") \
  X(ROLL, "ROLL") \
  X(SETPOS, "SETPOS") \
  X(MOVEPOS, "MOVEPOS") \
  X(AUTOMOVE, "AUTOMOVE") \
  X(END, "END") \
  X(CALL, "CALL") \
  X(JUMP, "JUMP") \
  X(RETURN, "RETURN") \
  X(SETFLAG, "SETFLAG") \
  X(RESETFLAG, "RESETFLAG") \
  X(SETQUESTION, "SETQUESTION") \
  X(QUESTION, "QUESTION") \
  X(CALC, "CALC") \
  X(ADD, "ADD") \
  X(SUB, "SUB") \
  X(SET, "SET") \
  X(SOUNDPLAY, "SOUNDPLAY") \
  X(SOUNDPAUSE, "SOUNDPAUSE") \
  X(SOUNDSTOP, "SOUNDSTOP") \
  X(SOUNDFADEIN, "SOUNDFADEIN") \
  X(SOUNDFADEOUT, "SOUNDFADEOUT") \
  X(SOUNDVOLUME, "SOUNDVOLUME") \
  X(MASTERVOLUME, "MASTERVOLUME") \
  X(FILEPLAY, "FILEPLAY") \
  X(BGMPLAY, "BGMPLAY") \
  X(BGMSTOP, "BGMSTOP") \
  X(BGMFADE, "BGMFADE") \
  X(BGMVOLUME, "BGMVOLUME") \
  X(SEPLAY, "SEPLAY") \
  X(SEFADEIN, "SEFADEIN") \
  X(SELOOP, "SELOOP") \
  X(SESTOP, "SESTOP") \
  X(SEFADE, "SEFADE") \
  X(SEVOLUME, "SEVOLUME") \
  X(VOICEVOLUME, "VOICEVOLUME") \
  X(BLACKFADEIN, "BLACKFADEIN") \
  X(BLACKFADEOUT, "BLACKFADEOUT") \
  X(WHITEFADEIN, "WHITEFADEIN") \
  X(WHITEFADEOUT, "WHITEFADEOUT") \
  X(SHAKE, "SHAKE") \
  X(TATEYURE, "TATEYURE") \
  X(ALLFADEOUT, "ALLFADEOUT") \
  X(EXFADEOUT, "EXFADEOUT") \
  X(EXFADE, "EXFADE") \
  X(BLUR, "BLUR") \
  X(STOP, "STOP") \
  X(EDITOPEN, "EDITOPEN") \
  X(EDITFONT, "EDITFONT") \
  X(EDITCLOSE, "EDITCLOSE") \
  X(EDITATTACH, "EDITATTACH") \
  X(ATCCOMENT, "ATCCOMENT") \
  X(ATCDATE, "ATCDATE") \
  X(EDITGET, "EDITGET") \
  X(CHANGE, "CHANGE") \
  X(DISOLVE, "DISOLVE") \
  X(CROSS, "CROSS") \
  X(CHRIN, "CHRIN") \
  X(CHROUT, "CHROUT") \
  X(WINDOWS, "WINDOWS") \
  X(WINDOWL, "WINDOWL") \
  X(WINDOWSX, "WINDOWSX") \
  X(WINDOWLX, "WINDOWLX") \
  X(SAVEDATA, "SAVEDATA") \
  X(LOADDATA, "LOADDATA") \
  X(SCANDATA, "SCANDATA") \
  X(DRAWLOG, "DRAWLOG") \
  X(SCREENMODE, "SCREENMODE") \
  X(RESTORE, "RESTORE") \
  X(REBUILD, "REBUILD") \
  X(MESSKIP, "MESSKIP") \
  X(AUTOREAD, "AUTOREAD") \
  X(EXIT, "EXIT") \
  X(SYSSET, "SYSSET") \
  X(SYSRESET, "SYSRESET") \
  X(SYSGET, "SYSGET") \
  X(MOVIE, "MOVIE") \
  X(ENTRY, "ENTRY") \
  X(RESETTEXT, "RESETTEXT") \
  X(ADDTEXT, "ADDTEXT") \
  X(PUTTEXT, "PUTTEXT") \
  X(GETTEXT, "GETTEXT") \
  X(EXTEXT, "EXTEXT") \
  X(ARCHIVE, "ARCHIVE") \
  X(OPENARCHIVE, "OPENARCHIVE") \
  X(GETSYSTEXT, "GETSYSTEXT") \
  X(SYSTEMBOOT, "SYSTEMBOOT") \
  X(ALIASINIT, "ALIASINIT") \
  X(ALIASSET, "ALIASSET") \
  X(ALIASGET, "ALIASGET") \
  X(SHELLEXEC, "SHELLEXEC") \
  X(ALPHADISC, "ALPHADISC") \
  X(READSYSDAT, "READSYSDAT")

namespace op {
enum Opcode : int32_t {
#define VELMORA_OPCODE(name, spelling) name,
  VELMORA_COMMANDS(VELMORA_OPCODE, VELMORA_OPCODE)
#undef VELMORA_OPCODE
  UNKNOWN,  // a name that is not in the command table
};
constexpr int32_t kOpcodeCount = UNKNOWN;
}  // namespace op

// Alignment numbers of parenthesised groups; the pair's second value is
// kAlignmentMark when the first one is an alignment.
constexpr int32_t kAlignLeft = 1;
constexpr int32_t kAlignCenter = 2;
constexpr int32_t kAlignRight = 3;
constexpr int32_t kAlignmentMark = -999;
