// The host: what the host commands (text entry, saves, screen mode, movies,
// archives, external programs, machine probes) reach in the program around
// the engine. The engine cannot see the program's classes, so the program
// hands it this one narrow interface; GameServices::host may be null, and
// the commands then do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The text of an empty save slot's date.
inline constexpr const char kEmptySlotDate[] = "----/--/-- --:--";

class IHostServices {
 public:
  virtual ~IHostServices() = default;

  // ---- save slots (0..19; any other number is an empty slot) ----
  // The slot's record, or null when it holds none.
  virtual const uint8_t* SlotData(int32_t slot) = 0;
  virtual uint32_t SlotSize(int32_t slot) = 0;
  // The date and comment inside the slot's record; null without a record.
  virtual const char* SlotDate(int32_t slot) = 0;
  virtual const char* SlotComment(int32_t slot) = 0;
  [[nodiscard]] virtual bool CaptureToSlot(int32_t slot) = 0;
  [[nodiscard]] virtual bool WriteSlot(int32_t slot, const char* path) = 0;
  [[nodiscard]] virtual bool WriteCapture(const char* path) = 0;
  [[nodiscard]] virtual bool ReadSlot(int32_t slot, const char* path) = 0;
  [[nodiscard]] virtual bool ApplySlotScene(int32_t slot) = 0;
  [[nodiscard]] virtual bool ApplySlotGame(int32_t slot) = 0;
  // The slot's scene frozen into object `target`; false, changing nothing,
  // without a record or such an object.
  [[nodiscard]] virtual bool RebuildScreen(int32_t slot, int32_t target) = 0;
  // The current local date as saves stamp it, into `size` bytes.
  virtual void StampDate(char* dest, size_t size) = 0;

  // ---- the text entry box ----
  virtual void EditShow(bool on) = 0;
  virtual void EditSetText(const char* sjis) = 0;
  // The box's text, null when it is empty or there is no box.
  virtual const char* EditGetText() = 0;
  virtual void EditSetLimit(int bytes) = 0;
  virtual void EditMove(int x, int y, int width, int height) = 0;
  virtual void EditSetFont(const char* face, int size, bool bold, bool italic) = 0;
  // The modal name dialog at (x, y) showing `name`; false (typed untouched)
  // when it cannot be shown or answered.
  [[nodiscard]] virtual bool RunNameDialog(int x, int y, const char* name, std::string* typed) = 0;

  // ---- display, sound and the main window ----
  // False when there is no display.
  virtual bool HasDisplay() = 0;
  virtual bool IsFullScreen() = 0;
  // Window <-> full screen; false, with nothing changed, on failure.
  [[nodiscard]] virtual bool ToggleFullScreen() = 0;
  virtual void DisplayOn() = 0;
  virtual void SoundOn() = 0;
  virtual void AcceptDroppedFiles() = 0;

  // ---- movies ----
  // Starts the movie; its end (or its failure to open) posts the movie's
  // notification, which lets the engine run on. False when this host
  // plays no movies at all: nothing would then end a wait.
  [[nodiscard]] virtual bool StartMovie(const char* file) = 0;

  // ---- the machine ----
  virtual int WindowsVersion() = 0;
  virtual int DirectXMajor() = 0;
  // Opens a file or an address with the desktop's opener (never through a
  // host). Returns at once; with `wait`, true only while the started
  // program runs, and the host resumes the script once it has ended.
  [[nodiscard]] virtual bool OpenExternal(const char* target, bool wait) = 0;

  // ---- archives ----
  [[nodiscard]] virtual bool BuildArchive(const char* directory) = 0;
  [[nodiscard]] virtual bool AddArchive(const char* path) = 0;
};
