/*
 * Keeps named text variables and one-bit flags in fixed arrays, and moves them into and out of a
 * flat byte image. Access by name goes through Lookup, whose one integer stands for a slot, a flag
 * or a miss; Get and Set branch on it. Values are held as text and read as numbers through
 * ToNumber. Text enters a field through CopyField, or is trimmed by TrimField when it comes from
 * an image, so that no field ends in half a character. The template bodies live here, which limits
 * the program to the two sizes instantiated at the end.
 */
#include "engine/variable_store.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "media/sjis_lead.h"
#include "platform/byte_io.h"
#include "platform/platform.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Works on ASCII letters without a locale; bytes from 0x80 up come back as they are.
char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

namespace variable_text {

int32_t ToNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  // At most one sign is taken: in "--5" the second minus is no digit, so the result is 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t magnitude = 0;
  // The negative side reaches one further, to 2147483648, so INT32_MIN itself can be read.
  // Clamping after each digit keeps the 64-bit magnitude far from overflow.
  const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > limit) magnitude = limit;  // stays saturated over further digits
  }
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

size_t FittingLength(std::string_view text, size_t limit) {
  // A view may carry bytes after a NUL; they are cut off before the limit is applied.
  size_t end = text.find('\0');
  if (end != std::string_view::npos) text = text.substr(0, end);
  // Stored texts are real Shift-JIS.
  return WholeCharacterPrefix(text.data(), text.size(), limit, IsShiftJisLeadByte);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

}  // namespace variable_text

