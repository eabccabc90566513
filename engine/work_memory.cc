#include "engine/work_memory.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/byte_io.h"
#include "platform/platform.h"

namespace {

// ワークレジスタが一杯っす
constexpr char kStoreFullCaption[] =
    "\x83\x8F\x81\x5B\x83\x4E\x83\x8C\x83\x57\x83\x58\x83\x5E\x82\xAA\x88\xEA\x94\x74\x82\xC1\x82\xB7";
// 代入先が見つからないっす
constexpr char kNoTargetCaption[] =
    "\x91\xE3\x93\xFC\x90\xE6\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE7\x82\xC8\x82\xA2\x82\xC1\x82\xB7";
constexpr char kNoTargetText[] = "CWorkMemory";

// Matched in this order, so "==" wins over "=" and "<=" over "<".
constexpr std::string_view kTokenTable[] = {"==", "<=", ">=", "||", "&&", "<", ">", "!", "=",
                                            "+",  "-",  "*",  "/",  "(",  ")", "$", "\""};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

bool IsShiftJisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The longest prefix of `text` (up to its first NUL) that fits in `limit`
// bytes without cutting a two-byte character in half, so that a stored
// text never ends in a lone lead byte that would swallow its terminator.
size_t FittingLength(std::string_view text, size_t limit) {
  size_t end = text.find('\0');
  if (end != std::string_view::npos) text = text.substr(0, end);
  size_t n = 0;
  while (n < text.size()) {
    size_t step = (IsShiftJisLead(static_cast<unsigned char>(text[n])) && n + 1 < text.size()) ? 2 : 1;
    if (n + step > limit) break;
    n += step;
  }
  return n;
}

void CopyField(char* field, size_t fieldSize, std::string_view text) {
  size_t n = FittingLength(text, fieldSize - 1);
  std::memset(field, 0, fieldSize);
  if (n) std::memcpy(field, text.data(), n);
}

std::string_view View(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// Script arithmetic is 32-bit and wraps, as on the original machine.
int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }
int32_t Add(int32_t a, int32_t b) { return Wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t Negate(int32_t a) { return Wrap(0u - static_cast<uint32_t>(a)); }
int32_t Multiply(int32_t a, int32_t b) { return Wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
// A script must not be able to stop the game with a division trap: x / 0
// gives 0, and INT_MIN / -1 wraps to INT_MIN.
int32_t Divide(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return Negate(a);
  return a / b;
}

}  // namespace

CWorkMemory::CWorkMemory(platform::IMessageBox* messageBox) : messageBox_(messageBox) { Reset(); }

void CWorkMemory::Reset() {
  std::memset(flags, 0, sizeof(flags));
  std::memset(values, 0, sizeof(values));
  std::memset(names, 0, sizeof(names));
  for (auto& value : values) value[0] = '0';
}

int32_t CWorkMemory::ToNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t magnitude = 0;
  const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > limit) {
      magnitude = limit;
      // Keep consuming digits but stay saturated.
    }
  }
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

int CWorkMemory::Lookup(const char* name) const {
  if (!name) {
    for (int i = 0; i < kVariableCount; ++i) {
      if (names[i][0] == '\0') return i;
    }
    return -1;
  }
  return Lookup(std::string_view(name));
}

int CWorkMemory::Lookup(std::string_view name) const {
  bool digitsOnly = true;
  for (char c : name) {
    if (!IsDigit(c)) {
      digitsOnly = false;
      break;
    }
  }
  if (digitsOnly) {
    int32_t n = ToNumber(name);
    return n < kFlagCount ? kFlagIndex + n : kNoFlagIndex;
  }
  for (int i = 0; i < kVariableCount; ++i) {
    std::string_view slotName(names[i], strnlen(names[i], kNameSize));
    if (slotName.empty() || name.size() < slotName.size()) continue;
    if (EqualIgnoringCase(name.substr(0, slotName.size()), slotName)) return i;
  }
  return -1;
}

int32_t CWorkMemory::Get(const char* name) const { return name ? Get(std::string_view(name)) : 0; }

