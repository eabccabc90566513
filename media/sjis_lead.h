// The two ideas of a two-byte character's first byte. They differ on
// purpose and each use says which one it follows:
//  - the script reader takes every byte from 0x80 as a lead byte, whatever
//    follows it, so half-width kana and stray bytes swallow the next byte;
//  - real Shift-JIS leads with 0x81-0x9F and 0xE0-0xFC only, as the file
//    layer, the variable store and text layout read names and texts.
#pragma once

#include <cstddef>
#include <cstdint>

// Real Shift-JIS: the first byte of a two-byte character. Its second byte
// may be '\' or a letter, so name scanning steps over both.
constexpr bool IsShiftJisLeadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The script reader's rule: any byte from 0x80 leads a two-byte character.
constexpr bool IsScriptLeadByte(uint8_t c) { return c >= 0x80; }

using LeadByteRule = bool (*)(uint8_t);

// How many bytes of `text` (NUL-terminated, or `size` bytes long) fit in
// `limit` bytes without splitting a character; a lead byte cut off by the
// end of the text stands alone.
inline size_t WholeCharacterPrefix(const char* text, size_t size, size_t limit, LeadByteRule isLead) {
  size_t n = 0;
  while (n < size && text[n]) {
    const size_t step = isLead(static_cast<uint8_t>(text[n])) && n + 1 < size && text[n + 1] ? 2 : 1;
    if (n + step > limit) break;
    n += step;
  }
  return n;
}
