// CShell: the process-wide objects of a run and the main window's
// procedure. It boots the engine (the system store, the archive table, the
// game system, the start-up script and its first run, all before the window
// exists), opens the main window with the shell's own objects, and turns
// window messages into engine calls: each timer tick lets the sound fades
// advance, ticks the engine, runs the script when the wait is over and puts
// the changed picture on the window.
#pragma once

#include "app/window_message_box.h"
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/environment.h"
#include "engine/game_system.h"
#include "engine/system_modes.h"
#include "platform/platform.h"

class CAliasTables;
class CArchiveTable;
class CDisplay;
class CEditBox;
class CHotkeys;
class COverlayOutput;
class CPadInput;
class CRewindHistory;
class CSelfVoicing;
class CShellOverlay;
class CSurface;
enum class PadDirection;
class CEnvironment;
class CHostServices;
class CMessageLog;
class CMouseCapture;
class CSaveSlots;
class CSettings;
class CSaveDir;
class CSoundCommands;
class CSystemStore;
class CTickTimer;

namespace platform {
class IAudioDeviceFactory;
class IFontService;
class INameDialog;
}  // namespace platform

// The start-up script, looked up after the archive of scripts is opened.
inline constexpr const char* kStartupScript = "scx\\init_system.scx";
inline constexpr const char* kScriptArchive = "scx.arc";
inline constexpr int kDefaultClientWidth = 800;
inline constexpr int kDefaultClientHeight = 600;
// The name of the single-instance lock.
inline constexpr const char* kInstanceLockName = "__velmora__";

// The single-instance lock. False when another copy runs (its window is
// brought forward where the platform can reach it: the program then ends
// with exit code 0, the player's game is on screen) or the lock cannot be
// made (exit code 1: nothing the player asked for happened). The code goes
// to `exitCode`.
[[nodiscard]] bool CheckSingleInstance(platform::IPlatform& platform, int* exitCode);

// The start-up gate for the sound and picture libraries of the original
// platform: true when their version cannot be determined (as here) or is
// new enough; otherwise the box has been shown and the program ends.
[[nodiscard]] bool CheckDirectXGate(platform::IMessageBox* messageBox);

// What the window procedure needs of a playing movie; the movie player
// provides it while one is open.
class IShellMovie {
 public:
  virtual ~IShellMovie() = default;
  virtual bool IsPlaying() const = 0;
  // Collects the movie's events; true while it still plays.
  virtual bool CollectEvents() = 0;
};

struct ShellOptions {
  // Sees every command the engine executes (--trace); empty: none.
  std::function<void(const ExecutedCommand&)> trace;
  // Called once when the run ends, while the engine still exists: when the
  // program closes, after a fatal script error, or from Finish.
  std::function<void(const CGameSystem&, const CSystemStore*)> atEnd;
  // The sound device the sound system opens when a script switches it on;
  // null: the sound system stays silent.
  platform::IAudioDeviceFactory* audio = nullptr;
  // A font file used for every face (empty: faces by name).
  std::string fontFile;
  // Where the files the game writes go and are read from first (--save-dir);
  // null: the game directory.
  const CSaveDir* saveDir = nullptr;
  // Where F12 (or Print) puts its screenshots, UTF-8, made when first
  // needed; empty: "screenshots" in the game directory.
  std::string screenshotDir;
  // Spoken text: the speech service (null: self-voicing cannot be switched
  // on) and whether it starts switched on (--self-voicing).
  platform::ISpeech* speech = nullptr;
  bool selfVoicing = false;
  // The local date and time for save dates and screenshot names; empty:
  // the system's.
  std::function<platform::LocalTime()> now;
  // The resume record of this game (UTF-8; ResumeRecordPath): written when
  // the player ends the program in the middle of the story, and offered at
  // the story's first wait for the player. Empty: none is kept or offered.
  std::string resumeFile;
  // False (--no-resume): the record is not offered (it is still written).
  bool offerResume = true;
};

class CShell : private ITickGate, private ISystemScripts, private IDialogPresenter {
 public:
  CShell(platform::IPlatform& platform, ShellOptions options);
  ~CShell() override;
  CShell(const CShell&) = delete;
  CShell& operator=(const CShell&) = delete;

