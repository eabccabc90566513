#include "engine/script.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include "engine/work_memory.h"
#include "media/file_source.h"
#include "media/sjis_lead.h"
#include "platform/byte_io.h"
#include "platform/platform.h"

namespace {

// 謎のコマンド
constexpr char kUnknownCommandCaption[] = "\x93\xE4\x82\xCC\x83\x52\x83\x7D\x83\x93\x83\x68";
// "%s の \n/%s ってなんすか？"
constexpr char kUnknownCommandFormat[] =
    "\x25\x73\x20\x82\xCC\x20\x0A\x2F\x25\x73\x20\x82\xC1\x82\xC4\x82\xC8\x82\xF1\x82\xB7\x82\xA9"
    "\x81\x48";
// 謎のラベル
constexpr char kUnknownLabelCaption[] = "\x93\xE4\x82\xCC\x83\x89\x83\x78\x83\x8B";
// "%s に \n#%s　なんていうラベルねーぞｺﾞﾙｧ" (a full-width space before the last word)
constexpr char kUnknownLabelFormat[] =
    "\x25\x73\x20\x82\xC9\x20\x0A\x23\x25\x73\x81\x40\x82\xC8\x82\xF1\x82\xC4\x82\xA2\x82\xA4\x83"
    "\x89\x83\x78\x83\x8B\x82\xCB\x81\x5B\x82\xBC\xBA\xDE\xD9\xA7";
// 読み込み失敗
constexpr char kLoadFailureCaption[] = "\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x8E\xB8\x94\x73";

// The eleven byte classes that drive the preprocessor and the token reader.
enum : uint8_t {
  kBlank = 0,
  kLineEnd = 1,
  kComment = 2,
  kLabelMark = 3,
  kCommandMark = 4,
  kComma = 5,
  kMark = 6,
  kNumeric = 7,
  kLower = 8,
  kNameChar = 9,
  kLead = 10,
};

constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> c{};
  for (int b = 0; b < 256; ++b) {
    uint8_t k = kBlank;
    if (IsScriptLeadByte(static_cast<uint8_t>(b))) {
      k = kLead;
    } else if (b == '\r') {
      k = kLineEnd;
    } else if (b == ';') {
      k = kComment;
    } else if (b == '#') {
      k = kLabelMark;
    } else if (b == '/') {
      k = kCommandMark;
    } else if (b == ',') {
      k = kComma;
    } else if (b == '"' || b == '&' || b == '\'' || b == '(' || b == ')' || b == '*' || b == '<' ||
               b == '=' || b == '>' || b == '@' || b == '[' || b == ']' || b == '{' || b == '|' ||
               b == '}') {
      k = kMark;
    } else if (b == '$' || b == '+' || b == '-' || (b >= '0' && b <= '9')) {
      k = kNumeric;
    } else if (b >= 'a' && b <= 'z') {
      k = kLower;
    } else if ((b >= 'A' && b <= 'Z') || b == '%' || b == '.' || b == '\\' || b == '^' || b == '_' ||
               b == '~') {
      k = kNameChar;
    }
    // Everything else, 0x00-0x0C, 0x0E-0x21, ':', '?', '`' and 0x7F, is blank.
    c[b] = k;
  }
  return c;
}

constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

inline uint8_t ClassOf(uint8_t b) { return kClasses[b]; }

// Copies a NUL-terminated text into a field of `size` bytes, cutting it on a
// character boundary by the script reader's lead-byte rule. True when
// something did not fit.
bool CopyField(char* dst, size_t size, const char* src) {
  assert(size > 0 && src);
  const size_t n = WholeCharacterPrefix(src, SIZE_MAX, size - 1, IsScriptLeadByte);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
  return src[n] != '\0';
}

int32_t ToNumber(const char* text) { return CWorkMemory::ToNumber(std::string_view(text)); }

}  // namespace

CScript::CScript(CWorkMemory* memory, IFileSource* files, platform::IMessageBox* messageBox)
    : memory_(memory),
      files_(files),
      messageBox_(messageBox),
      commands_(new uint32_t[kMaxCommands]) {
  ClearTables();
}

