// The 20 in-memory save slots and the operations on them: a slot is empty
// or owns one save-state record, captured from the running game or read
// from a save file, and is written to a file or applied back to the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/platform.h"

class CArchiveTable;
class CGameSystem;
class CSaveDir;

// The date text of a save: "%4d/%2d/%2d %02d:%02d", so month and day get a
// blank and hour and minute a zero in front.
inline constexpr size_t kDateTextSize = 32;
// Writes the date text of `now` into a field of kDateTextSize bytes.
void StampDate(char* dest, const platform::LocalTime& now);

// What the slots reach; every member may be filled in later. Without a game
// nothing is captured or applied.
struct SaveSlotServices {
  CGameSystem* game = nullptr;
  // Where save files go and are looked for first (null: the names as given).
  const CSaveDir* saveDir = nullptr;
  // The main window that an applied game is shown on (null: none yet).
  platform::IDisplayOutput* window = nullptr;
  // The local date and time for the date stamps (empty: the platform's).
  std::function<platform::LocalTime()> now;
  // Whether a script name in a save file is one of the game's (empty: any
  // plain ".scx" name is taken). A file naming another is not read.
  std::function<bool(const char* name)> isGameScript;
  // Told (in UTF-8, one line) when a save file could not be written, after
  // the same line went to stderr; the shell shows it in the window.
  std::function<void(const std::string& utf8)> saveFailed;
  // Told after a whole game was applied from a slot (a load).
  std::function<void()> gameApplied;
};

// Whether `name`, as a script frame holds it, is a script of the game the
// archive table serves: after its aliases, a plain ".scx" name in the
// script folder "scx\" (any case) that the script archive or the disk has.
bool IsGameScript(CArchiveTable& archives, const char* name);

class CSaveSlots {
 public:
  static constexpr int kSlotCount = 20;
  // No save file comes near this; a larger file is not read at all.
  static constexpr int64_t kMaxFileSize = int64_t{16} << 20;

  explicit CSaveSlots(const SaveSlotServices& services = {}) : services_(services) {}
  CSaveSlots(const CSaveSlots&) = delete;
  CSaveSlots& operator=(const CSaveSlots&) = delete;

  SaveSlotServices& Services() { return services_; }
  platform::LocalTime Now() const;

  // The record of slot i, null for an empty slot or an i outside 0..19.
  const uint8_t* SlotData(int32_t i) const;
  uint8_t* SlotData(int32_t i);
  // Its size, 0 where SlotData is null.
  uint32_t SlotSize(int32_t i) const;

  // Each of these is false, doing nothing, for an i outside 0..19.
  //
  // Slot i becomes a capture of the running game (true without a game too:
  // the slot is then empty).
  [[nodiscard]] bool CaptureToSlot(int32_t i);
  // Stamps the current date and the engine's comment into slot i and writes
  // it to the file. False when the slot is empty; otherwise true whether or
  // not the file could be written (a failed write leaves the old file whole).
  [[nodiscard]] bool WriteSlot(int32_t i, const char* path);
  // Empties slot i, then reads the file into it. False (the slot empty) when
  // the file cannot be read or is not a save-state record, or names a
  // script that is not the game's (which is also said on stderr).
  [[nodiscard]] bool ReadSlot(int32_t i, const char* path);
  // The record's scene (engine block, objects, click regions) / the whole
  // game. False when the slot is empty or its record does not pass the
  // checks; the game is then unchanged.
  [[nodiscard]] bool ApplySlotScene(int32_t i);
  [[nodiscard]] bool ApplySlotGame(int32_t i);

  // A capture of the running game straight into the file; true as WriteSlot.
  [[nodiscard]] bool WriteCapture(const char* path);

  // Every slot empty (start-up) / every record freed (program end).
  void ClearSlots();
  void FreeSlots();

 private:
  struct Slot {
    std::unique_ptr<uint8_t[]> record;
    uint32_t size = 0;
  };

  [[nodiscard]] Slot* At(int32_t i) { return i >= 0 && i < kSlotCount ? &slots_[i] : nullptr; }
  const Slot* At(int32_t i) const { return i >= 0 && i < kSlotCount ? &slots_[i] : nullptr; }
  [[nodiscard]] bool WriteFile(const char* path, const uint8_t* data, size_t size) const;
  [[nodiscard]] bool Apply(int32_t i, bool whole);

  SaveSlotServices services_;
  Slot slots_[kSlotCount];
};
