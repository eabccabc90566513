// Shift-JIS (code page 932) conversion through the C library's iconv.
#include <iconv.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"

namespace platform {
namespace {

// Converts with iconv; on a byte sequence that does not convert, emits
// `replacement` and skips one input unit (two bytes for a Shift-JIS lead).
std::string Convert(const char* to, const char* from, std::string_view in, const char* replacement,
                    bool sjisInput) {
  std::string out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  out.reserve(in.size() * 2);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buffer[1024];
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, dst - buffer);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: skip the offending unit.
      size_t skip = 1;
      if (sjisInput) {
        unsigned char c = static_cast<unsigned char>(*src);
        if (c >= 0x80 && !(c >= 0xA1 && c <= 0xDF) && srcLeft >= 2) skip = 2;
      } else {
        unsigned char c = static_cast<unsigned char>(*src);
        if (c >= 0xF0) skip = 4;
        else if (c >= 0xE0) skip = 3;
        else if (c >= 0xC0) skip = 2;
        if (skip > srcLeft) skip = srcLeft;
      }
      src += skip;
      srcLeft -= skip;
      out += replacement;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::string ShiftJisToUtf8(std::string_view sjis) {
  if (IsAscii(sjis)) return std::string(sjis);
  return Convert("UTF-8", "CP932", sjis, "?", true);
}

std::string Utf8ToShiftJis(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return Convert("CP932", "UTF-8", utf8, "", false);
}

}  // namespace platform
