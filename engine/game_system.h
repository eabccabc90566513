// CGameSystem: the engine singleton. It owns the loaded script, the back
// surface, the 50 scene objects, the click regions, the mask transition and
// the work variables, and keeps the wait state that the result codes of the
// commands set. The shell drives it: Tick on every timer message, Run
// whenever Tick or an input handler says the script should go on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/command.h"
#include "engine/filter_table.h"
#include "engine/work_memory.h"
#include "graphics/hit_map.h"
#include "graphics/mask_transition.h"
#include "graphics/scene_object.h"
#include "graphics/surface.h"

class CAliasTables;
class CByteReader;
class CByteWriter;
class CMouseCapture;
class CScript;
class CSoundCommands;
class CSystemStore;
class IFileSource;
class IMessageText;
class ISystemDataWriter;
class ISystemScripts;

namespace platform {
class IClock;
class IDisplayOutput;
class IFontService;
class IMessageBox;
class IMessageQueue;
}  // namespace platform

// Lets the run loop hold the tick timer's posting while it executes
// commands: 0 suspends, WM_TIMER resumes (the shell's CTickTimer).
class ITickGate {
 public:
  virtual ~ITickGate() = default;
  virtual void SetTickMessage(uint32_t message) = 0;
};

// One executed command, as --trace reports it.
struct ExecutedCommand {
  const char* file;   // the script file it came from
  int32_t line;       // 1-based line of its "/"
  int32_t index;      // command index within the file
  int32_t opcode;
  int result;         // the result code Execute returned
};

// The narrow services the engine takes. Every pointer may be null (that
// service is then skipped) and may be filled in after construction, as the
// shell creates the message controller and the sound system later.
struct GameServices {
  IFileSource* files = nullptr;                 // scripts, pictures, masks
  platform::IMessageBox* messageBox = nullptr;  // error boxes
  platform::IMessageQueue* queue = nullptr;     // close requests, WM_ messages
  platform::IClock* clock = nullptr;            // the autopilot's tick count
  platform::IFontService* fonts = nullptr;      // text of the scene objects
  CMouseCapture* capture = nullptr;             // dragging a bar's thumb
  CSystemStore* store = nullptr;                // settings, skip, read flags
  CAliasTables* aliases = nullptr;              // aliases, name plates, keys
  IMessageText* messages = nullptr;             // the message text controller
  CSoundCommands* sound = nullptr;              // channels and the sound output
  ISystemDataWriter* systemData = nullptr;      // SYSSET writes the data file
  ITickGate* tickGate = nullptr;                // held while Run executes
  class IHostServices* host = nullptr;         // saves, text entry, display, movies
  ISystemScripts* systemScripts = nullptr;      // opens and closes menus
};

class CGameSystem {
 public:
  static constexpr int kObjectSlots = 51;  // slot 0 (BASE) stays empty
  static constexpr int kObjectCount = kSceneObjectCount;
  static constexpr int32_t kScreenWidth = 800;
  static constexpr int32_t kScreenHeight = 600;
  static constexpr size_t kVoiceFileSize = 64;
  static constexpr size_t kDateTextSize = 32;
  static constexpr size_t kCommentTextSize = 34;
  static constexpr size_t kTextRegisterSize = 1024;
  static constexpr int kSavedScreenCount = 3;
  static constexpr size_t kEngineBlockSize = 144;
  static constexpr uint32_t kNoTimeLimit = 0xFFFFFFFFu;
  static constexpr uint32_t kTickMs = 40;
  // The reserved word of the engine block as construction leaves it.
  static constexpr uint32_t kEngineBlockReserved = 0xFF000000u;

  explicit CGameSystem(const GameServices& services = {});
  ~CGameSystem();
  CGameSystem(const CGameSystem&) = delete;
  CGameSystem& operator=(const CGameSystem&) = delete;

  // ---- the fields of the engine, in order ----
  std::unique_ptr<CScript> script;
  std::unique_ptr<CSurface> backSurface;
  CSceneObject* objects[kObjectSlots] = {};  // into the owned object store
  CHitMap hitMap;
  std::unique_ptr<CMaskTransition> maskTransition;
  char voiceFile[kVoiceFileSize] = {};
  uint32_t waitCounter = 0;
  bool clickEndsWait = false;
  uint8_t lastCode = 0;
  int8_t defaultObject = -1;
  uint8_t buttonHigh = kObjectCount;
  uint8_t buttonLow = 1;
  char dateText[kDateTextSize] = {};
  char commentText[kCommentTextSize] = {};
  CWorkMemory work;
  char textRegister[kTextRegisterSize] = {};
  int8_t focusIndex = -1;
  bool autopilot = false;
  uint32_t autopilotStart = 0;