int32_t CWorkMemory::Get(std::string_view name) const {
  if (name.empty()) return 0;
  int i = Lookup(name);
  if (i < 0) return 0;
  if (i >= kFlagIndex) return GetFlag(i - kFlagIndex) ? 1 : 0;
  return ToNumber(std::string_view(values[i], strnlen(values[i], kValueSize)));
}

const char* CWorkMemory::GetText(int slot) const {
  return (slot >= 0 && slot < kVariableCount) ? values[slot] : "";
}

const char* CWorkMemory::GetName(int slot) const {
  return (slot >= 0 && slot < kVariableCount) ? names[slot] : "";
}

int32_t CWorkMemory::Set(const char* name, const char* value) {
  // Without a name there is nothing to address.
  if (!name) return 0;
  return Set(std::string_view(name), View(value));
}

int32_t CWorkMemory::Set(std::string_view name, std::string_view value) {
  int i = Lookup(name);
  if (i < 0) {
    i = Lookup(static_cast<const char*>(nullptr));
    if (i < 0) {
      std::string text(name.substr(0, name.find('\0')));
      ShowBox(text.c_str(), kStoreFullCaption);
      return 0;
    }
    // Longer names keep their first 7 bytes; prefix matching still finds
    // the slot under the full name.
    CopyField(names[i], kNameSize, name);
  }
  if (i < kFlagIndex) {
    CopyField(values[i], kValueSize, value);
    return ToNumber(std::string_view(values[i], strnlen(values[i], kValueSize)));
  }
  int n = i - kFlagIndex;
  if (ToNumber(value) != 0) {
    SetFlag(n);
    return 1;
  }
  ResetFlag(n);
  return 0;
}

int32_t CWorkMemory::SetNumber(const char* name, int32_t value) {
  if (!name) return 0;
  return SetNumber(std::string_view(name), value);
}

int32_t CWorkMemory::SetNumber(std::string_view name, int32_t value) {
  char text[kValueSize];
  std::snprintf(text, sizeof(text), "%d", static_cast<int>(value));
  return Set(name, std::string_view(text));
}

bool CWorkMemory::GetFlag(int n) const {
  if (n < 0 || n >= kFlagCount) return false;
  return (flags[n / 8] >> (n % 8)) & 1;
}

void CWorkMemory::SetFlag(int n) {
  if (n < 0 || n >= kFlagCount) return;
  flags[n / 8] = static_cast<uint8_t>(flags[n / 8] | (1u << (n % 8)));
}

void CWorkMemory::ResetFlag(int n) {
  if (n < 0 || n >= kFlagCount) return;
  flags[n / 8] = static_cast<uint8_t>(flags[n / 8] & ~(1u << (n % 8)));
}

void CWorkMemory::ClearFlags() { std::memset(flags, 0, sizeof(flags)); }

void CWorkMemory::ShowBox(const char* text, const char* caption) const {
  if (messageBox_) messageBox_->Show(text, caption, platform::MB_OK | platform::MB_ICONINFORMATION);
}

