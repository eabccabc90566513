#include "lint.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "engine/keywords.h"
#include "engine/script.h"
#include "engine/work_memory.h"
#include "expression_grouping.h"
#include "picture_check.h"
#include "platform/platform.h"

namespace {

// The checker shows no boxes: what the engine would say, it reports.
class CSilentBox : public platform::IMessageBox {
 public:
  int Show(const char*, const char*, unsigned style) override { return platform::DefaultAnswer(style); }
};

// Serves exactly the bytes under check, whatever the archives hold.
class COneSource : public IFileSource {
 public:
  COneSource(const std::string& name, const std::string& bytes) : name_(name), bytes_(bytes) {}
  std::unique_ptr<uint8_t[]> LoadFile(const char* name, uint32_t* outSize) override {
    if (name_ != name) return nullptr;
    auto buffer = std::make_unique<uint8_t[]>(bytes_.size() + 1);
    std::memcpy(buffer.get(), bytes_.data(), bytes_.size());
    *outSize = static_cast<uint32_t>(bytes_.size());
    return buffer;
  }
  bool FileExists(const char* name) override { return name_ == name; }

 private:
  const std::string& name_;
  const std::string& bytes_;
};

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && Lower(s.substr(s.size() - n)) == suffix;
}

std::string Slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// A cache key for a file name as the file layer matches it.
std::string NameKey(const std::string& name) { return Lower(Slashes(name)); }

std::string Utf8(const std::string& sjis) { return platform::ShiftJisToUtf8(sjis); }

bool ReadLoose(const std::string& name, std::string* bytes) {
  platform::FileHandle file = platform::OpenFile(name.c_str(), platform::FileAccess::Read);
  if (file == platform::kInvalidFile) return false;
  int64_t size = platform::GetFileSize(file);
  bool ok = size >= 0;
  if (ok) {
    bytes->resize(static_cast<size_t>(size));
    ok = size == 0 || platform::ReadFile(file, bytes->data(), bytes->size()) == size;
  }
  platform::CloseFile(file);
  return ok;
}

// Line numbers as an editor counts them: CR LF, a lone CR or a lone LF
// ends a line.
class CLineMap {
 public:
  explicit CLineMap(const std::string& text) {
    starts_.push_back(0);
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r') {
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        starts_.push_back(i + 1);
      } else if (text[i] == '\n') {
        starts_.push_back(i + 1);
      }
    }
  }
  int LineOf(size_t offset) const {
    return static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
  }
  int Count() const { return static_cast<int>(starts_.size()); }
  // Where line n (1-based) begins; one past the last line, the end of the text.
  size_t Start(int line, size_t textSize) const {
    return line - 1 < Count() ? starts_[line - 1] : textSize;
  }

 private:
  std::vector<size_t> starts_;
};