  // ---- owned beside them ----
  // The result code of the wait a menu interrupted, kept while the menu
  // runs (its own waits overwrite lastCode); not part of any saved record.
  uint8_t interruptedCode = 0;
  // SAVESCREEN's three full-size snapshots (BMP images as MakeThumbnail(1)
  // gives them); empty = none. Reach them through SavedScreen.
  std::vector<uint8_t> savedScreens[kSavedScreenCount];
  // ADDFILTER's named filters, which the scene objects apply by name.
  CFilterTable filters;
  // The services, and the part of them the scene objects use.
  GameServices services;
  SceneServices sceneServices;

  // Replaces the services (the shell fills them in as it creates them) and
  // hands the scene objects, the script and the transition their part.
  void SetServices(const GameServices& services);

  // The object in slot n for 1 <= n <= 50, otherwise null.
  [[nodiscard]] CSceneObject* ObjectAt(int32_t n) const;
  // Objects 1..50 in id order, as the compositor takes them.
  std::span<CSceneObject> Objects();
  // Saved screen slot 0..2, or null outside.
  std::vector<uint8_t>* SavedScreen(int32_t slot);

  // Executes commands until one of them waits; the last result code. A
  // script that runs long without waiting is cut into turns (at most
  // kCommandsPerTurn commands, or kTurnMs of the clock): Run then returns
  // with Yielded() set, the next Run goes on from the next command, and the
  // next Tick asks for it, so the message loop is never held for long.
  int Run();
  static constexpr uint32_t kCommandsPerTurn = 100000;
  static constexpr uint32_t kTurnMs = 8;
  bool Yielded() const { return yielded_; }
  // Reads the next command and carries it out; its result code (0 when no
  // command could be read).
  int Execute();
  // Sets the wait state for a result code; true when Run stops.
  bool ApplyResult(int code);
  // One timer tick of `elapsed` ms: steps the transition or updates the
  // objects and the message text; true when the script should run.
  bool Tick(uint32_t elapsed);
  // Closes the message the player has just passed.
  void FinishMessage();

  // Skip mode: flag 90 of the system store, only while "mode" is 0.
  bool SkipRequested() const;
  // Only in normal play and not during a choice; refreshes the message
  // window's SKIP and AUTOREAD buttons when it is shown.
  void SetSkip(bool on);
  void SetAuto(bool on);
  // The system variable "auto" above 0, in any mode.
  bool AutoOn() const;
  // The work variable "mode" (0: normal play).
  int32_t Mode() const;
  // The system variable of that name, 0 without a store.
  int32_t SystemValue(const char* name) const;

  // The message window operations of the message commands (defined with
  // them): both do nothing unless "mode" is 0.
  void ShowMessageWindow(bool show);
  void ShowNameWindow(bool show);

  // Composes the changed area of the back surface from the objects (its
  // dirty rectangle says which); false when nothing changed.
  bool ComposeFrame();
  // Puts the back surface on the window: the whole of it, or only its dirty
  // rectangle (which is then emptied).
  void PresentFrame(platform::IDisplayOutput* out, bool whole);
  // ComposeFrame, and PresentFrame of the change when there was one.
  bool RefreshScreen(platform::IDisplayOutput* out);

  // The 144-byte engine block of a save: voiceFile .. commentText.
  void SaveEngineBlock(CByteWriter& out) const;
  // False, with nothing changed, when fewer than 144 bytes are there.
  [[nodiscard]] bool LoadEngineBlock(CByteReader& in);

  // A fatal script error (unknown command or label) ended the run: every
  // later Run returns 8 at once.
  bool FatalError() const { return fatalError_; }
  // A hook that sees every executed command (--trace); empty: none.
  void SetTraceHook(std::function<void(const ExecutedCommand&)> hook) { trace_ = std::move(hook); }
  // The 1-based line of command `index` of the current file, 0 outside.
  int32_t CommandLine(int32_t index) const;

 private:
  void SetTickMessage(uint32_t message);

  std::unique_ptr<CSceneObject[]> objectStore_;
  bool fatalError_ = false;
  bool endOfScript_ = false;
  bool yielded_ = false;
  std::function<void(const ExecutedCommand&)> trace_;
};