namespace {

// ワークレジスタが一杯っす
constexpr char kStoreFullCaption[] =
    "\x83\x8F\x81\x5B\x83\x4E\x83\x8C\x83\x57\x83\x58\x83\x5E\x82\xAA\x88\xEA\x94\x74\x82\xC1\x82\xB7";

// The length of `text` without a lead byte left alone at its end, which a
// reader walking two-byte characters would pair with the terminator.
size_t WholeCharacters(std::string_view text) {
  size_t n = 0;
  while (n < text.size()) {
    if (!IsShiftJisLeadByte(static_cast<uint8_t>(text[n]))) {
      ++n;
    } else if (n + 1 < text.size()) {
      n += 2;
    } else {
      // A lead byte with nothing after it: "A" followed by 0x83 gives length 1.
      return n;
    }
  }
  return n;
}

// Whole characters only, NUL-terminated, the rest of the field zero.
void CopyField(char* field, size_t fieldSize, std::string_view text) {
  // One byte of the field is held back for the terminator.
  size_t n = variable_text::FittingLength(text, fieldSize - 1);
  n = WholeCharacters(text.substr(0, n));
  // The field is cleared before the copy, so the text must not point into this same field.
  std::memset(field, 0, fieldSize);
  // An empty view may have a null data pointer, which memcpy must not be given.
  if (n) std::memcpy(field, text.data(), n);
}

// A field read from a file: terminated by the reader already; a character
// cut in half by that terminator is dropped. Bytes after the text stay.
void TrimField(char* field, size_t fieldSize) {
  size_t length = strnlen(field, fieldSize);
  size_t keep = WholeCharacters(std::string_view(field, length));
  if (keep < length) std::memset(field + keep, 0, length - keep);
}

// Building a string_view from a null pointer is undefined, so null becomes the empty view here.
std::string_view View(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// An empty name passes too and would lead Lookup to flag 0, which is why Get turns empty names
// away first.
bool DigitsOnly(std::string_view name) {
  for (char c : name) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

}  // namespace

template <int FlagCount>
CVariableStore<FlagCount>::CVariableStore(platform::IMessageBox* messageBox) : messageBox_(messageBox) {
  Reset();
}

template <int FlagCount>
void CVariableStore<FlagCount>::Reset() {
  std::memset(flags, 0, sizeof(flags));
  std::memset(values, 0, sizeof(values));
  std::memset(names, 0, sizeof(names));
  // After the clearing above, one character is enough to make each value the terminated text "0".
  for (auto& value : values) value[0] = '0';
}

// Null asks for a free slot, and a slot is free while its name is empty.
template <int FlagCount>
int CVariableStore<FlagCount>::Lookup(const char* name) const {
  if (!name) {
    for (int i = 0; i < kVariableCount; ++i) {
      if (names[i][0] == '\0') return i;
    }
    return -1;
  }
  return Lookup(std::string_view(name));
}

// A slot matches when its stored name is a prefix of the asked one, ignoring case: a slot named
// "gold" also answers to "Golden". The lowest matching slot wins.
template <int FlagCount>
int CVariableStore<FlagCount>::Lookup(std::string_view name) const {
  if (DigitsOnly(name)) {
    int32_t n = variable_text::ToNumber(name);
    // Name "1030" gives 128 + 1030 = 1158 in the 2048-flag store. A number too big for 32 bits
    // saturates in ToNumber and still lands beyond the last flag.
    return n < kFlagCount ? kFlagIndex + n : kNoFlagIndex;
  }
  for (int i = 0; i < kVariableCount; ++i) {
    std::string_view slotName(names[i], strnlen(names[i], kNameSize));
    // A free slot's empty name would be a prefix of anything, so it is passed over.
    if (slotName.empty() || name.size() < slotName.size()) continue;
    if (variable_text::EqualIgnoringCase(name.substr(0, slotName.size()), slotName)) return i;
  }
  return -1;
}

template <int FlagCount>
int32_t CVariableStore<FlagCount>::Get(const char* name) const {
  return name ? Get(std::string_view(name)) : 0;
}

template <int FlagCount>
int32_t CVariableStore<FlagCount>::Get(std::string_view name) const {
  if (name.empty()) return 0;
  int i = Lookup(name);
  if (i < 0) return 0;
  if (i >= kFlagIndex) return GetFlag(i - kFlagIndex) ? 1 : 0;
  return variable_text::ToNumber(std::string_view(values[i], strnlen(values[i], kValueSize)));
}

// The pointer leads into the store itself, so a later write to the slot changes the text behind
// it.
template <int FlagCount>
const char* CVariableStore<FlagCount>::GetText(int slot) const {
  return (slot >= 0 && slot < kVariableCount) ? values[slot] : "";
}

template <int FlagCount>
const char* CVariableStore<FlagCount>::GetName(int slot) const {
  return (slot >= 0 && slot < kVariableCount) ? names[slot] : "";
}

template <int FlagCount>
int32_t CVariableStore<FlagCount>::Set(const char* name, const char* value) {
  if (!name) return 0;  // nothing to address
  return Set(std::string_view(name), View(value));
}

template <int FlagCount>
int32_t CVariableStore<FlagCount>::Set(std::string_view name, std::string_view value) {
  int i = Lookup(name);
  if (i < 0) {
    // An unknown name claims the first free slot; with none left, nothing is stored and the result
    // is 0.
    i = Lookup(static_cast<const char*>(nullptr));
    if (i < 0) {
      ShowFull(name);
      return 0;
    }
    // Longer names keep their first 7 bytes; prefix matching still finds
    // the slot under the full name.
    CopyField(names[i], kNameSize, name);
  }
  if (i < kFlagIndex) {
    CopyField(values[i], kValueSize, value);
    // Reads back the stored text, not the argument, so the result agrees with a later Get even
    // when the value was cut.
    return variable_text::ToNumber(std::string_view(values[i], strnlen(values[i], kValueSize)));
  }
  // For kNoFlagIndex, n equals kFlagCount, which the range checks of SetFlag and ResetFlag turn
  // down.
  int n = i - kFlagIndex;
  if (variable_text::ToNumber(value) != 0) {
    SetFlag(n);
    return 1;
  }
  ResetFlag(n);
  return 0;
}

template <int FlagCount>
int32_t CVariableStore<FlagCount>::SetNumber(const char* name, int32_t value) {
  if (!name) return 0;
  return SetNumber(std::string_view(name), value);
}

template <int FlagCount>
int32_t CVariableStore<FlagCount>::SetNumber(std::string_view name, int32_t value) {
  // The longest number, "-2147483648", takes 11 characters and a NUL, so 16 bytes suffice.
  char text[kValueSize];
  std::snprintf(text, sizeof(text), "%d", static_cast<int>(value));
  return Set(name, std::string_view(text));
}

template <int FlagCount>
bool CVariableStore<FlagCount>::SetText(int slot, std::string_view value) {
  if (slot < 0 || slot >= kVariableCount) return false;
  CopyField(values[slot], kValueSize, value);
  return true;
}

template <int FlagCount>
bool CVariableStore<FlagCount>::GetFlag(int n) const {
  if (n < 0 || n >= kFlagCount) return false;
  // Flags fill each byte from the lowest bit: flag 10 is bit 2 of byte 1.
  return (flags[n / 8] >> (n % 8)) & 1;
}

template <int FlagCount>
void CVariableStore<FlagCount>::SetFlag(int n) {
  if (n < 0 || n >= kFlagCount) return;
  flags[n / 8] = static_cast<uint8_t>(flags[n / 8] | (1u << (n % 8)));
}

template <int FlagCount>
void CVariableStore<FlagCount>::ResetFlag(int n) {
  if (n < 0 || n >= kFlagCount) return;
  flags[n / 8] = static_cast<uint8_t>(flags[n / 8] & ~(1u << (n % 8)));
}

template <int FlagCount>
void CVariableStore<FlagCount>::ClearFlags() {
  std::memset(flags, 0, sizeof(flags));
}

template <int FlagCount>
void CVariableStore<FlagCount>::ShowFull(std::string_view name) const {
  if (!messageBox_) return;
  // The view need not be terminated, so a copy up to its first NUL is made for the box.
  std::string text(name.substr(0, name.find('\0')));
  messageBox_->Show(text.c_str(), kStoreFullCaption, platform::MB_OK | platform::MB_ICONINFORMATION);
}

// Whole fields are written, padding included, so the image has a fixed size: 256 + 2048 + 1024 =
// 3328 bytes with 2048 flags.
template <int FlagCount>
void CVariableStore<FlagCount>::SaveImage(CByteWriter& out) const {
  out.Bytes(flags, sizeof(flags));
  for (const auto& value : values) out.Bytes(value, kValueSize);
  for (const auto& name : names) out.Bytes(name, kNameSize);
}

template <int FlagCount>
void CVariableStore<FlagCount>::SaveImage(uint8_t* out) const {
  if (!out) return;
  CByteWriter writer;
  SaveImage(writer);
  std::memcpy(out, writer.bytes().data(), kImageSize);
}

template <int FlagCount>
bool CVariableStore<FlagCount>::LoadImage(CByteReader& in) {
  // The length is tested before the first field is touched, so a short image leaves the store as
  // it was.
  if (in.remaining() < kImageSize) {
    in.Skip(kImageSize);  // marks the reader failed
    return false;
  }
  in.Bytes(flags, sizeof(flags));
  for (auto& value : values) {
    in.Text(value, kValueSize);
    TrimField(value, kValueSize);
  }
  for (auto& name : names) {
    in.Text(name, kNameSize);
    TrimField(name, kNameSize);
  }
  return in.ok();
}

template <int FlagCount>
bool CVariableStore<FlagCount>::LoadImage(const uint8_t* data, size_t size) {
  if (!data) return false;
  CByteReader reader(data, size);
  return LoadImage(reader);
}

// Another flag count needs a line here and a matching extern line in the header.
template class CVariableStore<2048>;
template class CVariableStore<32768>;