  // Creates the store and the engine, opens "scx.arc" and runs the start-up
  // script until it first yields; the result of that run.
  int Boot();
  // The main window "Velmora" at the client size the settings ask for
  // ("winx" x "winy", 800 x 600 when 0), the shell's objects, the timer;
  // shows the window and posts WM_USER. False when the window cannot be
  // made (headless: after the box; a real backend has said why on stderr).
  [[nodiscard]] bool OpenWindow();
  // The window procedure.
  void WindowProc(const platform::Message& m);
  // Ends a run whose loop stopped on its own (a tick limit): the end hook
  // sees the engine, then the objects are released in the usual order.
  void Finish();

  // A movie that now plays (null: none). While it plays it takes the
  // input first and holds the ticks; ending it deletes it through `stop`.
  void SetMovie(IShellMovie* movie, std::function<void()> stop);
  // The engine exists, waits for a click and no movie plays.
  bool InputAccepted() const;

  // The player's screen mode from the command line, once the window is
  // open: through the game's own switch when the game started its display
  // (so its "full" setting names the mode on show), else on the window.
  void ApplyScreenMode(bool full);

  // The run is over: the program closed, or a fatal script error ended it.
  bool Ended() const { return ended_; }
  // A fatal script error ended the run (the program then exits with 1).
  bool ScriptFailed() const { return scriptFailed_; }

  CGameSystem* Game() const { return game_.get(); }
  CSystemStore* Store() const { return store_.get(); }
  CMessageLog* MessageLog() const { return messageLog_.get(); }
  CTickTimer* Timer() const { return timer_.get(); }
  CSaveSlots* Slots() const { return slots_.get(); }
  CSettings* Settings() const { return settings_.get(); }
  CMouseCapture* Capture() const { return capture_.get(); }
  CSoundCommands* Sound() const { return sound_.get(); }
  CDisplay* Display() const { return display_.get(); }
  CEditBox* EditBox() const { return editBox_.get(); }
  platform::IWindow* Window() const { return window_; }
  // What the engine presents to: the window, with the program's own
  // pictures laid over (null before the window opens).
  COverlayOutput* Output() const { return output_.get(); }
  CSelfVoicing* SelfVoicing() const { return voicing_.get(); }
  bool KeyListShown() const { return keyListShown_; }
  // The rewind key: back to the snapshot before the one on show, applied as
  // a load applies a save. False, changing nothing, where the story does not
  // wait for the player in normal play or there is nothing to go back to.
  [[nodiscard]] bool Rewind();
  const CRewindHistory* RewindHistory() const { return rewind_.get(); }
  bool NoteShown() const { return noteShown_; }

 private:
  void SetTickMessage(uint32_t message) override;
  bool EnterSystemScript(const char* path) override;
  // The message boxes, laid over the presented picture.
  bool CanPresent() const override;
  void PictureSize(int* width, int* height) const override;
  void PresentWithPanel(const CSurface* panel) override;
  void LeaveSystemScript() override;
  // The engine's services as they stand now.
  void UpdateServices();
  void RunEngine();
  // After each run of the engine: the snapshot of a message or choice the
  // story now waits at, and the resume question at the first wait.
  void AfterRun();
  bool AtPlayerWait() const;
  // A record applied as a load applies it: the restored wait is entered
  // again (a choice stays on show as it was).
  [[nodiscard]] bool ApplyRecord(const uint8_t* data, size_t size);
  // True when the record was taken up.
  [[nodiscard]] bool OfferResume();
  void WriteResume();
  // The game's texts are Japanese (its current script holds double-byte
  // characters).
  bool GameIsJapanese() const;
  bool Refresh();
  // The two stages of the window procedure: true when the message was
  // consumed.
  bool MovieFilter(const platform::Message& m);
  bool MainHandler(const platform::Message& m);
  bool MoviePlaying() const;
  void StopMovie();
  void OnTimer();
  void OnClose(uintptr_t wParam);
  bool OnKeyDown(uint32_t key, int32_t mode);
  void OnKeyUp(uint32_t key, int32_t mode);
  // The wheel's step rule, also for Page Up (-1) and Page Down (+1).
  void OnStep(int32_t step, int32_t mode);
  void OnMouse(const platform::Message& m);
  void OnDropFiles(uintptr_t drop);
  // The program's own keys: true when the message was one (it is then
  // consumed).
  bool OnHotkey(const platform::Message& m);
  void ToggleFullScreen();
  void TakeScreenshot();
  void ToggleKeyList();
  void ToggleSelfVoicing();
  // A short note over the picture for a few seconds.
  void ShowNote(const std::string& utf8);
  void HideNote();
  // Replaces overlay layer n (`build` makes the new picture, or gives null
  // to take it away) and gives the window what changed.
  void SetOverlayLayer(int n, const std::function<const CSurface*()>& build);
  // Game controllers: the d-pad moves the focus, the other buttons are keys.
  void OnPad(const platform::Message& m);
  void MovePadFocus(PadDirection direction);
  void SendKey(uint32_t message, uint32_t key);
  // Tells self-voicing when the focused button changed.
  void NoteFocus();
  // Shutdown, DestroyEngine and the window's end.
  void CloseProgram();
  void Shutdown();
  void DestroyEngine();
  // After a fatal script error: the end hook once, then the end of the
  // message loop with exit code 1.
  void End();

