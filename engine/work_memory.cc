#include "engine/work_memory.h"

#include <cstring>

#include "media/sjis_lead.h"
#include "platform/platform.h"

namespace {

// 代入先が見つからないっす
constexpr char kNoTargetCaption[] =
    "\x91\xE3\x93\xFC\x90\xE6\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE7\x82\xC8\x82\xA2\x82\xC1\x82\xB7";
constexpr char kNoTargetText[] = "CWorkMemory";

// Matched in this order, so "==" wins over "=" and "<=" over "<".
constexpr std::string_view kTokenTable[] = {"==", "<=", ">=", "||", "&&", "<", ">", "!", "=",
                                            "+",  "-",  "*",  "/",  "(",  ")", "$", "\""};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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

void CWorkMemory::ShowNoTarget() const {
  if (platform::IMessageBox* box = messageBox()) {
    box->Show(kNoTargetText, kNoTargetCaption, platform::MB_OK | platform::MB_ICONINFORMATION);
  }
}

// Tokens past the capacity are dropped.
int CWorkMemory::SplitTokens(const char* text, std::string_view* out, int capacity) {
  int count = 0;
  if (!text || capacity <= 0) return 0;
  const char* word = nullptr;
  auto endWord = [&](const char* at) {
    if (word && at > word && count < capacity) out[count++] = {word, static_cast<size_t>(at - word)};
    word = nullptr;
  };
  const char* s = text;
  while (*s && count < capacity) {
    if (IsBlank(*s)) {
      endWord(s);
      ++s;
      continue;
    }
    bool matched = false;
    for (std::string_view entry : kTokenTable) {
      if (std::strncmp(s, entry.data(), entry.size()) == 0) {
        endWord(s);
        if (count < capacity) out[count++] = {s, entry.size()};
        s += entry.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    if (!word) word = s;
    // A two-byte character stays whole, so its second byte is never taken
    // for an operator; a lead byte at the very end stands alone. The
    // script reader's rule, as the text came from it.
    s += (IsScriptLeadByte(static_cast<uint8_t>(*s)) && s[1] != '\0') ? 2 : 1;
  }
  endWord(s);
  return count;
}

int32_t CWorkMemory::Evaluate(const char* text) {
  TokenList list;
  list.count = SplitTokens(text, list.tokens, kMaxTokens);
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
    std::string_view t = list.tokens[p];
    char first = t[0];
    char second = t.size() > 1 ? t[1] : '\0';

    if (IsDigit(first) || t == "$" || t == "(" || t == ")") {
      hasTarget = false;
      int32_t v = 0;
      if (t == "$") {
        // A "$" at the very end names nothing and reads as 0.
        if (p + 1 < list.count) {
          ++p;
          target = list.tokens[p];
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
        ShowNoTarget();
        continue;
      }
      ++p;
      if (p < list.count && list.tokens[p] == "\"") {
        ++p;
        std::string_view value;
        // An empty pair of quotes is the empty text, not a quote character.
        if (p < list.count && list.tokens[p] != "\"") {
          value = list.tokens[p];
          ++p;
        }
        ++p;  // the closing quote
        // The result is the number the text reads as, even when the target
        // is a flag (which stores only 0 or 1).
        value = value.substr(0, variable_text::FittingLength(value, kValueSize - 1));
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
