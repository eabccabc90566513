/*
 * Turns the text of an input script into a list of events sorted by tick. ParseInputScript cuts
 * the text into lines and skips blank and comment lines; ParseLine splits each remaining line into
 * words, works out its tick and looks the command up in kCommands. The table entry fixes the
 * event's kind, button and coordinate space, and its reader then checks the arguments and fills in
 * the rest. The first error stops the parse and leaves the event list empty.
 */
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
  // A closing quote ends its word at once, so "a"b gives the two words a and b, and "" gives an
  // empty word. A quote or # in the middle of an unquoted word is an ordinary character: a#b stays
  // one word.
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
  // strtoll would stop right at the terminator of an empty string, which the end check below would
  // take for a complete number.
  if (s.empty()) return false;
  // strtoll reports overflow through errno but never clears it, so an old error would make a good
  // number fail.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  // The end check refuses trailing text such as 12x; *out is written only on success.
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// The text after the first `skip` words of a line, as written.
std::string_view RestOfLine(std::string_view line, int skip) {
  // Counts words by blanks alone and knows nothing of quotes. For "10 type a  b" with skip 2 it
  // gives "a  b", with the inner spaces kept, which joining the split words would lose.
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

// One line of the script, split: words[0] is the tick, words[1] the command.
struct Line {
  std::string_view text;
  std::vector<std::string> words;
  const std::string& Command() const { return words[1]; }
  // Needs at least two words, or the unsigned subtraction wraps around; ParseLine checks that
  // before it calls a reader.
  size_t ArgumentCount() const { return words.size() - 2; }
  const std::string& Argument(size_t i) const { return words[2 + i]; }
};

// Reads a command's arguments into the event, whose kind, button and place
// the command's entry has already set.
using ArgumentReader = bool (*)(const Line& line, InputEvent* ev, std::string* error);

bool ReadPoint(const Line& line, InputEvent* ev, std::string* error) {
  long long x = 0, y = 0;
  // Both coordinates are held to the signed 16-bit range; negative ones are allowed.
  if (line.ArgumentCount() != 2 || !ParseInt(line.Argument(0), -32768, 32767, &x) ||
      !ParseInt(line.Argument(1), -32768, 32767, &y)) {
    *error = line.Command() + ": expected X Y";
    return false;
  }
  ev->x = static_cast<int>(x);
  ev->y = static_cast<int>(y);
  return true;
}

bool ReadResize(const Line& line, InputEvent* ev, std::string* error) {
  long long width = 0, height = 0;
  if (line.ArgumentCount() != 2 || !ParseInt(line.Argument(0), 1, kMaxResizeSide, &width) ||
      !ParseInt(line.Argument(1), 1, kMaxResizeSide, &height)) {
    *error = "resize: expected WIDTH HEIGHT, each 1 to " + std::to_string(kMaxResizeSide);
    return false;
  }
  ev->x = static_cast<int>(width);
  ev->y = static_cast<int>(height);
  return true;
}

bool ReadPadButton(const Line& line, InputEvent* ev, std::string* error) {
  // The lookup result is stored before it is tested, so an unknown name leaves kPadButtonCount in
  // the event. That does no harm, as a failed line's event is dropped.
  if (line.ArgumentCount() != 1 || (ev->padButton = PadButtonFromName(line.Argument(0))) == kPadButtonCount) {
    *error = line.Command() + ": expected a pad button: a, b, x, y, back, start, lb, rb, up, down, left, "
                              "right, lt or rt";
    return false;
  }
  return true;
}

bool ReadDevice(const Line& line, InputEvent* ev, std::string* error) {
  long long n = 0;
  if (line.ArgumentCount() != 1 || !ParseInt(line.Argument(0), 0, 0x7FFFFFFF, &n)) {
    *error = line.Command() + ": expected a controller number, e.g. 0";
    return false;
  }
  ev->device = static_cast<int>(n);
  return true;
}

bool ReadKey(const Line& line, InputEvent* ev, std::string* error) {
  if (line.ArgumentCount() != 1 || (ev->key = VirtualKeyFromName(line.Argument(0))) == 0) {
    *error = line.Command() + ": expected a key name, e.g. return, space, a, f1, ctrl";
    return false;
  }
  return true;
}

bool ReadWheel(const Line& line, InputEvent* ev, std::string* error) {
  char* end = nullptr;
  const bool one = line.ArgumentCount() == 1;
  double notches = one ? std::strtod(line.Argument(0).c_str(), &end) : 0.0;
  // The test for one argument must come first, because end is still null without it. strtod also
  // accepts inf and nan, hence the finite check. At the limit, 273 notches times 120 is 32760,
  // which still fits a signed 16-bit value; 0.5 becomes 60.
  if (!one || *end != '\0' || !std::isfinite(notches) || std::fabs(notches) > 273.0) {
    *error = "wheel: expected notches, e.g. 1 (away from you), -1 (towards you) or 0.5";
    return false;
  }
  ev->delta = static_cast<int>(std::lround(notches * WHEEL_DELTA));
  return true;
}

bool ReadFiles(const Line& line, InputEvent* ev, std::string* error) {
  if (line.ArgumentCount() == 0) {
    *error = "drop: expected one or more file names";
    return false;
  }
  // Uses the split words, so a quoted file name may contain spaces.
  for (size_t i = 0; i < line.ArgumentCount(); ++i) ev->files.push_back(Utf8ToShiftJis(line.Argument(i)));
  return true;
}

bool ReadText(const Line& line, InputEvent* ev, std::string* error) {
  // Taken from the raw line, not the words: quotes, runs of spaces and a # all become part of the
  // typed text.
  std::string_view rest = RestOfLine(line.text, 2);
  if (rest.empty()) {
    *error = "type: expected text";
    return false;
  }
  ev->text = Utf8ToShiftJis(rest);
  return true;
}

// In double quotes the name may be empty or keep spaces at its ends; a
// comment may follow either form.
bool ReadName(const Line& line, InputEvent* ev, std::string* error) {
  std::string_view rest = RestOfLine(line.text, 2);
  if (!rest.empty() && rest.front() == '"') {
    const size_t close = rest.find('"', 1);
    std::string_view after = close == std::string_view::npos ? "" : rest.substr(close + 1);
    const size_t more = after.find_first_not_of(" \t");
    // After the closing quote only blanks or a comment may follow, so a second word is refused
    // instead of being dropped unnoticed.
    if (close == std::string_view::npos || (more != std::string_view::npos && after[more] != '#')) {
      *error = "answer-name: expected one \"quoted name\"";
      return false;
    }
    // For "Taro" the closing quote is at index 5, so four characters are kept from index 1; for ""
    // the length is 0 and the name is empty.
    rest = rest.substr(1, close - 1);
  } else {
    for (size_t i = 0; i < rest.size(); ++i) {
      // A # begins a comment only at the start or after a blank: Taro#2 is kept whole, while Taro
      // #2 is cut to Taro.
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
  ev->text = Utf8ToShiftJis(rest);
  return true;
}

bool ReadAnswer(const Line& line, InputEvent* ev, std::string* error) {
  if (line.ArgumentCount() == 1) {
    for (const AnswerName& a : kAnswers) {
      if (line.Argument(0) == a.name) {
        ev->answer = a.answer;
        return true;
      }
    }
  }
  *error = "answer: expected ok, cancel, retry, yes or no";
  return false;
}

bool ReadNothing(const Line& line, InputEvent*, std::string* error) {
  if (line.ArgumentCount() != 0) {
    *error = line.Command() + ": takes no arguments";
    return false;
  }
  return true;
}

struct CommandSyntax {
  const char* name;
  InputEvent::Kind kind;
  ArgumentReader read;
  InputEvent::Button button = InputEvent::Button::Left;
  bool inWindow = false;  // the point is in window pixels
};

using K = InputEvent::Kind;
using B = InputEvent::Button;
// Names are compared whole, so "pad" does not catch "pad-press" and the order of entries does not
// matter. Entries that leave out the last fields get the left button and inWindow false; a new
// command needs an entry here and a reader for its arguments.
const CommandSyntax kCommands[] = {
    {"move", K::Move, ReadPoint},
    {"click", K::Click, ReadPoint},
    {"down", K::Down, ReadPoint},
    {"up", K::Up, ReadPoint},
    {"rclick", K::Click, ReadPoint, B::Right},
    {"rdown", K::Down, ReadPoint, B::Right},
    {"rup", K::Up, ReadPoint, B::Right},
    {"wmove", K::Move, ReadPoint, B::Left, true},
    {"wclick", K::Click, ReadPoint, B::Left, true},
    {"wdown", K::Down, ReadPoint, B::Left, true},
    {"wup", K::Up, ReadPoint, B::Left, true},
    {"resize", K::Resize, ReadResize},
    {"pad", K::Pad, ReadPadButton},
    {"pad-press", K::PadPress, ReadPadButton},
    {"pad-release", K::PadRelease, ReadPadButton},
    {"pad-connect", K::PadConnect, ReadDevice},
    {"pad-disconnect", K::PadDisconnect, ReadDevice},
    {"press", K::Press, ReadKey},
    {"release", K::Release, ReadKey},
    {"key", K::Key, ReadKey},
    {"wheel", K::Wheel, ReadWheel},
    {"drop", K::Drop, ReadFiles},
    {"type", K::Type, ReadText},
    {"answer-name", K::AnswerName, ReadName},
    {"answer", K::Answer, ReadAnswer},
    {"close", K::Close, ReadNothing},
};

bool ParseLine(std::string_view text, uint64_t previousTick, InputEvent* ev, std::string* error) {
  Line line{text, {}};
  if (!SplitWords(text, &line.words, error)) return false;
  if (line.words.size() < 2) {
    *error = "expected: TICK COMMAND [ARGUMENTS]";
    return false;
  }
  const std::string& tick = line.words[0];
  long long n = 0;
  const bool relative = tick[0] == '+';
  if (!ParseInt(relative ? tick.substr(1) : tick, 0, 1000000000LL, &n)) {
    *error = "bad tick '" + tick + "'";
    return false;
  }
  // A relative tick counts from the previous event line in the text, not from the latest tick so
  // far: after lines at 20 and 10, "+5" means 15.
  ev->tick = relative ? previousTick + static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  for (const CommandSyntax& command : kCommands) {
    if (line.Command() != command.name) continue;
    ev->kind = command.kind;
    ev->button = command.button;
    ev->inWindow = command.inWindow;
    return command.read(line, ev, error);
  }
  *error = "unknown command '" + line.Command() + "'";
  return false;
}

}  // namespace

bool ParseInputScript(std::string_view text, std::vector<InputEvent>* events, std::string* error) {
  events->clear();
  uint64_t previous = 0;
  int lineNo = 0;
  size_t pos = 0;
  // The bound includes text.size() so that an empty last line ends the loop through the breaks
  // below. Since pos moves one past the newline, substr never starts beyond the end.
  while (pos <= text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++lineNo;
    // Accepts scripts with CRLF line ends; otherwise the \r would stick to the last word and spoil
    // a number or name.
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
  // Lines may be written out of order. The sort has to be stable, so that a "down" and an "up" at
  // the same tick keep the order in which they were written.
  std::stable_sort(events->begin(), events->end(),
                   [](const InputEvent& a, const InputEvent& b) { return a.tick < b.tick; });
  return true;
}

}  // namespace platform
