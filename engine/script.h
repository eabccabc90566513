// A loaded scenario script: the text of the current file rewritten once in
// place (comments and blanks become NUL, labels and commands are indexed),
// the stack of nested script files, and the parser that turns one command
// into a ScriptArgs block. It does not execute commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "engine/keywords.h"
#include "engine/script_args.h"
#include "engine/script_frame.h"

class CByteWriter;
class CWorkMemory;
class IFileSource;

namespace platform {
class IMessageBox;
}

// Things the loader and parser notice that the engine lets pass silently;
// the checker for game authors reports them. Offsets are byte offsets into
// the text, which preprocessing leaves where they were.
enum class ScriptNote {
  LabelNameTruncated,    // a label name over 15 bytes (the label is kept, cut)
  LabelTableFull,        // a 65th label: not stored
  TooManyCommands,       // a command beyond the table's room: never reached
  TokenTruncated,        // a group value over 255 bytes
  LabelWordTruncated,    // an @word over 31 bytes
  StringTruncated,       // a quoted string over 127 bytes
  TextTruncated,         // free text over 1023 bytes
  ExpressionTruncated,   // a bracket expression over 1019 bytes
  ExpressionCutByBlank,  // a blank inside [...]: evaluation stops there
  GroupNotClosed,        // a group or [ that runs to the end of the text
  GroupSpansLine,        // a group or [ whose closer is on a later line
  EmptyGroupRunsOn,      // "" or '' or <> ...: the first byte is content
};

class IScriptObserver {
 public:
  virtual ~IScriptObserver() = default;
  // Every "#" label found while preprocessing, stored or not.
  virtual void OnLabel(uint32_t offset, const char* name, int32_t commandIndex, bool stored) = 0;
  virtual void OnNote(ScriptNote note, uint32_t offset) = 0;
};

class CScript {
 public:
  static constexpr int kFrameCount = 10;
  static constexpr int kLabelCount = 64;
  static constexpr size_t kLabelNameSize = 16;  // at most 15 bytes + NUL
  static constexpr uint32_t kMaxCommands = 204800;
  static constexpr size_t kTokenSize = 256;        // a group value: 255 bytes + NUL
  static constexpr size_t kExpressionSize = 1020;  // a bracket expression: 1019 + NUL
  static constexpr size_t kFatalMessageSize = 1024;
  static constexpr size_t kStateSize = 4 + kFrameCount * ScriptFrame::kRecordSize;  // 1204

  struct Label {
    int32_t index = -1;  // command index; -1 = free
    char name[kLabelNameSize] = {};
  };

  // The ends of the fatal script error: by default the process exits with
  // code 0 after flushing its output. A handler that returns lets the
  // caller go on; the parse then reads as an unknown command, or the jump
  // as failed.
  using FatalHandler = std::function<void()>;

  CScript(CWorkMemory* memory, IFileSource* files, platform::IMessageBox* messageBox);
  ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  void SetWorkMemory(CWorkMemory* memory) { memory_ = memory; }
  void SetFileSource(IFileSource* files) { files_ = files; }
  void SetMessageBox(platform::IMessageBox* messageBox) { messageBox_ = messageBox; }
  void SetFatalHandler(FatalHandler handler);
  void SetObserver(IScriptObserver* observer) { observer_ = observer; }

  // Discards every nested frame and loads the file into frame 0. False for
  // a missing or empty name and when the file cannot be loaded (the load
  // failure box has then been shown and the tables are empty).
  [[nodiscard]] bool LoadMainScript(const char* name);
  // Pushes a frame and loads the file into it. False when ten files are
  // already nested (nothing changes) or the file cannot be loaded: the box
  // is shown and the caller's file comes back, standing on its command.
  [[nodiscard]] bool CallScript(const char* name);
  // Pops the current frame and reloads the caller's file at its command.
  [[nodiscard]] bool ReturnFromScript();

  [[nodiscard]] bool Advance(int32_t step, bool readArguments);
  // Steps back one command, so that the next Advance(1, ...) reads the
  // current one again; at the first command of a file, back to before it
  // (where Advance(-1, ...) could not go).
  void RepeatCurrent();
  [[nodiscard]] bool GotoCommand(int32_t index);
  [[nodiscard]] bool GotoLabel(const char* name);
  // False, without moving, when eight calls are already pending.
  [[nodiscard]] bool CallLabel(const char* name);
  [[nodiscard]] bool ReturnFromLabel();