bool IsLiteralNumber(const char* expression) {
  if (!*expression) return false;
  for (const char* p = expression; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

const char* GroupName(char opener) {
  switch (opener) {
    case '<':
      return "target group <...>";
    case '(':
      return "pair (...)";
    case '{':
      return "box {...}";
    case '"':
      return "double-quoted string";
    case '\'':
      return "single-quoted string";
    case '[':
      return "bracket expression [...]";
    default:
      return "group";
  }
}

// Serves one changeable text under one name.
class CProbeSource : public IFileSource {
 public:
  static constexpr const char* kName = "probe.scx";
  std::string bytes;
  std::unique_ptr<uint8_t[]> LoadFile(const char* name, uint32_t* outSize) override {
    if (std::strcmp(name, kName) != 0) return nullptr;
    auto buffer = std::make_unique<uint8_t[]>(bytes.size() + 1);
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
    *outSize = static_cast<uint32_t>(bytes.size());
    return buffer;
  }
  bool FileExists(const char* name) override { return std::strcmp(name, kName) == 0; }
};

// Reads one command on its own with the engine's parser. A command's text
// is made from its bytes up to the next command, so a copy of just those
// bytes, changed, shows what a change would do to it.
class CTextProbe {
 public:
  CTextProbe() : script_(&memory_, &files_, &box_) { script_.SetFatalHandler([] {}); }

  // The text the command at the start of `bytes` gets.
  bool TextOf(std::string bytes, std::string* text) {
    files_.bytes = std::move(bytes);
    memory_.Reset();
    if (!script_.LoadMainScript(CProbeSource::kName) || !script_.Advance(1, true)) return false;
    *text = script_.Args().text;
    return true;
  }

 private:
  CSilentBox box_;
  CWorkMemory memory_;
  CProbeSource files_;
  CScript script_;
};

// Commands whose text is shown or kept.
bool UsesText(const ScriptArgs& a) {
  switch (a.opcode) {
    case op::MES:
    case op::STRING:
    case op::SETQUESTION:
    case op::ADDTEXT:
    case op::EXTEXT:
      return true;
    case op::CREATEBUTTON:
      return a.string1[0] == '\0';  // a picture button shows no caption
    default:
      return false;
  }
}

// Everything the loader and parser notice while one script is read.
class CCollector : public IScriptObserver {
 public:
  struct Label {
    uint32_t offset;
    std::string name;
    bool stored;
  };
  struct Note {
    ScriptNote note;
    uint32_t offset;
  };
  void OnLabel(uint32_t offset, const char* name, int32_t, bool stored) override {
    labels.push_back({offset, name, stored});
  }
  void OnNote(ScriptNote note, uint32_t offset) override { notes.push_back({note, offset}); }

  std::vector<Label> labels;
  std::vector<Note> notes;
};

}  // namespace

CLinter::CLinter(std::string displayPrefix) : prefix_(std::move(displayPrefix)) {}

int CLinter::errorCount() const {
  return static_cast<int>(std::count_if(diagnostics_.begin(), diagnostics_.end(),
                                        [](const Diagnostic& d) { return d.severity == Severity::Error; }));
}

int CLinter::warningCount() const { return static_cast<int>(diagnostics_.size()) - errorCount(); }

void CLinter::Scan(const std::string& dir, std::vector<std::string>* scripts, std::vector<std::string>* archives,
                   int depth) {
  std::vector<platform::DirectoryItem> items;
  if (!platform::ListDirectory(dir.empty() ? "." : dir.c_str(), &items)) return;
  for (const platform::DirectoryItem& item : items) {
    std::string name = dir.empty() ? item.name : dir + "\\" + item.name;
    if (item.isDirectory) {
      if (depth < 8) Scan(name, scripts, archives, depth + 1);
    } else if (EndsWith(item.name, ".scx")) {
      scripts->push_back(name);
    } else if (EndsWith(item.name, ".arc")) {
      archives->push_back(name);
    }
  }
}

std::string CLinter::Expand(const std::string& name, bool* known) {
  // Every %alias% must be one that some script sets; otherwise the name is
  // only known at run time.
  *known = true;
  for (size_t open = name.find('%'); open != std::string::npos;) {
    size_t close = name.find('%', open + 1);
    if (close == std::string::npos) break;  // the file layer refuses it; let it be found missing
    if (!aliases_.GetValue(name.substr(open + 1, close - open - 1).c_str())) {
      *known = false;
      return name;
    }
    open = name.find('%', close + 1);
  }
  const char* expanded = archives_.ExpandPath(name.c_str());
  return expanded ? std::string(expanded) : name;
}

const bool* CLinter::Exists(const std::string& name) {
  if (name.empty() || name[0] == '$') return nullptr;
  bool known = false;
  std::string expanded = Expand(name, &known);
  if (!known) return nullptr;
  std::string key = NameKey(expanded);
  auto it = existsCache_.find(key);
  if (it == existsCache_.end()) it = existsCache_.emplace(key, archives_.FileExists(expanded.c_str())).first;
  existsAnswer_ = it->second;
  return &existsAnswer_;
}

const std::vector<std::string>* CLinter::LabelsOf(const std::string& name) {
  bool known = false;
  std::string expanded = Expand(name, &known);
  if (!known) return nullptr;
  std::string key = NameKey(expanded);
  auto it = labelCache_.find(key);
  if (it == labelCache_.end()) {
    CSilentBox box;
    CWorkMemory memory;
    CScript script(&memory, &archives_, &box);
    script.SetFatalHandler([] {});
    std::vector<std::string> names;
    bool loaded = script.LoadMainScript(expanded.c_str());
    for (int e = 0; loaded && e < CScript::kLabelCount; ++e) {
      const CScript::Label* label = script.GetLabel(e);
      if (label->index >= 0) names.push_back(label->name);
    }
    it = labelCache_.emplace(key, loaded ? std::move(names) : std::vector<std::string>{}).first;
  }
  return &it->second;
}

void CLinter::CollectAliases(const LintSource& source) {
  COneSource files(source.engineName, source.bytes);
  CSilentBox box;
  CWorkMemory memory;
  CScript script(&memory, &files, &box);
  script.SetFatalHandler([] {});
  if (!script.LoadMainScript(source.engineName.c_str())) return;
  while (script.Advance(1, true)) {
    const ScriptArgs& a = script.Args();
    if (a.opcode == op::ALIASSET && (a.target1 == -1 || a.target1 == 0) && a.string2[0]) {
      aliases_.Add(a.string2, a.string1, static_cast<uint32_t>(a.value));
    }
    memory.Reset();
  }
}

void CLinter::Check(const LintSource& source) {
  const CLineMap lines(source.bytes);
  std::vector<Diagnostic> found;
  auto report = [&](size_t offset, Severity severity, const std::string& message) {
    found.push_back({source.display, lines.LineOf(offset), severity, message});
  };
  auto warn = [&](size_t offset, const std::string& message) { report(offset, Severity::Warning, message); };
  auto fail = [&](size_t offset, const std::string& message) { report(offset, Severity::Error, message); };
  const std::string& text = source.bytes;

  // Bytes: the engine takes every byte 0x80-0xFF as the lead of a two-byte
  // character, whatever follows it.
  {
    int lastLine = 0;
    bool sawCr = false, sawLf = false;
    for (size_t i = 0; i < text.size(); ++i) {
      uint8_t b = static_cast<uint8_t>(text[i]);
      if (b == '\r') sawCr = true;
      if (b == '\n') sawLf = true;
      if (b < 0x80) continue;
      const char* problem = nullptr;
      if (b >= 0xA1 && b <= 0xDF) {
        problem = "half-width katakana is read as the first byte of a two-byte character";
      } else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
        uint8_t trail = i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : 0;
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC) problem = "byte sequence is not valid Shift-JIS";
        if (!problem) {
          ++i;
          continue;
        }
      } else {
        problem = "byte sequence is not valid Shift-JIS";
      }
      int line = lines.LineOf(i);
      if (line != lastLine) {
        char hex[8];
        std::snprintf(hex, sizeof(hex), "0x%02X", b);
        warn(i, std::string(problem) + " (" + hex + "); scripts are Shift-JIS");
        lastLine = line;
      }
      ++i;  // the engine swallows the next byte with it
    }
    if (sawLf && !sawCr) {
      warn(0, "lines end in LF only; the engine ends lines at CR, so it reads this file as one line "
              "(a ';' comment hides everything after it)");
    }
  }

  COneSource files(source.engineName, source.bytes);
  CSilentBox box;
  CWorkMemory memory;
  CScript script(&memory, &files, &box);
  script.SetFatalHandler([] {});
  CCollector collector;
  script.SetObserver(&collector);
  if (!script.LoadMainScript(source.engineName.c_str())) {
    fail(0, "cannot be loaded");
    diagnostics_.insert(diagnostics_.end(), found.begin(), found.end());
    return;
  }

  // Labels.
  {
    std::map<std::string, uint32_t> first;
    for (const CCollector::Label& label : collector.labels) {
      if (!label.stored) {
        fail(label.offset, "more than 64 labels in one file: label '" + Utf8(label.name) +
                               "' is not stored, and jumps to it fail");
        continue;
      }
      auto [it, inserted] = first.emplace(label.name, label.offset);
      if (!inserted) {
        warn(label.offset, "duplicate label '" + Utf8(label.name) + "' (first at line " +
                               std::to_string(lines.LineOf(it->second)) + "); jumps reach the first");
      }
    }
  }

  auto checkImage = [&](size_t offset, const char* name, const char* what) {
    const bool* exists = Exists(name);
    if (exists && !*exists) warn(offset, std::string(what) + " '" + Utf8(name) + "' not found");
    if (!exists || !*exists || std::strcmp(what, "image") != 0) return;
    // Told once, where the picture is first shown.
    bool known = false;
    const std::string expanded = Expand(name, &known);
    if (!picturesChecked_.insert(NameKey(expanded)).second) return;
    uint32_t size = 0;
    std::unique_ptr<uint8_t[]> bytes = archives_.LoadFile(expanded.c_str(), &size);
    if (!bytes) return;
    for (const std::string& difference : PictureDifferences(bytes.get(), size))
      warn(offset, std::string(what) + " '" + Utf8(name) + "': " + difference);
  };
  auto checkSound = [&](size_t offset, int32_t channel, const char* expression) {
    if (!IsLiteralNumber(expression) || channel < 0 || channel > 3) return;
    int32_t n = CWorkMemory::ToNumber(expression);
    char first[64], second[64] = "";
    static const char* const kChannels[] = {"VOICE", "BGM", "SE", "ENV"};
    if (channel == 0) {
      std::snprintf(first, sizeof(first), "voice\\%05d.ogg", n);
    } else if (channel == 1) {
      std::snprintf(first, sizeof(first), "bgm\\m%02d.wav", n);
      std::snprintf(second, sizeof(second), "bgm\\m%02d.ogg", n);
    } else {
      std::snprintf(first, sizeof(first), "se\\se_%03d.wav", n);
    }
    if (archives_.FileExists(first) || (second[0] && archives_.FileExists(second))) return;
    std::string names = Slashes(first);
    if (second[0]) names += " or " + Slashes(second);
    warn(offset, std::string("sound ") + std::to_string(n) + " of " + kChannels[channel] + " not found (" +
                     names + ")");
  };

  // Lines after a command's text that add a line break to it. The probe is
  // made on first use: it holds a whole command table.
  std::optional<CTextProbe> probe;
  const uint8_t* cooked = script.Text();  // comments, labels and blanks are NUL in it
  auto onlyLineEnds = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      if (cooked[i] != 0 && cooked[i] != '\r') return false;
    }
    return true;
  };
  auto checkTextBreaks = [&](size_t at) {
    const int64_t nextCommand = script.CommandOffset(script.CurrentFrame().cursor + 1);
    const size_t end = nextCommand >= 0 ? static_cast<size_t>(nextCommand) : script.TextSize();
    struct Candidate {
      size_t begin, end;
      char kind;  // ';' comment, '#' label, ' ' blank
    };
    std::vector<Candidate> candidates;
    for (int line = lines.LineOf(at) + 1; line <= lines.Count(); ++line) {
      const size_t begin = lines.Start(line, text.size());
      const size_t lineEnd = lines.Start(line + 1, text.size());
      if (lineEnd > end) break;
      if (!onlyLineEnds(begin, lineEnd)) continue;  // text or groups
      auto mark = std::find_if(text.begin() + begin, text.begin() + lineEnd,
                               [](char c) { return c == ';' || c == '#'; });
      const char kind = mark != text.begin() + lineEnd ? *mark : ' ';
      // A blank line between lines of text is the way to write an empty one.
      if (kind == ' ' && !onlyLineEnds(lineEnd, end)) continue;
      candidates.push_back({begin, lineEnd, kind});
    }
    if (candidates.empty()) return;

    const std::string own = text.substr(at, end - at);
    if (!probe) probe.emplace();
    std::string alone;
    // A group that runs on past the next command: the text is not its own.
    if (!probe->TextOf(own, &alone) || alone != script.Args().text) return;
    const std::string where = " adds a line break to the text of " + Utf8(script.CommandName()) + " on line " +
                              std::to_string(lines.LineOf(at));
    for (const Candidate& c : candidates) {
      std::string without = own;
      without.erase(c.begin - at, c.end - c.begin);
      std::string changed;
      if (!probe->TextOf(without, &changed) || changed == alone) continue;
      if (c.kind == ';') {
        warn(c.begin, "comment line" + where + "; put the comment before the command");
      } else if (c.kind == '#') {
        warn(c.begin, "label line" + where + "; put a command that takes no text before the label");
      } else {
        warn(c.begin, "blank line" + where + "; remove it");
      }
    }
  };

  // Commands.
  while (script.Advance(1, true)) {
    memory.Reset();  // file names are checked as written, never through variables
    const ScriptArgs& a = script.Args();
    const size_t at = script.CurrentFrame().position;
    switch (a.opcode) {
      case op::UNKNOWN:
        fail(at, "unknown command '" + Utf8(script.CommandName()) + "'");
        break;
      case op::CALL:
      case op::JUMP: {
        const bool literalLabel = a.label[0] && a.label[0] != '$';
        if (a.string1[0]) {
          const bool* exists = Exists(a.string1);
          if (exists && !*exists) {
            fail(at, "script file '" + Utf8(a.string1) + "' not found");
          } else if (exists && literalLabel) {
            const std::vector<std::string>* labels = LabelsOf(a.string1);
            char stored[CScript::kLabelNameSize];
            CScript::StoreLabelName(a.label, stored);
            if (labels && std::find(labels->begin(), labels->end(), stored) == labels->end()) {
              fail(at, "label '" + Utf8(a.label) + "' not found in '" + Utf8(a.string1) + "'");
            }
          }
        } else if (literalLabel && script.FindLabel(a.label) < 0) {
          fail(at, "label '" + Utf8(a.label) + "' not found");
        }
        break;
      }
      case op::READ:
      case op::ZOOMREAD:
      case op::CREATEMESWIN:
      case op::CREATEBUTTON:
      case op::SETBUTTON:
      case op::COPY:
      case op::FILL:
      case op::BLACK:
      case op::WHITE:
      case op::FADEOUT:
      case op::FADEIN:
      case op::FADEWAIT:
      case op::BLACKFADEIN:
      case op::BLACKFADEOUT:
      case op::WHITEFADEIN:
      case op::WHITEFADEOUT:
      case op::EXFADEOUT:
      case op::BLUR:
      case op::CHANGE:
      case op::DISOLVE:
      case op::CROSS:
        if (a.string1[0]) checkImage(at, a.string1, "image");
        if (a.opcode == op::EXFADEOUT && IsLiteralNumber(script.ExpressionText())) {
          char mask[32];
          std::snprintf(mask, sizeof(mask), "obj\\mask_%c00.bmp", 'A' + (a.value % 26));
          checkImage(at, mask, "mask");
        }
        break;
      case op::EXFADE:
        if (IsLiteralNumber(script.ExpressionText())) {
          char mask[32];
          std::snprintf(mask, sizeof(mask), "obj\\mask_%c00.bmp", 'A' + (a.value % 26));
          checkImage(at, mask, "mask");
        }
        break;
      case op::CHRIN:
        if (a.string1[0]) checkImage(at, a.string1, "image");
        if (a.target2 != -1 && a.string2[0]) checkImage(at, a.string2, "image");
        break;
      case op::MES:
        if (a.string1[0]) checkImage(at, a.string1, "voice file");
        break;
      case op::FILEPLAY:
        if (a.string1[0]) checkImage(at, a.string1, "sound file");
        break;
      case op::MOVIE:
        if (a.string1[0]) checkImage(at, a.string1, "movie");
        break;
      case op::BIND:
        if (a.string1[0]) checkImage(at, a.string1, "system script");
        break;
      case op::SOUNDPLAY:
      case op::SOUNDFADEIN:
        checkSound(at, a.target1, script.ExpressionText());
        break;
      case op::BGMPLAY:
        checkSound(at, 1, script.ExpressionText());
        break;
      case op::SEPLAY:
      case op::SELOOP:
        checkSound(at, 2, script.ExpressionText());
        break;
      default:
        break;
    }
    if (a.opcode == op::UNKNOWN) continue;
    GroupingAdvice advice;
    if (FindMisleadingGrouping(script.ExpressionText(), &advice)) {
      const std::string reading = advice.reading.empty()
                                      ? "each takes the whole rest of its group as its right side"
                                      : "this reads as " + Utf8(advice.reading);
      warn(at, std::string(advice.comparison ? "comparison and && / || without parentheses: "
                                             : "&& and || without parentheses: ") +
                   reading + "; write " + Utf8(advice.suggestion));
    }
    if (ProductEndsAGroup(script.ExpressionText()))
      warn(at, "a product right before \")\" gives 0: the \")\" counts as 0 in it, so (2*3) is 0; "
               "write (2*3+0)");
    if (UsesText(a) && a.text[0]) checkTextBreaks(at);
  }

  // What the loader and parser let pass.
  for (const CCollector::Note& n : collector.notes) {
    const char opener = n.offset < text.size() ? text[n.offset] : '\0';
    switch (n.note) {
      case ScriptNote::LabelNameTruncated:
        warn(n.offset, "label name longer than 15 bytes is cut to its first 15");
        break;
      case ScriptNote::LabelTableFull:
        break;  // reported with the labels
      case ScriptNote::TooManyCommands:
        fail(n.offset, "more than 204800 commands in one file: the rest are never reached");
        break;
      case ScriptNote::TokenTruncated:
        warn(n.offset, std::string(GroupName(opener)) + " longer than 255 bytes will be truncated");
        break;
      case ScriptNote::LabelWordTruncated:
        warn(n.offset, "label word longer than 31 bytes will be truncated");
        break;
      case ScriptNote::StringTruncated:
        warn(n.offset, std::string(GroupName(opener)) + " longer than 127 bytes will be truncated");
        break;
      case ScriptNote::TextTruncated:
        warn(n.offset, "text longer than 1023 bytes will be truncated");
        break;
      case ScriptNote::ExpressionTruncated:
        warn(n.offset, "bracket expression longer than 1019 bytes will be truncated");
        break;
      case ScriptNote::ExpressionCutByBlank:
        warn(n.offset, "blank inside a bracket expression: it is evaluated only up to the blank");
        break;
      case ScriptNote::GroupNotClosed:
        warn(n.offset, std::string(GroupName(opener)) + " is still open at the end of the text");
        break;
      case ScriptNote::GroupSpansLine:
        warn(n.offset, std::string(GroupName(opener)) + " swallows a line break (is its closer missing?)");
        break;
      case ScriptNote::EmptyGroupRunsOn:
        warn(n.offset, std::string("empty ") + GroupName(opener) +
                           " does not end at once: the byte after the opener is content");
        break;
    }
  }

  std::stable_sort(found.begin(), found.end(),
                   [](const Diagnostic& x, const Diagnostic& y) { return x.line < y.line; });
  // One line may be noted twice for one cause (a long string is also a long value).
  found.erase(std::unique(found.begin(), found.end(),
                          [](const Diagnostic& x, const Diagnostic& y) {
                            return x.line == y.line && x.message == y.message;
                          }),
              found.end());
  diagnostics_.insert(diagnostics_.end(), found.begin(), found.end());
}