CScript::~CScript() = default;

void CScript::SetFatalHandler(FatalHandler handler) { fatal_ = std::move(handler); }

const ScriptFrame* CScript::Frame(int index) const {
  return (index >= 0 && index < kFrameCount) ? &frames_[index] : nullptr;
}

int64_t CScript::CommandOffset(int32_t index) const {
  if (index < 0 || index >= CommandCount()) return -1;
  return commands_[index];
}

const CScript::Label* CScript::GetLabel(int entry) const {
  return (entry >= 0 && entry < kLabelCount) ? &labels_[entry] : nullptr;
}

int CScript::FindLabel(const char* word) const {
  if (!word) return -1;
  // Names are kept to 15 bytes, so a longer word is compared in the same
  // cut form: a long label still reaches the label it names.
  char stored[kLabelNameSize];
  StoreLabelName(word, stored);
  for (int e = 0; e < kLabelCount; ++e) {
    if (labels_[e].index != -1 && std::strcmp(labels_[e].name, stored) == 0) return e;
  }
  return -1;
}

bool CScript::StoreLabelName(const char* word, char (&out)[kLabelNameSize]) {
  return CopyField(out, kLabelNameSize, word ? word : "");
}

bool CScript::IsPlainScriptName(const char* name) {
  if (!name) return false;
  const size_t length = std::strlen(name);
  if (length <= 4 || length >= ScriptFrame::kFileNameSize) return false;
  if (name[0] == '\\' || name[0] == '/' || name[0] == '*') return false;
  const char* ending = name + length - 4;
  if (ending[0] != '.' || (ending[1] | 0x20) != 's' || (ending[2] | 0x20) != 'c' || (ending[3] | 0x20) != 'x')
    return false;
  size_t start = 0;
  for (size_t i = 0; i <= length; ++i) {
    const uint8_t b = static_cast<uint8_t>(name[i]);
    // The second byte of a Shift-JIS character may be a backslash that is
    // no separator: real Shift-JIS, as the file layer reads names.
    if (i + 1 < length && IsShiftJisLeadByte(b)) {
      ++i;
      continue;
    }
    if (b == ':' || (b != 0 && b < 0x20) || b == 0x7F) return false;
    if (b != 0 && b != '\\' && b != '/') continue;
    const std::string_view part(name + start, i - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = i + 1;
  }
  return true;
}

void CScript::ClearTables() {
  for (Label& label : labels_) {
    label.index = -1;
    label.name[0] = '\0';
  }
  frames_[current_].commandCount = 0;
}

int CScript::FindVariable(std::string_view name) const {
  if (!memory_) return -1;
  int slot = memory_->Lookup(name);
  return (slot >= 0 && slot < CWorkMemory::kVariableCount) ? slot : -1;
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

void CScript::ShowLoadFailure(const char* name) {
  if (messageBox_) {
    messageBox_->Show(name, kLoadFailureCaption, platform::MB_OK | platform::MB_ICONINFORMATION);
  }
}

bool CScript::LoadScript(const char* name) {
  ScriptFrame& f = Current();
  text_.reset();
  ClearTables();
  f.size = 0;
  f.position = 0;

  // A name that does not fit the frame could not be reloaded on return or
  // restore, so it is refused like a missing file.
  size_t length = std::strlen(name);
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  if (length > 0 && length < ScriptFrame::kFileNameSize && files_) data = files_->LoadFile(name, &size);
  if (!data) {
    ShowLoadFailure(name);
    f.fileName[0] = '\0';
    return false;
  }
  if (name != f.fileName) std::memmove(f.fileName, name, length + 1);
  text_ = std::move(data);
  f.size = size;
  Preprocess();
  return true;
}

void CScript::AddLabel(const char* name, int32_t index, uint32_t offset) {
  char stored[kLabelNameSize];
  if (StoreLabelName(name, stored)) Note(ScriptNote::LabelNameTruncated, offset);
  for (Label& label : labels_) {
    if (label.index == -1) {
      label.index = index;
      std::memcpy(label.name, stored, sizeof(stored));
      if (observer_) observer_->OnLabel(offset, label.name, index, true);
      return;
    }
  }
  if (observer_) observer_->OnLabel(offset, stored, index, false);
  Note(ScriptNote::LabelTableFull, offset);
}

void CScript::Preprocess() {
  ScriptFrame& f = Current();
  ClearTables();
  f.position = 0;
  f.commandCount = 0;
  uint8_t* t = text_.get();
  const uint32_t size = f.size;
  uint32_t count = 0;
  bool dead = false;  // inside a comment or label line
  bool overflowNoted = false;
  for (uint32_t p = 0; p < size; ++p) {
    uint8_t b = t[p];
    if (b == '\r') {
      dead = false;
      continue;
    }
    if (dead) {
      t[p] = 0;
      continue;
    }
    switch (ClassOf(b)) {
      case kLead:
        ++p;  // the trail byte stays, whatever it is
        break;
      case kBlank:
        t[p] = 0;
        break;
      case kComment:
        t[p] = 0;
        dead = true;
        break;
      case kLabelMark:
        ReadToken(p, TokenKind::Label, tokens_);
        AddLabel(tokens_.value[0], static_cast<int32_t>(count), p);
        t[p] = 0;
        dead = true;
        break;
      case kCommandMark:
        if (count < kMaxCommands) {
          commands_[count++] = p;
        } else if (!overflowNoted) {
          Note(ScriptNote::TooManyCommands, p);
          overflowNoted = true;
        }
        break;
      default:
        break;
    }
  }
  f.commandCount = static_cast<int32_t>(count);
  f.position = size;
  args_.Reset();
}

// ---------------------------------------------------------------------------
// Tokens and commands
// ---------------------------------------------------------------------------

uint32_t CScript::ReadToken(uint32_t opener, TokenKind kind, TokenValues& out) {
  const uint8_t* t = text_.get();
  const uint32_t size = Current().size;
  int capacity = 1;
  uint8_t closer = 0;
  switch (kind) {
    case TokenKind::Command:
    case TokenKind::Label:
      break;
    case TokenKind::Target:
      closer = '>';
      break;
    case TokenKind::Pair:
      closer = ')';
      capacity = 2;
      break;
    case TokenKind::Box:
      closer = '}';
      capacity = 4;
      break;
    case TokenKind::String:
      closer = t[opener];
      break;
  }
  const bool keepsTwoByte = kind == TokenKind::Label || kind == TokenKind::String;

  int index = 0;
  size_t length = 0;
  bool full = false, truncated = false, closed = false, spansLine = false;
  char* value = out.value[0];
  auto append = [&](const uint8_t* bytes, size_t n) {
    if (full) return;
    if (length + n > kTokenSize - 1) {
      full = truncated = true;
      return;
    }
    std::memcpy(value + length, bytes, n);
    length += n;
  };
  auto appendByte = [&](uint8_t b) { append(&b, 1); };

  uint32_t i = opener + 1;
  if (closer && i < size && t[i] == closer) Note(ScriptNote::EmptyGroupRunsOn, opener);
  while (i < size) {
    uint8_t b = t[i];
    uint32_t step = 1;
    bool ends = false;
    switch (ClassOf(b)) {
      case kLead:
        if (i + 1 < size) {
          step = 2;
          if (keepsTwoByte) append(t + i, 2);
        }
        break;
      case kBlank:
      case kLineEnd:
      case kComment:
      case kLabelMark:
      case kCommandMark:
        if (b == '\r') spansLine = true;
        if (kind == TokenKind::Command || kind == TokenKind::Label) {
          ends = true;
        } else if (kind == TokenKind::String) {
          appendByte(' ');
        }
        break;
      case kComma:
        if (kind == TokenKind::Command || kind == TokenKind::Label) {
          ends = true;
        } else if ((kind == TokenKind::Pair || kind == TokenKind::Box) && length > 0) {
          value[length] = '\0';
          ++index;
          if (index < capacity) {
            value = out.value[index];
            length = 0;
            full = false;
          }
        }
        break;
      case kMark:
        break;
      case kNumeric:
        appendByte(b);
        break;
      case kLower:
        if (kind == TokenKind::String) {
          appendByte(b);
        } else if (kind != TokenKind::Box) {
          appendByte(static_cast<uint8_t>(b - 'a' + 'A'));
        }
        break;
      case kNameChar:
        if (kind != TokenKind::Box) appendByte(b);
        break;
    }
    i += step;
    if (ends) break;
    if (closer && i < size && t[i] == closer) {
      ++i;
      closed = true;
      break;
    }
    if (index >= capacity) break;
  }
  if (index < capacity) {
    value[length] = '\0';
    out.written = index + 1;
  } else {
    out.written = capacity;
  }
  if (truncated) Note(ScriptNote::TokenTruncated, opener);
  if (closer && !closed && index < capacity) Note(ScriptNote::GroupNotClosed, opener);
  if (closer && spansLine) Note(ScriptNote::GroupSpansLine, opener);

  // A value that starts with "$" is replaced whole by the variable it names.
  for (int v = 0; v < out.written; ++v) {
    if (out.value[v][0] != '$') continue;
    int slot = FindVariable(std::string_view(out.value[v] + 1));
    if (slot >= 0) CopyField(out.value[v], kTokenSize, memory_->GetText(slot));
  }
  return i - opener;
}

void CScript::Fatal(const char* caption, const char* format, const char* name) {
  std::snprintf(fatalMessage_, sizeof(fatalMessage_), format, Current().fileName, name);
  if (messageBox_) {
    messageBox_->Show(fatalMessage_, caption, platform::MB_OK | platform::MB_ICONINFORMATION);
  }
  if (fatal_) {
    fatal_();
    return;
  }
  std::fflush(nullptr);
  std::exit(0);
}

// The free text of a command as it is read: line breaks between words are
// kept, one at the end is dropped, and what does not fit is cut off.
class CScript::CTextBuilder {
 public:
  explicit CTextBuilder(char* text) : text_(text) {}
  // A word of the text; a line break seen before it goes in first.
  void AppendWord(const void* bytes, size_t n) {
    WritePendingBreak();
    Append(bytes, n);
  }
  void LineEnd() {
    WritePendingBreak();
    if (length_ > 0) pendingBreak_ = true;
  }
  // Ends the text; true when some of it did not fit.
  bool Finish() {
    text_[length_] = '\0';
    return truncated_;
  }

 private:
  void Append(const void* bytes, size_t n) {
    if (full_) return;
    if (length_ + n > ScriptArgs::kTextSize - 1) {
      full_ = truncated_ = true;
      return;
    }
    std::memcpy(text_ + length_, bytes, n);
    length_ += n;
  }
  void WritePendingBreak() {
    if (pendingBreak_) {
      Append("\n", 1);
      pendingBreak_ = false;
    }
  }

  char* text_;
  size_t length_ = 0;
  bool full_ = false, truncated_ = false, pendingBreak_ = false;
};

bool CScript::ParseCommand(uint32_t offset, bool readArguments) {
  args_.Reset();
  commandName_[0] = '\0';
  expression_[0] = '\0';
  const uint8_t* t = text_.get();
  const uint32_t size = text_ ? Current().size : 0;
  if (offset >= size || t[offset] != '/') return false;

  uint32_t i = offset + ReadToken(offset, TokenKind::Command, tokens_);
  CopyField(commandName_, sizeof(commandName_), tokens_.value[0]);
  int32_t opcode = ::LookupKeyword(KeywordTable::Commands, commandName_);
  if (opcode < 0) {
    args_.opcode = ScriptArgs::kUnknownOpcode;
    Fatal(kUnknownCommandCaption, kUnknownCommandFormat, commandName_);
    return true;
  }
  args_.opcode = opcode;
  if (!readArguments) return true;

  CTextBuilder text(args_.text);
  while (i < size) {
    const uint8_t b = t[i];
    if (b == '$') {
      i = ReadVariable(i, size, text);
      continue;
    }
    switch (ClassOf(b)) {
      case kBlank:
        ++i;
        break;
      case kLead:
        // A lead byte cut off by the end of the text adds nothing, but is a
        // word all the same.
        text.AppendWord(t + i, i + 1 < size ? 2 : 0);
        i += 2;
        break;
      case kNumeric:
      case kLower:
      case kNameChar:
        text.AppendWord(t + i, 1);
        ++i;
        break;
      case kLineEnd:
        text.LineEnd();
        ++i;
        break;
      case kCommandMark:
        i = size;  // the next command begins
        break;
      default:
        i = ReadGroup(i, size);
        break;
    }
  }
  if (text.Finish()) Note(ScriptNote::TextTruncated, offset);
  return true;
}

// "$name": the variable's value goes into the text. The name may run
// straight on into more text, so only as many bytes as decide the lookup
// are looked at: the leading digits (digits alone name a flag) and enough
// for the longest name.
uint32_t CScript::ReadVariable(uint32_t i, uint32_t size, CTextBuilder& text) {
  const uint8_t* t = text_.get();
  const uint32_t start = i + 1;
  uint32_t end = start;
  while (end < size && t[end] >= '0' && t[end] <= '9') ++end;
  int slot = -1;
  if (end < size && t[end] != 0) {
    uint32_t limit = start + std::max<uint32_t>(end - start + 1, CWorkMemory::kNameSize);
    while (end < size && end < limit && t[end] != 0) ++end;
    slot = FindVariable(std::string_view(reinterpret_cast<const char*>(t + start), end - start));
  }
  if (slot < 0) return start;  // the "$" goes, the name stays as text
  const char* value = memory_->GetText(slot);
  text.AppendWord(value, strnlen(value, CWorkMemory::kValueSize));
  return start + static_cast<uint32_t>(strnlen(memory_->GetName(slot), CWorkMemory::kNameSize));
}

// The group that opens at i, into its field of the arguments; where the
// parse goes on. A mark that opens no group is passed over.
uint32_t CScript::ReadGroup(uint32_t i, uint32_t size) {
  assert(i < size);
  switch (text_[i]) {
    case '<':
      return i + ReadTarget(i);
    case '[':
      return ReadExpression(i, size);
    case '@':
      return i + ReadQuoted(i, TokenKind::Label, args_.label, sizeof(args_.label), ScriptNote::LabelWordTruncated);
    case '(':
      return i + ReadPair(i);
    case '{':
      return i + ReadBox(i);
    case '"':
      return i + ReadQuoted(i, TokenKind::String, args_.string1, sizeof(args_.string1), ScriptNote::StringTruncated);
    case '\'':
      return i + ReadQuoted(i, TokenKind::String, args_.string2, sizeof(args_.string2), ScriptNote::StringTruncated);
    default:
      return i + 1;  // a stray mark or comma
  }
}

// <name or number>: the first target group, then the second.
uint32_t CScript::ReadTarget(uint32_t at) {
  const uint32_t n = ReadToken(at, TokenKind::Target, tokens_);
  int32_t target = ::LookupKeyword(KeywordTable::Objects, tokens_.value[0]);
  if (target < 0) target = ToNumber(tokens_.value[0]);
  if (args_.target1 == -1) {
    args_.target1 = target;
  } else {
    args_.target2 = target;
  }
  return n;
}

// [expression]: evaluated at once into the value; where the parse goes on.
uint32_t CScript::ReadExpression(uint32_t i, uint32_t size) {
  const uint8_t* t = text_.get();
  const uint32_t start = i + 1;
  const void* found = std::memchr(t + start, ']', size - start);
  const uint32_t end = found ? static_cast<uint32_t>(static_cast<const uint8_t*>(found) - t) : size;
  size_t n = end - start;
  if (n > kExpressionSize - 1) {
    n = kExpressionSize - 1;
    Note(ScriptNote::ExpressionTruncated, i);
  }
  std::memcpy(expression_, t + start, n);
  expression_[n] = '\0';
  if (observer_) {
    if (!found) Note(ScriptNote::GroupNotClosed, i);
    if (std::memchr(t + start, '\r', end - start)) Note(ScriptNote::GroupSpansLine, i);
    if (const void* blank = std::memchr(t + start, 0, end - start)) {
      for (const uint8_t* p = static_cast<const uint8_t*>(blank); p < t + end; ++p) {
        if (*p != 0 && *p != '\r') {
          Note(ScriptNote::ExpressionCutByBlank, i);
          break;
        }
      }
    }
  }
  args_.value = memory_ ? memory_->Evaluate(expression_) : 0;
  return found ? end + 1 : size;
}

// (x,y) or (ALIGNMENT).
uint32_t CScript::ReadPair(uint32_t at) {
  const uint32_t n = ReadToken(at, TokenKind::Pair, tokens_);
  int32_t align = ::LookupKeyword(KeywordTable::Alignments, tokens_.value[0]);
  if (align >= 0) {
    args_.pair1 = align;
    args_.pair2 = kAlignmentMark;
  } else {
    args_.pair1 = ToNumber(tokens_.value[0]);
    // A pair of one word keeps its second value unset.
    args_.pair2 = tokens_.written > 1 ? ToNumber(tokens_.value[1]) : -1;
  }
  return n;
}

// {x,y,w,h}: a box of fewer words keeps 0 for the rest.
uint32_t CScript::ReadBox(uint32_t at) {
  const uint32_t n = ReadToken(at, TokenKind::Box, tokens_);
  for (int v = 0; v < tokens_.written && v < 4; ++v) args_.box[v] = ToNumber(tokens_.value[v]);
  return n;
}

// @label, "string" or 'string' into its field, noted when cut.
uint32_t CScript::ReadQuoted(uint32_t at, TokenKind kind, char* field, size_t fieldSize, ScriptNote note) {
  const uint32_t n = ReadToken(at, kind, tokens_);
  if (CopyField(field, fieldSize, tokens_.value[0])) Note(note, at);
  return n;
}

// ---------------------------------------------------------------------------
// Moving through the script
// ---------------------------------------------------------------------------

bool CScript::Advance(int32_t step, bool readArguments) {
  ScriptFrame& f = Current();
  int64_t n = static_cast<int64_t>(f.cursor) + step;
  if (n >= 0 && n < CommandCount()) {
    f.cursor = static_cast<int32_t>(n);
    f.position = commands_[n];
    return ParseCommand(f.position, readArguments);
  }
  args_.Reset();
  return false;
}

void CScript::RepeatCurrent() {
  // Index -1 always succeeds: the script restarts before its first command.
  if (!Advance(-1, true)) static_cast<void>(GotoCommand(-1));
}

bool CScript::GotoCommand(int32_t index) {
  ScriptFrame& f = Current();
  f.cursor = index;
  if (index < 0) {
    f.position = CommandCount() > 0 ? commands_[0] : 0;
    return true;
  }
  if (index >= CommandCount()) {
    // A command the file does not have (a changed file behind a saved
    // game): nothing is parsed, and the next step fails.
    args_.Reset();
    return false;
  }
  f.position = commands_[index];
  return ParseCommand(f.position, true);
}

bool CScript::GotoLabel(const char* name) {
  int entry = FindLabel(name);
  if (entry < 0) {
    Fatal(kUnknownLabelCaption, kUnknownLabelFormat, name ? name : "");
    return false;
  }
  return GotoCommand(labels_[entry].index - 1);
}

bool CScript::CallLabel(const char* name) {
  ScriptFrame& f = Current();
  // A ninth pending call has nowhere to keep its return: it is refused
  // rather than made into a jump that RETURN cannot undo.
  if (f.callDepth < 0 || f.callDepth >= ScriptFrame::kCallStackSize) return false;
  int32_t remembered = f.cursor;
  if (!GotoLabel(name)) return false;
  f.callStack[f.callDepth++] = remembered;
  return true;
}

bool CScript::ReturnFromLabel() {
  ScriptFrame& f = Current();
  if (f.callDepth <= 0) return false;
  if (f.callDepth > ScriptFrame::kCallStackSize) f.callDepth = ScriptFrame::kCallStackSize;
  --f.callDepth;
  // A return point past the end of a changed file makes the next step fail.
  static_cast<void>(GotoCommand(f.callStack[f.callDepth]));
  return true;
}

// ---------------------------------------------------------------------------
// Nested files
// ---------------------------------------------------------------------------

bool CScript::PushFrame() {
  if (frameIndex_ >= kFrameCount - 1) return false;
  ++frameIndex_;
  current_ = frameIndex_;
  ScriptFrame& f = Current();
  f.fileName[0] = '\0';
  f.reserved = -1;
  f.cursor = -1;
  f.callDepth = 0;
  return true;
}

bool CScript::LoadMainScript(const char* name) {
  if (!name || !*name) return false;
  frameIndex_ = 0;
  current_ = 0;
  ScriptFrame& f = Current();
  f.cursor = -1;
  f.callDepth = 0;
  if (!LoadScript(name)) return false;
  f.reserved = -1;
  return GotoCommand(-1);
}

bool CScript::CallScript(const char* name) {
  if (!name || !*name) return false;
  if (!PushFrame()) return false;
  if (!LoadScript(name)) {
    // The box has told the player; the caller goes on after its CALL.
    static_cast<void>(ReturnFromScript());
    return false;
  }
  ScriptFrame& f = Current();
  f.cursor = -1;
  f.reserved = -1;
  f.callDepth = 0;
  return GotoCommand(-1);
}

bool CScript::ReturnFromScript() {
  if (frameIndex_ < 1) {
    frameIndex_ = -1;
    return false;
  }
  --frameIndex_;
  current_ = frameIndex_;
  int32_t cursor = Current().cursor;
  if (!LoadScript(Current().fileName)) {
    frameIndex_ = -1;
    return false;
  }
  return GotoCommand(cursor);
}

// ---------------------------------------------------------------------------
// Script state record
// ---------------------------------------------------------------------------

void CScript::SaveState(CByteWriter& out) const {
  out.I32(frameIndex_);
  for (const ScriptFrame& f : frames_) f.Write(out);
}

std::unique_ptr<uint8_t[]> CScript::SaveState(size_t* outSize) const {
  CByteWriter out;
  SaveState(out);
  auto buffer = std::make_unique<uint8_t[]>(out.size());
  std::memcpy(buffer.get(), out.bytes().data(), out.size());
  if (outSize) *outSize = out.size();
  return buffer;
}

size_t CScript::RestoreState(const uint8_t* record, size_t size) {
  if (!record || size < kStateSize) return 0;
  CByteReader in(record, kStateSize);
  int32_t index = in.I32();
  ScriptFrame frames[kFrameCount];
  // The reader stays failed after a short read; it is checked once below.
  for (ScriptFrame& f : frames) static_cast<void>(f.Read(in));
  if (!in.ok() || index < 0 || index >= kFrameCount) return 0;
  for (const ScriptFrame& f : frames) {
    if (f.callDepth < 0 || f.callDepth > ScriptFrame::kCallStackSize) return 0;
  }
  // Every frame in use is loaded again sooner or later; one without a name
  // loads nothing.
  for (int i = 0; i <= index; ++i) {
    if (frames[i].fileName[0] != '\0' && !IsPlainScriptName(frames[i].fileName)) return 0;
  }

  for (int i = 0; i < kFrameCount; ++i) frames_[i] = frames[i];
  frameIndex_ = index;
  current_ = index;
  const int32_t cursor = Current().cursor;
  const int32_t reserved = Current().reserved;
  // A file that cannot be read again has said so; the state is taken as it
  // is and the next step ends the script.
  static_cast<void>(LoadScript(Current().fileName));
  static_cast<void>(GotoCommand(cursor));
  Current().reserved = reserved;
  return kStateSize;
}