  // The 1204-byte script state record.
  [[nodiscard]] std::unique_ptr<uint8_t[]> SaveState(size_t* outSize) const;
  void SaveState(CByteWriter& out) const;
  // Takes a record: kStateSize when it was taken (the current file is then
  // reloaded; if that fails the box says so and the tables are empty), 0
  // when it is short or malformed, and nothing changes.
  size_t RestoreState(const uint8_t* record, size_t size);

  const ScriptArgs& Args() const { return args_; }
  static int32_t LookupKeyword(KeywordTable table, std::string_view word) {
    return ::LookupKeyword(table, word);
  }

  // For the run loop, save data and the checker.
  int FrameIndex() const { return frameIndex_; }
  const ScriptFrame& CurrentFrame() const { return frames_[current_]; }
  const ScriptFrame* Frame(int index) const;  // null outside 0..9
  bool HasText() const { return text_ != nullptr; }
  const uint8_t* Text() const { return text_.get(); }
  uint32_t TextSize() const { return text_ ? CurrentFrame().size : 0; }
  int32_t CommandCount() const { return text_ ? CurrentFrame().commandCount : 0; }
  // Offset of the command's "/", or -1 outside the table.
  int64_t CommandOffset(int32_t index) const;
  const Label* GetLabel(int entry) const;  // null outside 0..63
  // The first entry whose name matches the word, or -1.
  int FindLabel(const char* word) const;
  // A label name or word as the table keeps it: cut to 15 bytes on a
  // character boundary. True when it was cut.
  static bool StoreLabelName(const char* word, char (&out)[kLabelNameSize]);
  // A name a restored frame may hold: relative, ending in ".scx" (any case),
  // fitting the frame, with no drive, no "." or ".." component and no
  // leading "*" or separator. A record comes from outside, so its frames
  // must not reach any other file.
  static bool IsPlainScriptName(const char* name);
  // The command name as the last parse read it (upper-cased, after "$").
  const char* CommandName() const { return commandName_; }
  // The bracket expression as the last parse copied it ("" if none).
  const char* ExpressionText() const { return expression_; }

 private:
  enum class TokenKind { Command, Label, Target, Pair, Box, String };

  struct TokenValues {
    char value[4][kTokenSize];
    int written = 0;
  };

  ScriptFrame& Current() { return frames_[current_]; }
  [[nodiscard]] bool LoadScript(const char* name);
  void Preprocess();
  void AddLabel(const char* name, int32_t index, uint32_t offset);
  [[nodiscard]] bool ParseCommand(uint32_t offset, bool readArguments);
  // The parts of a command's parse, each from the byte it starts at.
  class CTextBuilder;
  uint32_t ReadVariable(uint32_t i, uint32_t size, CTextBuilder& text);
  uint32_t ReadGroup(uint32_t i, uint32_t size);
  uint32_t ReadTarget(uint32_t at);
  uint32_t ReadExpression(uint32_t i, uint32_t size);
  uint32_t ReadPair(uint32_t at);
  uint32_t ReadBox(uint32_t at);
  uint32_t ReadQuoted(uint32_t at, TokenKind kind, char* field, size_t fieldSize, ScriptNote note);
  uint32_t ReadToken(uint32_t opener, TokenKind kind, TokenValues& out);
  [[nodiscard]] bool PushFrame();
  void ClearTables();
  void ShowLoadFailure(const char* name);
  void Fatal(const char* caption, const char* format, const char* name);
  void Note(ScriptNote note, uint32_t offset) {
    if (observer_) observer_->OnNote(note, offset);
  }
  // The variable slot a "$name" refers to, or -1; digits alone name a flag.
  int FindVariable(std::string_view name) const;

  CWorkMemory* memory_;
  IFileSource* files_;
  platform::IMessageBox* messageBox_;
  IScriptObserver* observer_ = nullptr;
  FatalHandler fatal_;

  std::unique_ptr<uint8_t[]> text_;
  ScriptFrame frames_[kFrameCount];
  int frameIndex_ = -1;
  int current_ = 0;
  Label labels_[kLabelCount];
  std::unique_ptr<uint32_t[]> commands_;

  // Reused by every parse: parsing allocates nothing.
  ScriptArgs args_;
  TokenValues tokens_;
  char commandName_[kTokenSize] = {};
  char expression_[kExpressionSize] = {};
  char fatalMessage_[kFatalMessageSize] = {};
};
