// Shift-JIS text: conversions to and from UTF-8 and Unicode.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// ---------------------------------------------------------------------------
// Shift-JIS text
// ---------------------------------------------------------------------------

// Code page 932 <-> UTF-8. Bytes that do not convert are replaced by '?'
// (towards UTF-8) or dropped (towards Shift-JIS).
std::string ShiftJisToUtf8(std::string_view sjis);
std::string Utf8ToShiftJis(std::string_view utf8);

}  // namespace platform
