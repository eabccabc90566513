/*
 * Checks the scripts of a game directory with the engine's own reader and collects what that
 * reader would misread, cut off or not find. CLinter::Run scans the directory, opens the archives
 * and turns loose and archived scripts alike into LintSource records. CollectAliases has to go
 * over all of them before Check starts on the first, because Expand judges a name with %...% by
 * the aliases gathered there. For one script CSourceCheck loads the bytes, steps through the
 * commands and passes each to a checker picked by opcode. Questions about other files go back to
 * the linter, whose caches and alias table serve all scripts of the run.
 */
#include "lint.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

#include "engine/keywords.h"
#include "engine/script.h"
#include "engine/sound_commands.h"
#include "engine/work_memory.h"
#include "graphics/mask_transition.h"
#include "media/sjis_lead.h"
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
  // Both arguments are kept by reference, so the name and the bytes must outlive this object and
  // any script reading through it.
  COneSource(const std::string& name, const std::string& bytes) : name_(name), bytes_(bytes) {}
  std::unique_ptr<uint8_t[]> LoadFile(const char* name, uint32_t* outSize) override {
    // The comparison is exact, with no folding of case or slashes: the script has to be asked for
    // by the very string given to the constructor.
    if (name_ != name) return nullptr;
    // The extra byte is zero, since make_unique clears the array, and it is not counted in the
    // size handed out.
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

// Only the text is lowered, so the suffix must be given in lower case: "A.SCX" ends with ".scx",
// but nothing ends with ".SCX".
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

// Reads a whole file into `bytes`. The handle is closed on success and failure alike. After a
// false result `bytes` may already be resized and must not be used.
bool ReadLoose(const std::string& name, std::string* bytes) {
  platform::FileHandle file = platform::OpenFile(name.c_str(), platform::FileAccess::Read);
  if (file == platform::kInvalidFile) return false;
  int64_t size = platform::GetFileSize(file);
  bool ok = size >= 0;
  if (ok) {
    bytes->resize(static_cast<size_t>(size));
    // An empty file counts as read without a call to ReadFile; for others a short read is a
    // failure.
    ok = size == 0 || platform::ReadFile(file, bytes->data(), bytes->size()) == size;
  }
  platform::CloseFile(file);
  return ok;
}

// Line numbers as an editor counts them: CR LF, a lone CR or a lone LF
// ends a line.
class CLineMap {
 public:
  // Records the offset at which each line begins. In "a\r\nb" the CR at 1 takes the LF at 2 with
  // it, so the second line starts at 3 and the pair counts as one line end. A text that ends in a
  // line end gets one more, empty, line.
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

// Accepts digits only, so an empty expression, a sign, a variable or a sum is refused. Checks by
// number rest on this: variables are reset during the check, and a value computed from them would
// say nothing about the game.
bool IsLiteralNumber(const char* expression) {
  if (!*expression) return false;
  for (const char* p = expression; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

// Names a group by its opening character. Any other character, including the NUL that ReportNotes
// passes for an offset past the text, gives plain "group".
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
  // One probe is used again for many texts: TextOf swaps the bytes behind the fixed name and loads
  // them as a fresh main script.
  CTextProbe() : script_(&memory_, &files_, &box_) { script_.SetFatalHandler([] {}); }

  // The text the command at the start of `bytes` gets.
  bool TextOf(std::string bytes, std::string* text) {
    files_.bytes = std::move(bytes);
    // Clears the variables, so that nothing an earlier text left there can affect this one.
    // Otherwise two results could differ for a reason other than the changed bytes.
    memory_.Reset();
    // Only the first command is read. False means the bytes did not load or held no command, and
    // `text` is then left as it was.
    if (!script_.LoadMainScript(CProbeSource::kName) || !script_.Advance(1, true)) return false;
    *text = script_.Args().text;
    return true;
  }

 private:
  CSilentBox box_;
  CWorkMemory memory_;
  CProbeSource files_;
  // Declared last because it is built with pointers to the three members above: they are
  // constructed before it and destroyed after it.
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
  // Keeps labels in the order they are reported, also those with `stored` false, which the label
  // table had no room for. CheckLabels needs both kinds.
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

// Whatever is not an error counts as a warning, so a further severity level would be counted here
// too.
int CLinter::warningCount() const { return static_cast<int>(diagnostics_.size()) - errorCount(); }

// Gathers paths relative to the game directory, joined with a backslash, such as "scx\\a.scx". The
// top call passes an empty `dir`, which is listed as "." but left out of the names. A folder that
// cannot be listed is passed over without a word.
void CLinter::Scan(const std::string& dir, std::vector<std::string>* scripts, std::vector<std::string>* archives,
                   int depth) {
  std::vector<platform::DirectoryItem> items;
  if (!platform::ListDirectory(dir.empty() ? "." : dir.c_str(), &items)) return;
  for (const platform::DirectoryItem& item : items) {
    std::string name = dir.empty() ? item.name : dir + "\\" + item.name;
    if (item.isDirectory) {
      // Limits the descent: the game directory is depth 0, and folders at depth 8 are still listed
      // but not those inside them. This also ends a loop of linked folders.
      if (depth < 8) Scan(name, scripts, archives, depth + 1);
    } else if (EndsWith(item.name, ".scx")) {
      scripts->push_back(name);
    } else if (EndsWith(item.name, ".arc")) {
      archives->push_back(name);
    }
  }
}

// Gives the path with its aliases replaced, or sets `known` to false and returns the name
// unchanged when one of them is not in the table. Callers must look at `known` first, since an
// unexpanded name proves nothing about the file.
std::string CLinter::Expand(const std::string& name, bool* known) {
  // Every %alias% must be one that some script sets; otherwise the name is
  // only known at run time.
  *known = true;
  // Takes the percent signs in pairs. In "%a%x%b%" the first pair is 0 and 2, the search goes on
  // at 3, and the next pair is 4 and 6, so "x" is not taken for an alias.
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
  // When the file layer gives no expansion, the name is used as written and the lookup that
  // follows decides.
  return expanded ? std::string(expanded) : name;
}

// Has three outcomes: nullptr when the name is empty, starts with a variable or uses an unknown
// alias, otherwise a pointer to true or false. Callers must test the pointer before the value and
// must not report a nullptr as missing. The pointer leads to existsAnswer_, which the next call
// overwrites, so the value has to be read before asking about another name.
const bool* CLinter::Exists(const std::string& name) {
  if (name.empty() || name[0] == '$') return nullptr;
  bool known = false;
  std::string expanded = Expand(name, &known);
  if (!known) return nullptr;
  std::string key = NameKey(expanded);
  auto it = existsCache_.find(key);
  // The key is folded for case and slashes, so "BG\\A.bmp" and "bg/a.bmp" share one entry, while
  // the lookup itself uses the expanded name as it stands.
  if (it == existsCache_.end()) it = existsCache_.emplace(key, archives_.FileExists(expanded.c_str())).first;
  existsAnswer_ = it->second;
  return &existsAnswer_;
}

// Lists the stored label names of another script, loading it once per run. nullptr means that the
// name cannot be resolved here. A script that fails to load is remembered as an empty list, so it
// is not loaded again for each jump to it.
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
      // Slots with a negative index hold no label and are passed over.
      if (label->index >= 0) names.push_back(label->name);
    }
    it = labelCache_.emplace(key, loaded ? std::move(names) : std::vector<std::string>{}).first;
  }
  return &it->second;
}

// Steps through one script only to pick up the aliases it sets, whether or not the game would
// reach those commands. A name is thus known if some script sets it anywhere.
void CLinter::CollectAliases(const LintSource& source) {
  COneSource files(source.engineName, source.bytes);
  CSilentBox box;
  CWorkMemory memory;
  CScript script(&memory, &files, &box);
  script.SetFatalHandler([] {});
  // Nothing is reported here: Check loads the same bytes again later and gives the error then.
  if (!script.LoadMainScript(source.engineName.c_str())) return;
  while (script.Advance(1, true)) {
    const ScriptArgs& a = script.Args();
    if (a.opcode == op::ALIASSET && (a.target1 == -1 || a.target1 == 0) && a.string2[0]) {
      // A full table keeps its names, as the engine's does.
      static_cast<void>(aliases_.Add(a.string2, a.string1, static_cast<uint32_t>(a.value)));
    }
    memory.Reset();
  }
}

// One script under check: the engine's reader over its bytes, and what is
// found in it, in the order it is found.
class CLinter::CSourceCheck {
 public:
  // The linter and the source are held by reference and must outlive this object. The observer is
  // set before Run loads the script, because CheckLabels reads what the loader reported right
  // after the load.
  CSourceCheck(CLinter& linter, const LintSource& source)
      : linter_(linter),
        source_(source),
        text_(source.bytes),
        lines_(source.bytes),
        files_(source.engineName, source.bytes),
        script_(&memory_, &files_, &box_) {
    script_.SetFatalHandler([] {});
    script_.SetObserver(&collector_);
  }

  // Every finding, sorted by line, each told once per line.
  std::vector<Diagnostic> Run() {
    CheckBytes();
    if (!script_.LoadMainScript(source_.engineName.c_str())) {
      Fail(0, "cannot be loaded");
      return Finish();
    }
    CheckLabels();
    while (script_.Advance(1, true)) {
      memory_.Reset();  // file names are checked as written, never through variables
      CheckCommand(script_.Args(), script_.CurrentFrame().position);
    }
    // The parser adds notes while Advance runs, so they are complete only after the loop. Their
    // late place does not matter, as Finish sorts by line.
    ReportNotes();
    return Finish();
  }

 private:
  using Checker = void (CSourceCheck::*)(const ScriptArgs& a, size_t at);

  void Report(size_t offset, Severity severity, const std::string& message) {
    found_.push_back({source_.display, lines_.LineOf(offset), severity, message});
  }
  void Warn(size_t offset, const std::string& message) { Report(offset, Severity::Warning, message); }
  void Fail(size_t offset, const std::string& message) { Report(offset, Severity::Error, message); }

  // Gives the findings away by moving them out, so it ends the check and Run can be used once per
  // object. The stable sort keeps findings of one line in the order they were made, which leaves
  // equal ones made in a row side by side, as std::unique needs.
  std::vector<Diagnostic> Finish() {
    std::stable_sort(found_.begin(), found_.end(),
                     [](const Diagnostic& x, const Diagnostic& y) { return x.line < y.line; });
    // One line may be noted twice for one cause (a long string is also a long value).
    found_.erase(std::unique(found_.begin(), found_.end(),
                             [](const Diagnostic& x, const Diagnostic& y) {
                               return x.line == y.line && x.message == y.message;
                             }),
                 found_.end());
    return std::move(found_);
  }

  // The script reader takes every byte by its own lead-byte rule, whatever
  // follows it; real Shift-JIS says which of those reads are wrong.
  void CheckBytes() {
    // Lines count from 1, so 0 matches no line and the first bad byte is reported. After that one
    // encoding warning per line is enough, as one wrong byte often upsets the pairing of those
    // behind it.
    int lastLine = 0;
    bool sawCr = false, sawLf = false;
    for (size_t i = 0; i < text_.size(); ++i) {
      const uint8_t b = static_cast<uint8_t>(text_[i]);
      if (b == '\r') sawCr = true;
      if (b == '\n') sawLf = true;
      if (!IsScriptLeadByte(b)) continue;
      const char* problem = nullptr;
      // This range comes first because the engine treats these bytes as lead bytes while in
      // Shift-JIS each is a whole character. For 0xB1 0x41 the engine reads one character, a
      // Shift-JIS viewer shows two.
      if (b >= 0xA1 && b <= 0xDF) {
        problem = "half-width katakana is read as the first byte of a two-byte character";
      } else if (IsShiftJisLeadByte(b)) {
        // A lead byte at the very end of the text gets a trail of 0, which fails the range test
        // below and is reported like any other bad pair.
        const uint8_t trail = i + 1 < text_.size() ? static_cast<uint8_t>(text_[i + 1]) : 0;
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC) problem = "byte sequence is not valid Shift-JIS";
      } else {
        problem = "byte sequence is not valid Shift-JIS";
      }
      const int line = lines_.LineOf(i);
      if (problem && line != lastLine) {
        char hex[8];
        std::snprintf(hex, sizeof(hex), "0x%02X", b);
        Warn(i, std::string(problem) + " (" + hex + "); scripts are Shift-JIS");
        lastLine = line;
      }
      // Keeps this loop in step with the engine's reading. Without it a trail byte could be taken
      // for a lead byte, and a CR or LF swallowed as a trail would be counted as a line end.
      ++i;  // the engine swallows the next byte with it
    }
    if (sawLf && !sawCr) {
      Warn(0, "lines end in LF only; the engine ends lines at CR, so it reads this file as one line "
              "(a ';' comment hides everything after it)");
    }
  }

  void CheckLabels() {
    std::map<std::string, uint32_t> first;
    for (const CCollector::Label& label : collector_.labels) {
      if (!label.stored) {
        Fail(label.offset, "more than " + std::to_string(CScript::kLabelCount) + " labels in one file: label '" +
                               Utf8(label.name) + "' is not stored, and jumps to it fail");
        // A label without a slot must not enter the map, or a later one of the same name would be
        // reported as a duplicate of a label that jumps cannot reach.
        continue;
      }
      // emplace leaves an existing entry alone, so the map holds the first offset of each name,
      // and a third copy is also reported against the first.
      auto [it, inserted] = first.emplace(label.name, label.offset);
      if (!inserted) {
        Warn(label.offset, "duplicate label '" + Utf8(label.name) + "' (first at line " +
                               std::to_string(lines_.LineOf(it->second)) + "); jumps reach the first");
      }
    }
  }

  // ---- the checks of one command, by opcode ----

  void CheckCommand(const ScriptArgs& a, size_t at) {
    if (a.opcode == op::UNKNOWN) {
      Fail(at, "unknown command '" + Utf8(script_.CommandName()) + "'");
      return;
    }
    // The range test guards the table index; opcodes outside it still get the general checks
    // below.
    if (a.opcode >= 0 && a.opcode < op::kOpcodeCount) {
      if (Checker check = Checkers()[a.opcode]) (this->*check)(a, at);
    }
    CheckExpression(at);
    if (UsesText(a) && a.text[0]) CheckTextBreaks(at);
  }

  // Built once, on first use. Entries not set stay null, which CheckCommand takes as no special
  // check, so a new opcode needs an entry here only if it names a file, a sound or a label.
  static const std::array<Checker, op::kOpcodeCount>& Checkers() {
    static const std::array<Checker, op::kOpcodeCount> table = [] {
      std::array<Checker, op::kOpcodeCount> t{};
      for (int32_t opcode : {op::READ, op::ZOOMREAD, op::CREATEMESWIN, op::CREATEBUTTON, op::SETBUTTON, op::COPY,
                             op::FILL, op::BLACK, op::WHITE, op::FADEOUT, op::FADEIN, op::FADEWAIT,
                             op::BLACKFADEIN, op::BLACKFADEOUT, op::WHITEFADEIN, op::WHITEFADEOUT, op::BLUR,
                             op::CHANGE, op::DISOLVE, op::CROSS}) {
        t[opcode] = &CSourceCheck::CheckPicture;
      }
      t[op::CALL] = t[op::JUMP] = &CSourceCheck::CheckJump;
      t[op::EXFADEOUT] = &CSourceCheck::CheckPictureAndMask;
      t[op::EXFADE] = &CSourceCheck::CheckMask;
      t[op::CHRIN] = &CSourceCheck::CheckTwoPictures;
      t[op::MES] = &CSourceCheck::CheckVoiceFile;
      t[op::FILEPLAY] = &CSourceCheck::CheckSoundFile;
      t[op::MOVIE] = &CSourceCheck::CheckMovie;
      t[op::BIND] = &CSourceCheck::CheckSystemScript;
      t[op::SOUNDPLAY] = t[op::SOUNDFADEIN] = &CSourceCheck::CheckTargetSound;
      t[op::BGMPLAY] = &CSourceCheck::CheckBgm;
      t[op::SEPLAY] = t[op::SELOOP] = &CSourceCheck::CheckSe;
      return t;
    }();
    return table;
  }

  void CheckJump(const ScriptArgs& a, size_t at) {
    // A label that starts with "$" comes from a variable and is known only at run time, so it is
    // not looked up.
    const bool literalLabel = a.label[0] && a.label[0] != '$';
    if (!a.string1[0]) {
      // Without a file name the jump stays in this script, whose labels are already loaded.
      if (literalLabel && script_.FindLabel(a.label) < 0) Fail(at, "label '" + Utf8(a.label) + "' not found");
      return;
    }
    const bool* exists = linter_.Exists(a.string1);
    if (exists && !*exists) {
      Fail(at, "script file '" + Utf8(a.string1) + "' not found");
    } else if (exists && literalLabel) {
      const std::vector<std::string>* labels = linter_.LabelsOf(a.string1);
      // The list from LabelsOf holds names as the label table stores them, possibly cut to its
      // field size. The wanted label is put through the same step first, or a long but working
      // label would be reported as missing.
      char stored[CScript::kLabelNameSize];
      CScript::StoreLabelName(a.label, stored);
      if (labels && std::find(labels->begin(), labels->end(), stored) == labels->end()) {
        Fail(at, "label '" + Utf8(a.label) + "' not found in '" + Utf8(a.string1) + "'");
      }
    }
  }

  void CheckPicture(const ScriptArgs& a, size_t at) {
    if (a.string1[0]) CheckFile(at, a.string1, "image");
  }
  void CheckTwoPictures(const ScriptArgs& a, size_t at) {
    CheckPicture(a, at);
    if (a.target2 != -1 && a.string2[0]) CheckFile(at, a.string2, "image");
  }
  void CheckPictureAndMask(const ScriptArgs& a, size_t at) {
    CheckPicture(a, at);
    CheckMask(a, at);
  }
  // The first mask of the set, named as the transition names it.
  void CheckMask(const ScriptArgs& a, size_t at) {
    char mask[32];
    // The value is used only when the brackets hold a plain number; one computed from the reset
    // variables would name the wrong mask.
    if (IsLiteralNumber(script_.ExpressionText()) && CMaskTransition::MaskFileName(a.value, 0, mask, sizeof mask))
      CheckFile(at, mask, "mask");
  }
  void CheckVoiceFile(const ScriptArgs& a, size_t at) {
    if (a.string1[0]) CheckFile(at, a.string1, "voice file");
  }
  void CheckSoundFile(const ScriptArgs& a, size_t at) {
    if (a.string1[0]) CheckFile(at, a.string1, "sound file");
  }
  void CheckMovie(const ScriptArgs& a, size_t at) {
    if (a.string1[0]) CheckFile(at, a.string1, "movie");
  }
  void CheckSystemScript(const ScriptArgs& a, size_t at) {
    if (a.string1[0]) CheckFile(at, a.string1, "system script");
  }
  void CheckTargetSound(const ScriptArgs& a, size_t at) { CheckSound(at, a.target1); }
  void CheckBgm(const ScriptArgs&, size_t at) { CheckSound(at, kChannelBgm); }
  void CheckSe(const ScriptArgs&, size_t at) { CheckSound(at, kChannelSe); }

  // A named file; a picture found is also checked for what the engine
  // shows otherwise than a viewer, once, where it is first shown.
  void CheckFile(size_t offset, const char* name, const char* what) {
    const bool* exists = linter_.Exists(name);
    if (exists && !*exists) Warn(offset, std::string(what) + " '" + Utf8(name) + "' not found");
    if (!exists || !*exists || std::strcmp(what, "image") != 0) return;
    bool known = false;
    const std::string expanded = linter_.Expand(name, &known);
    // The set belongs to the linter, so a picture used by many scripts is examined once per run,
    // and its findings appear at the first use in the order the scripts are checked.
    if (!linter_.picturesChecked_.insert(NameKey(expanded)).second) return;
    uint32_t size = 0;
    std::unique_ptr<uint8_t[]> bytes = linter_.archives_.LoadFile(expanded.c_str(), &size);
    if (!bytes) return;
    for (const std::string& difference : PictureDifferences(bytes.get(), size))
      Warn(offset, std::string(what) + " '" + Utf8(name) + "': " + difference);
  }

  // A sound by number, under any of the names the engine tries for it.
  void CheckSound(size_t offset, int32_t channel) {
    const char* expression = script_.ExpressionText();
    // Channels that have no variables are left out here, before `channel` is used as an index into
    // the names below.
    if (!IsLiteralNumber(expression) || !CSoundCommands::Variables(channel)) return;
    static const char* const kChannels[kSoundChannelCount] = {"VOICE", "BGM", "SE", "ENV"};
    const int32_t n = CWorkMemory::ToNumber(expression);
    const CSoundCommands::FileNames files = CSoundCommands::SoundFileNames(channel, n);
    std::string names;
    for (int i = 0; i < files.count; ++i) {
      // One existing file is enough. The warning is reached only when none of the candidates
      // exists, and it then lists all of them joined by " or ".
      if (linter_.archives_.FileExists(files.names[i])) return;
      names += (i ? " or " : "") + Slashes(files.names[i]);
    }
    Warn(offset, "sound " + std::to_string(n) + " of " + kChannels[channel] + " not found (" + names + ")");
  }

  void CheckExpression(size_t at) {
    const char* expression = script_.ExpressionText();
    GroupingAdvice advice;
    if (FindMisleadingGrouping(expression, &advice)) {
      // An empty reading means the written-out form would not fit the evaluator, so the general
      // rule is told in its place.
      const std::string reading = advice.reading.empty()
                                      ? "each takes the whole rest of its group as its right side"
                                      : "this reads as " + Utf8(advice.reading);
      Warn(at, std::string(advice.comparison ? "comparison and && / || without parentheses: "
                                             : "&& and || without parentheses: ") +
                   reading + "; write " + Utf8(advice.suggestion));
    }
    if (ProductEndsAGroup(expression))
      Warn(at, "a product right before \")\" gives 0: the \")\" counts as 0 in it, so (2*3) is 0; "
               "write (2*3+0)");
  }

  // Comments, labels and blanks are NUL in the engine's copy of the text.
  bool OnlyLineEnds(size_t from, size_t to) const {
    const uint8_t* cooked = script_.Text();
    for (size_t i = from; i < to; ++i) {
      if (cooked[i] != 0 && cooked[i] != '\r') return false;
    }
    return true;
  }

  // Lines after a command's text that add a line break to it.
  void CheckTextBreaks(size_t at) {
    const int64_t nextCommand = script_.CommandOffset(script_.CurrentFrame().cursor + 1);
    // A negative offset means there is no next command, and the text then runs to the end of the
    // script.
    const size_t end = nextCommand >= 0 ? static_cast<size_t>(nextCommand) : script_.TextSize();
    struct Candidate {
      size_t begin, end;
      char kind;  // ';' comment, '#' label, ' ' blank
    };
    std::vector<Candidate> candidates;
    for (int line = lines_.LineOf(at) + 1; line <= lines_.Count(); ++line) {
      const size_t begin = lines_.Start(line, text_.size());
      const size_t lineEnd = lines_.Start(line + 1, text_.size());
      if (lineEnd > end) break;
      if (!OnlyLineEnds(begin, lineEnd)) continue;  // text or groups
      // The line is blank to the engine, so the raw text has to tell why. The first mark found
      // decides: "#a ;b" is a label line, ";b #a" a comment line.
      auto mark = std::find_if(text_.begin() + begin, text_.begin() + lineEnd,
                               [](char c) { return c == ';' || c == '#'; });
      // The space stands for a line with neither mark.
      const char kind = mark != text_.begin() + lineEnd ? *mark : ' ';
      // A blank line between lines of text is the way to write an empty one.
      if (kind == ' ' && !OnlyLineEnds(lineEnd, end)) continue;
      candidates.push_back({begin, lineEnd, kind});
    }
    if (candidates.empty()) return;

    const std::string own = text_.substr(at, end - at);
    // Made on first use: it holds a whole command table.
    if (!probe_) probe_.emplace();
    std::string alone;
    // A group that runs on past the next command: the text is not its own.
    if (!probe_->TextOf(own, &alone) || alone != script_.Args().text) return;
    const std::string where = " adds a line break to the text of " + Utf8(script_.CommandName()) + " on line " +
                              std::to_string(lines_.LineOf(at));
    for (const Candidate& c : candidates) {
      std::string without = own;
      // Candidate offsets count from the start of the script, those in the copy from the command:
      // with the command at 100, a line from 110 to 125 is cut as 15 bytes at 10. Each line is cut
      // from a fresh copy, so every one is judged alone.
      without.erase(c.begin - at, c.end - c.begin);
      std::string changed;
      if (!probe_->TextOf(without, &changed) || changed == alone) continue;
      if (c.kind == ';') {
        Warn(c.begin, "comment line" + where + "; put the comment before the command");
      } else if (c.kind == '#') {
        Warn(c.begin, "label line" + where + "; put a command that takes no text before the label");
      } else {
        Warn(c.begin, "blank line" + where + "; remove it");
      }
    }
  }

  // ---- what the loader and parser let pass ----

  // The message of a note: `before`, the name of the group the note is at
  // when `named`, then `after`.
  struct NoteText {
    ScriptNote note;
    Severity severity;
    const char* before;
    bool named;
    std::string after;
  };

  static const std::vector<NoteText>& NoteTexts() {
    using S = CScript;
    using A = ScriptArgs;
    // One byte of each field is kept for the closing NUL, so a field of 32 bytes is reported as a
    // limit of 31.
    auto over = [](size_t fieldSize) { return std::to_string(fieldSize - 1); };
    const Severity W = Severity::Warning;
    static const std::vector<NoteText> texts = {
        {ScriptNote::LabelNameTruncated, W, "label name", false,
         " longer than " + over(S::kLabelNameSize) + " bytes is cut to its first " + over(S::kLabelNameSize)},
        {ScriptNote::TooManyCommands, Severity::Error, "more than ", false,
         std::to_string(S::kMaxCommands) + " commands in one file: the rest are never reached"},
        {ScriptNote::TokenTruncated, W, "", true, " longer than " + over(S::kTokenSize) + " bytes will be truncated"},
        {ScriptNote::LabelWordTruncated, W, "label word", false,
         " longer than " + over(A::kLabelSize) + " bytes will be truncated"},
        {ScriptNote::StringTruncated, W, "", true, " longer than " + over(A::kStringSize) + " bytes will be truncated"},
        {ScriptNote::TextTruncated, W, "text", false, " longer than " + over(A::kTextSize) + " bytes will be truncated"},
        {ScriptNote::ExpressionTruncated, W, "bracket expression", false,
         " longer than " + over(S::kExpressionSize) + " bytes will be truncated"},
        {ScriptNote::ExpressionCutByBlank, W, "blank inside a bracket expression", false,
         ": it is evaluated only up to the blank"},
        {ScriptNote::GroupNotClosed, W, "", true, " is still open at the end of the text"},
        {ScriptNote::GroupSpansLine, W, "", true, " swallows a line break (is its closer missing?)"},
        {ScriptNote::EmptyGroupRunsOn, W, "empty ", true, " does not end at once: the byte after the opener is content"},
        // A full label table is reported with the labels.
    };
    return texts;
  }

  void ReportNotes() {
    for (const CCollector::Note& n : collector_.notes) {
      auto it = std::find_if(NoteTexts().begin(), NoteTexts().end(),
                             [&](const NoteText& t) { return t.note == n.note; });
      // Kinds without a row in the table are dropped on purpose, such as the full label table,
      // which CheckLabels reports with the label's name.
      if (it == NoteTexts().end()) continue;
      // For notes that name their group, the raw byte at the offset is its opener. An offset at or
      // past the end gives NUL instead of a read outside the text.
      const char opener = n.offset < text_.size() ? text_[n.offset] : '\0';
      Report(n.offset, it->severity, std::string(it->before) + (it->named ? GroupName(opener) : "") + it->after);
    }
  }

  CLinter& linter_;
  const LintSource& source_;
  const std::string& text_;
  const CLineMap lines_;
  std::vector<Diagnostic> found_;
  COneSource files_;
  CSilentBox box_;
  CWorkMemory memory_;
  CCollector collector_;
  // Stays below the file source, box, memory and observer it points to, so that it is built after
  // them and destroyed before them.
  CScript script_;
  std::optional<CTextProbe> probe_;
};