bool CLinter::Run(std::string* error) {
  std::vector<std::string> loose, archives;
  std::vector<platform::DirectoryItem> probe;
  if (!platform::ListDirectory(".", &probe)) {
    *error = "cannot list the game directory";
    return false;
  }
  Scan("", &loose, &archives, 0);

  archives_.InitArchives();
  std::vector<LintSource> sources;
  for (const std::string& path : archives) {
    if (static_cast<int>(archiveNames_.size()) >= kArchiveSlots) {
      diagnostics_.push_back({prefix_ + Utf8(Slashes(path)), 1, Severity::Warning,
                              "more than 16 archives: the engine cannot open this one beside the others"});
      continue;
    }
    if (!archives_.AddArchive(path.c_str())) {
      diagnostics_.push_back({prefix_ + Utf8(Slashes(path)), 1, Severity::Warning, "not a readable archive"});
      continue;
    }
    CArchive* archive = archives_.GetArchive(static_cast<int>(archiveNames_.size()));
    archiveNames_.push_back(path);
    for (int i = 0; archive && i < archive->count; ++i) {
      const ArchiveEntry* entry = archive->GetEntry(i);
      if (!entry || !EndsWith(entry->name, ".scx")) continue;
      LintSource source;
      source.engineName = entry->name;
      source.display = prefix_ + Utf8(Slashes(path)) + "(" + Utf8(Slashes(entry->name)) + ")";
      std::unique_ptr<uint8_t[]> bytes = archive->ReadEntry(entry->name);
      if (!bytes) {
        diagnostics_.push_back({source.display, 1, Severity::Error, "archive member cannot be read"});
        continue;
      }
      source.bytes.assign(reinterpret_cast<const char*>(bytes.get()), entry->unpackedSize);
      sources.push_back(std::move(source));
    }
  }
  for (const std::string& name : loose) {
    LintSource source;
    source.engineName = name;
    source.display = prefix_ + Utf8(Slashes(name));
    if (!ReadLoose(name, &source.bytes)) {
      diagnostics_.push_back({source.display, 1, Severity::Error, "cannot be read"});
      continue;
    }
    sources.push_back(std::move(source));
  }
  // A folder without one script is no game: saying nothing there would pass
  // a wrong path as a clean game.
  if (sources.empty() && archives.empty() && loose.empty()) {
    diagnostics_.push_back({prefix_.empty() ? std::string(".") : prefix_, 1, Severity::Error,
                            "no scripts here: neither scx.arc nor scx\\*.scx (is this the game directory?)"});
    return true;
  }
  std::sort(sources.begin(), sources.end(),
            [](const LintSource& x, const LintSource& y) { return x.display < y.display; });

  for (const LintSource& source : sources) CollectAliases(source);
  for (const LintSource& source : sources) Check(source);
  return true;
}
