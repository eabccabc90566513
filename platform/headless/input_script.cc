#include "platform/headless/input_script.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/platform.h"

namespace platform {

namespace {

// Splits a line into words; "double quotes" keep spaces inside a word, and
// an unquoted word starting with '#' begins a comment.
bool SplitWords(std::string_view line, std::vector<std::string>* words, std::string* error) {
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') word += line[i++];
      if (i >= line.size()) {
        *error = "unterminated quote";
        return false;
      }
      ++i;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    words->push_back(word);
  }
  return true;
}

bool ParseInt(const std::string& s, long long lo, long long hi, long long* out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// The text after the first `skip` words of a line, as written.
std::string_view RestOfLine(std::string_view line, int skip) {
  size_t i = 0;
  for (int w = 0; w < skip; ++w) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return line.substr(i);
}

struct AnswerName {
  const char* name;
  int answer;
};
// The largest window side a resize asks for.
constexpr long long kMaxResizeSide = 16384;

constexpr AnswerName kAnswers[] = {
    {"ok", IDOK}, {"cancel", IDCANCEL}, {"retry", IDRETRY}, {"yes", IDYES}, {"no", IDNO},
};

bool ParseLine(std::string_view line, uint64_t previousTick, InputEvent* ev, std::string* error) {
  std::vector<std::string> w;
  if (!SplitWords(line, &w, error)) return false;
  if (w.size() < 2) {
    *error = "expected: TICK COMMAND [ARGUMENTS]";
    return false;
  }
  long long n = 0;
  bool relative = w[0][0] == '+';
  if (!ParseInt(relative ? w[0].substr(1) : w[0], 0, 1000000000LL, &n)) {
    *error = "bad tick '" + w[0] + "'";
    return false;
  }
  ev->tick = relative ? previousTick + static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  const std::string& cmd = w[1];
  const size_t args = w.size() - 2;

  auto point = [&](InputEvent::Kind kind, InputEvent::Button button, bool inWindow = false) {
    long long x = 0, y = 0;
    if (args != 2 || !ParseInt(w[2], -32768, 32767, &x) || !ParseInt(w[3], -32768, 32767, &y)) {
      *error = cmd + ": expected X Y";
      return false;
    }
    ev->kind = kind;
    ev->button = button;
    ev->inWindow = inWindow;
    ev->x = static_cast<int>(x);
    ev->y = static_cast<int>(y);
    return true;
  };
  auto pad = [&](InputEvent::Kind kind) {
    if (args != 1 || (ev->padButton = PadButtonFromName(w[2])) == kPadButtonCount) {
      *error = cmd + ": expected a pad button: a, b, x, y, back, start, lb, rb, up, down, left, "
                     "right, lt or rt";
      return false;
    }
    ev->kind = kind;
    return true;
  };
  auto device = [&](InputEvent::Kind kind) {
    long long n = 0;
    if (args != 1 || !ParseInt(w[2], 0, 0x7FFFFFFF, &n)) {
      *error = cmd + ": expected a controller number, e.g. 0";
      return false;
    }
    ev->kind = kind;
    ev->device = static_cast<int>(n);
    return true;
  };
  auto key = [&](InputEvent::Kind kind) {
    if (args != 1 || (ev->key = VirtualKeyFromName(w[2])) == 0) {
      *error = cmd + ": expected a key name, e.g. return, space, a, f1, ctrl";
      return false;
    }
    ev->kind = kind;
    return true;
  };

  using K = InputEvent::Kind;
  using B = InputEvent::Button;
  if (cmd == "move") return point(K::Move, B::Left);
  if (cmd == "click") return point(K::Click, B::Left);
  if (cmd == "down") return point(K::Down, B::Left);
  if (cmd == "up") return point(K::Up, B::Left);
  if (cmd == "rclick") return point(K::Click, B::Right);
  if (cmd == "rdown") return point(K::Down, B::Right);
  if (cmd == "rup") return point(K::Up, B::Right);
  if (cmd == "wmove") return point(K::Move, B::Left, true);
  if (cmd == "wclick") return point(K::Click, B::Left, true);
  if (cmd == "wdown") return point(K::Down, B::Left, true);
  if (cmd == "wup") return point(K::Up, B::Left, true);
  if (cmd == "resize") {
    long long width = 0, height = 0;
    if (args != 2 || !ParseInt(w[2], 1, kMaxResizeSide, &width) ||
        !ParseInt(w[3], 1, kMaxResizeSide, &height)) {
      *error = "resize: expected WIDTH HEIGHT, each 1 to " + std::to_string(kMaxResizeSide);
      return false;
    }
    ev->kind = K::Resize;
    ev->x = static_cast<int>(width);
    ev->y = static_cast<int>(height);
    return true;
  }
  if (cmd == "pad") return pad(K::Pad);
  if (cmd == "pad-press") return pad(K::PadPress);
  if (cmd == "pad-release") return pad(K::PadRelease);
  if (cmd == "pad-connect") return device(K::PadConnect);
  if (cmd == "pad-disconnect") return device(K::PadDisconnect);
  if (cmd == "press") return key(K::Press);
  if (cmd == "release") return key(K::Release);
  if (cmd == "key") return key(K::Key);
  if (cmd == "wheel") {
    char* end = nullptr;
    double notches = args == 1 ? std::strtod(w[2].c_str(), &end) : 0.0;
    if (args != 1 || *end != '\0' || !std::isfinite(notches) || std::fabs(notches) > 273.0) {
      *error = "wheel: expected notches, e.g. 1 (away from you), -1 (towards you) or 0.5";
      return false;
    }
    ev->kind = K::Wheel;
    ev->delta = static_cast<int>(std::lround(notches * WHEEL_DELTA));
    return true;
  }
  if (cmd == "drop") {
    if (args == 0) {
      *error = "drop: expected one or more file names";
      return false;
    }
    ev->kind = K::Drop;
    for (size_t i = 2; i < w.size(); ++i) ev->files.push_back(Utf8ToShiftJis(w[i]));
    return true;
  }
  if (cmd == "type") {
    std::string_view rest = RestOfLine(line, 2);
    if (rest.empty()) {
      *error = "type: expected text";
      return false;
    }
    ev->kind = K::Type;
    ev->text = Utf8ToShiftJis(rest);
    return true;
  }
  if (cmd == "answer-name") {
    std::string_view rest = RestOfLine(line, 2);
    // In double quotes the name may be empty or keep spaces at its ends;
    // a comment may follow either form.
    if (!rest.empty() && rest.front() == '"') {
      const size_t close = rest.find('"', 1);
      std::string_view after = close == std::string_view::npos ? "" : rest.substr(close + 1);
      const size_t more = after.find_first_not_of(" \t");
      if (close == std::string_view::npos || (more != std::string_view::npos && after[more] != '#')) {
        *error = "answer-name: expected one \"quoted name\"";
        return false;
      }
      rest = rest.substr(1, close - 1);
    } else {
      for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '#' && (i == 0 || rest[i - 1] == ' ' || rest[i - 1] == '\t')) {
          rest = rest.substr(0, i);
          break;
        }
      }
      while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
      if (rest.empty()) {
        *error = "answer-name: expected a name, e.g. answer-name \"Taro\"";
        return false;
      }
    }
    ev->kind = K::AnswerName;
    ev->text = Utf8ToShiftJis(rest);
    return true;
  }
  if (cmd == "answer") {
    if (args == 1) {
      for (const AnswerName& a : kAnswers) {
        if (w[2] == a.name) {
          ev->kind = K::Answer;
          ev->answer = a.answer;
          return true;
        }
      }
    }
    *error = "answer: expected ok, cancel, retry, yes or no";
    return false;
  }
  if (cmd == "close") {
    if (args != 0) {
      *error = "close: takes no arguments";
      return false;
    }
    ev->kind = K::Close;
    return true;
  }
  *error = "unknown command '" + cmd + "'";
  return false;
}

}  // namespace

bool ParseInputScript(std::string_view text, std::vector<InputEvent>* events, std::string* error) {
  events->clear();
  uint64_t previous = 0;
  int lineNo = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') {
      if (eol == text.size()) break;
      continue;
    }
    InputEvent ev;
    ev.line = lineNo;
    std::string why;
    if (!ParseLine(line.substr(first), previous, &ev, &why)) {
      if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
      events->clear();
      return false;
    }
    previous = ev.tick;
    events->push_back(std::move(ev));
    if (eol == text.size()) break;
  }
  std::stable_sort(events->begin(), events->end(),
                   [](const InputEvent& a, const InputEvent& b) { return a.tick < b.tick; });
  return true;
}

}  // namespace platform
