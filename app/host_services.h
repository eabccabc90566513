// CHostServices: the shell's side of the engine's host interface, over
// the save slots, the text entry box and name dialog, the settings and the
// display, the sound system, the movie player, the machine probes, the
// desktop opener and the archive table. The shell owns every one of them
// and creates them at different moments, so the parts are pointers it
// fills in as it goes; a part that is still null makes its operations do
// nothing (or answer "none").
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/host_services.h"
#include "media/movie_player.h"

class CArchiveTable;
class CDisplay;
class CEditBox;
class CEnvironment;
class CGameSystem;
class CSaveDir;
class CSaveSlots;
class CSoundCommands;
class CSystemStore;
class IShellMovie;

namespace platform {
class INameDialog;
class IPlatform;
class IShellOpener;
}  // namespace platform

struct ShellParts {
  CGameSystem* game = nullptr;
  CSaveSlots* slots = nullptr;
  CEditBox* editBox = nullptr;
  platform::INameDialog* nameDialog = nullptr;
  // The display and the main window come from the platform.
  platform::IPlatform* platform = nullptr;
  CSystemStore* store = nullptr;
  std::unique_ptr<CDisplay>* display = nullptr;
  CSoundCommands* sound = nullptr;
  CEnvironment* environment = nullptr;
  platform::IShellOpener* opener = nullptr;
  CArchiveTable* archives = nullptr;
  // Built archives are written there and opened from there first; null: the
  // game directory.
  const CSaveDir* saveDir = nullptr;
  // What a new movie player takes; the queue receives WM_MOVIENOTIFY.
  MovieServices movieServices;
  platform::IMessageQueue* queue = nullptr;
  // Hands a started movie to the window procedure (CShell::SetMovie), which
  // serves it and calls `stop` at its end; empty: movies are not played.
  std::function<void(IShellMovie* movie, std::function<void()> stop)> setMovie;
};

class CHostServices : public IHostServices {
 public:
  explicit CHostServices(const ShellParts& parts = {});

  ~CHostServices() override;
  CHostServices(const CHostServices&) = delete;
  CHostServices& operator=(const CHostServices&) = delete;

  ShellParts& Parts() { return parts_; }
  // The movie that plays, null when none.
  CMoviePlayer* Movie() const { return movie_.get(); }
  // The start-up script runs before the main window exists: what it asked
  // of the window (the display, dropped files) is done once it is open.
  void WindowOpened();
  // At shutdown: the playing movie (if any) is closed and deleted.
  void CloseMovie();

  const uint8_t* SlotData(int32_t slot) override;
  uint32_t SlotSize(int32_t slot) override;
  const char* SlotDate(int32_t slot) override;
  const char* SlotComment(int32_t slot) override;
  bool CaptureToSlot(int32_t slot) override;
  bool WriteSlot(int32_t slot, const char* path) override;
  bool WriteCapture(const char* path) override;
  bool ReadSlot(int32_t slot, const char* path) override;
  bool ApplySlotScene(int32_t slot) override;
  bool ApplySlotGame(int32_t slot) override;
  bool RebuildScreen(int32_t slot, int32_t target) override;
  void StampDate(char* dest, size_t size) override;

  void EditShow(bool on) override;
  void EditSetText(const char* sjis) override;
  const char* EditGetText() override;
  void EditSetLimit(int bytes) override;
  void EditMove(int x, int y, int width, int height) override;
  void EditSetFont(const char* face, int size, bool bold, bool italic) override;
  bool RunNameDialog(int x, int y, const char* name, std::string* typed) override;

  bool HasDisplay() override;
  bool IsFullScreen() override;
  bool ToggleFullScreen() override;
  void DisplayOn() override;
  void SoundOn() override;
  void AcceptDroppedFiles() override;

  bool StartMovie(const char* file) override;

  int WindowsVersion() override;
  int DirectXMajor() override;
  bool OpenExternal(const char* target, bool wait) override;
  // The program the script waits for has ended (true once): the script
  // goes on.
  bool ProgramWaitOver();

  bool BuildArchive(const char* directory) override;
  bool AddArchive(const char* path) override;

 private:
  // Record fields copied out whole, so that a field without its NUL never
  // reads past it.
  static constexpr size_t kDateFieldSize = 32;
  static constexpr size_t kCommentFieldSize = 34;

  ShellParts parts_;
  std::unique_ptr<CMoviePlayer> movie_;
  std::unique_ptr<IShellMovie> movieHandle_;
  bool displayPending_ = false;
  bool dropsPending_ = false;
  bool programWaited_ = false;  // SHELLEXEC with a value: the script waits
  char date_[kDateFieldSize + 1] = {};
  char comment_[kCommentFieldSize + 1] = {};
};