void CLinter::Check(const LintSource& source) {
  std::vector<Diagnostic> found = CSourceCheck(*this, source).Run();
  diagnostics_.insert(diagnostics_.end(), found.begin(), found.end());
}

// Returns false, with `error` set, only when the game directory cannot be listed. All other
// trouble becomes a diagnostic and the result is true, so a caller has to look at the counts as
// well.
bool CLinter::Run(std::string* error) {
  std::vector<std::string> loose, archives;
  std::vector<platform::DirectoryItem> probe;
  // Listed once here only for the answer, because Scan passes over a folder it cannot list and
  // would leave no trace of the failure.
  if (!platform::ListDirectory(".", &probe)) {
    *error = "cannot list the game directory";
    return false;
  }
  Scan("", &loose, &archives, 0);

  archives_.InitArchives();
  std::vector<LintSource> sources;
  for (const std::string& path : archives) {
    // archiveNames_ grows only when an archive was opened, so an unreadable one uses up no slot.
    if (static_cast<int>(archiveNames_.size()) >= kArchiveSlots) {
      diagnostics_.push_back({prefix_ + Utf8(Slashes(path)), 1, Severity::Warning,
                              "more than " + std::to_string(kArchiveSlots) +
                                  " archives: the engine cannot open this one beside the others"});
      continue;
    }
    if (!archives_.AddArchive(path.c_str())) {
      diagnostics_.push_back({prefix_ + Utf8(Slashes(path)), 1, Severity::Warning, "not a readable archive"});
      continue;
    }
    // The archive just added sits at the index equal to the number opened before it. This holds
    // only while the name is pushed after this line and once for each success.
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
    // A script that cannot be read is reported and left out, so neither the alias pass nor the
    // checks see it.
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
  // Makes the output independent of the order in which the file system lists names. It also fixes
  // which script is told about a picture used in several, and which aliases get in first if the
  // table fills up.
  std::sort(sources.begin(), sources.end(),
            [](const LintSource& x, const LintSource& y) { return x.display < y.display; });

  for (const LintSource& source : sources) CollectAliases(source);
  for (const LintSource& source : sources) Check(source);
  return true;
}