// Words and operator tokens point into the caller's text. Tokens past the
// 64th are dropped.
void CWorkMemory::Tokenize(const char* text, TokenList& list) {
  list.count = 0;
  if (!text) return;
  const char* word = nullptr;
  auto endWord = [&](const char* at) {
    if (word && at > word && list.count < kMaxTokens) {
      list.tokens[list.count++] = {word, static_cast<size_t>(at - word)};
    }
    word = nullptr;
  };
  const char* s = text;
  while (*s && list.count < kMaxTokens) {
    if (IsBlank(*s)) {
      endWord(s);
      ++s;
      continue;
    }
    bool matched = false;
    for (std::string_view entry : kTokenTable) {
      if (std::strncmp(s, entry.data(), entry.size()) == 0) {
        endWord(s);
        if (list.count < kMaxTokens) list.tokens[list.count++] = {s, entry.size()};
        s += entry.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    if (!word) word = s;
    // A two-byte character stays whole, so its second byte is never taken
    // for an operator; a lead byte at the very end stands alone.
    s += (static_cast<unsigned char>(*s) >= 0x80 && s[1] != '\0') ? 2 : 1;
  }
  endWord(s);
}

int32_t CWorkMemory::Evaluate(const char* text) {
  TokenList list;
  Tokenize(text, list);
  int p = 0;
  return EvaluateFrom(list, p);
}

int32_t CWorkMemory::EvaluateFrom(const TokenList& list, int& p) {
  int32_t acc = 0;
  int32_t term = 0;
  char op = '+';
  std::string_view target;
  bool hasTarget = false;

  for (; p < list.count; ++p) {
    std::string_view t = list.tokens[p].view();
    char first = t[0];
    char second = t.size() > 1 ? t[1] : '\0';

    if (IsDigit(first) || t == "$" || t == "(" || t == ")") {
      hasTarget = false;
      int32_t v = 0;
      if (t == "$") {
        // A "$" at the very end names nothing and reads as 0.
        if (p + 1 < list.count) {
          ++p;
          target = list.tokens[p].view();
          hasTarget = true;
          v = Get(target);
        }
      } else if (t == "(") {
        ++p;
        v = EvaluateFrom(list, p);
      } else if (t != ")") {
        v = ToNumber(t);
      }
      switch (op) {
        case '*': term = Multiply(term, v); break;
        case '/': term = Divide(term, v); break;
        case '-': acc = Add(acc, term); term = Negate(v); break;
        default: acc = Add(acc, term); term = v; break;
      }
      if (t == ")") return Add(acc, term);
      continue;
    }

    if (first == '<' || first == '>' || first == '|' || first == '&' || second == '=') {
      int32_t left = Add(acc, term);
      ++p;
      int32_t right = EvaluateFrom(list, p);
      bool result;
      switch (first) {
        case '<': result = second == '=' ? left <= right : left < right; break;
        case '>': result = second == '=' ? left >= right : left > right; break;
        case '&': result = left != 0 && right != 0; break;
        case '|': result = left != 0 || right != 0; break;
        default: result = left == right; break;
      }
      return result ? 1 : 0;
    }

    if (t == "=") {
      if (!hasTarget) {
        ShowBox(kNoTargetText, kNoTargetCaption);
        continue;
      }
      ++p;
      if (p < list.count && list.tokens[p].view() == "\"") {
        ++p;
        std::string_view value;
        // An empty pair of quotes is the empty text, not a quote character.
        if (p < list.count && list.tokens[p].view() != "\"") {
          value = list.tokens[p].view();
          ++p;
        }
        ++p;  // the closing quote
        // The result is the number the text reads as, even when the target
        // is a flag (which stores only 0 or 1).
        value = value.substr(0, FittingLength(value, kValueSize - 1));
        Set(target, value);
        return ToNumber(value);
      }
      // Nothing after the "=" assigns the value of an empty expression, 0.
      int32_t result = EvaluateFrom(list, p);
      SetNumber(target, result);
      return result;
    }

    if (t == "+" || t == "-" || t == "*" || t == "/") {
      op = first;
      hasTarget = false;
      continue;
    }
    // Anything else ("!", a word, a lone quote) is ignored.
  }
  return Add(acc, term);
}

void CWorkMemory::SaveImage(CByteWriter& out) const {
  out.Bytes(flags, sizeof(flags));
  for (const auto& value : values) out.Bytes(value, kValueSize);
  for (const auto& name : names) out.Bytes(name, kNameSize);
}

void CWorkMemory::SaveImage(uint8_t* out) const {
  if (!out) return;
  CByteWriter writer;
  SaveImage(writer);
  std::memcpy(out, writer.bytes().data(), kImageSize);
}

bool CWorkMemory::LoadImage(CByteReader& in) {
  if (in.remaining() < kImageSize) {
    in.Skip(kImageSize);  // marks the reader failed
    return false;
  }
  in.Bytes(flags, sizeof(flags));
  // Every field gets its terminator back, whatever the file held.
  for (auto& value : values) in.Text(value, kValueSize);
  for (auto& name : names) in.Text(name, kNameSize);
  return in.ok();
}

bool CWorkMemory::LoadImage(const uint8_t* data, size_t size) {
  if (!data) return false;
  CByteReader reader(data, size);
  return LoadImage(reader);
}