  platform::IPlatform& platform_;
  ShellOptions options_;

  // The singletons, created and released in the program's orders.
  std::unique_ptr<CSystemStore> store_;
  std::unique_ptr<CAliasTables> aliases_;
  std::unique_ptr<CArchiveTable> archives_;
  std::unique_ptr<platform::IFontService> fonts_;
  std::unique_ptr<CGameSystem> game_;
  std::unique_ptr<CSoundCommands> sound_;
  std::unique_ptr<class CSystemValues> systemValues_;
  platform::IWindow* window_ = nullptr;
  std::unique_ptr<CMessageLog> messageLog_;
  std::unique_ptr<CMouseCapture> capture_;
  std::unique_ptr<CTickTimer> timer_;
  std::unique_ptr<CSaveSlots> slots_;
  std::unique_ptr<CSettings> settings_;
  std::unique_ptr<CDisplay> display_;
  std::unique_ptr<CEditBox> editBox_;
  platform::INameDialog* nameDialog_ = nullptr;
  CSystemVersionSource versions_;
  std::unique_ptr<CEnvironment> environment_;
  // What the host commands reach (saves, display, sound, archives ...).
  std::unique_ptr<CHostServices> services_;
  IShellMovie* movie_ = nullptr;
  std::function<void()> stopMovie_;

  // The program's own keys, pictures, controllers and speech.
  std::unique_ptr<CSelfVoicing> voicing_;
  std::unique_ptr<CHotkeys> hotkeys_;
  std::unique_ptr<COverlayOutput> output_;
  std::unique_ptr<CShellOverlay> overlay_;
  // Every box the program and the game raise: drawn in the window, said on
  // stderr before the window exists (headless: answered by the input script).
  std::unique_ptr<platform::IMessageBox> earlyBox_;
  std::unique_ptr<CWindowMessageBox> boxes_;
  std::unique_ptr<CPadInput> pad_;
  std::unique_ptr<CRewindHistory> rewind_;
  // The run after a rewind enters the restored wait again: no new snapshot.
  bool skipSnapshot_ = false;
  bool resumeAsked_ = false;
  // The main script at the story's first wait (the title), and at the last
  // one: coming back to the title ends what can be rewound.
  std::string titleScript_;
  std::string lastMainScript_;
  bool keyListShown_ = false;
  bool noteShown_ = false;
  uint32_t noteShownAt_ = 0;
  int32_t spokenFocus_ = -1;

  // Shell flags.
  bool headless_ = false;  // the deterministic backend: virtual time
  bool closing_ = false;
  bool repaintWhole_ = false;  // the next refresh presents the whole picture
  bool inMouseHandler_ = false;
  bool skipKeyHeld_ = false;
  bool ended_ = false;
  bool scriptFailed_ = false;
  bool endReported_ = false;
};
