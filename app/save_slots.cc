#include "app/save_slots.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/save_data.h"
#include "app/save_dir.h"
#include "engine/game_system.h"
#include "engine/script.h"
#include "media/archive_table.h"

namespace {

// The script folder, as the script archive's members and the loose scripts
// are named.
constexpr char kScriptFolder[] = "scx";

// A Shift-JIS name fit for one stderr line.
std::string Printable(const std::string& sjis) { return platform::PrintableText(platform::ShiftJisToUtf8(sjis)); }

}  // namespace

bool IsGameScript(CArchiveTable& archives, const char* name) {
  const char* expanded = archives.ExpandPath(name);
  if (!expanded) return false;
  const std::string script(expanded);
  if (!CScript::IsPlainScriptName(script.c_str())) return false;
  const size_t folder = sizeof kScriptFolder - 1;
  if (script.size() <= folder || (script[folder] != '\\' && script[folder] != '/')) return false;
  for (size_t i = 0; i < folder; ++i) {
    if ((script[i] | 0x20) != kScriptFolder[i]) return false;
  }
  return archives.FileExists(script.c_str());
}

void StampDate(char* dest, const platform::LocalTime& now) {
  if (!dest) return;
  std::snprintf(dest, kDateTextSize, "%4d/%2d/%2d %02d:%02d", now.year, now.month, now.day, now.hour, now.minute);
}

platform::LocalTime CSaveSlots::Now() const {
  return services_.now ? services_.now() : platform::CurrentLocalTime();
}

const uint8_t* CSaveSlots::SlotData(int32_t i) const {
  const Slot* slot = At(i);
  return slot ? slot->record.get() : nullptr;
}

uint8_t* CSaveSlots::SlotData(int32_t i) {
  Slot* slot = At(i);
  return slot ? slot->record.get() : nullptr;
}

uint32_t CSaveSlots::SlotSize(int32_t i) const {
  const Slot* slot = At(i);
  return slot && slot->record ? slot->size : 0;
}

bool CSaveSlots::CaptureToSlot(int32_t i) {
  Slot* slot = At(i);
  if (!slot) return false;
  slot->record.reset();
  slot->size = 0;
  if (!services_.game) return true;
  SaveRecord record = CaptureState(*services_.game, Now());
  slot->record = std::move(record.data);
  slot->size = record.size;
  return true;
}

bool CSaveSlots::WriteFile(const char* path, const uint8_t* data, size_t size) const {
  if (!path || !*path) return false;
  const std::string name = services_.saveDir ? services_.saveDir->WritePath(path) : std::string(path);
  errno = 0;
  if (!name.empty() && platform::ReplaceFileAtomically(name.c_str(), data, size)) return true;
  // The old save is kept whole; the player hears why the new one is not
  // there (a refused name has said so already, with its reason).
  const int why = errno;
  const bool refused = name.empty() || why == EPERM;
  const std::string note = "Not saved: " + Printable(path) + ": " +
                           (refused ? "the name leads out of the game's place"
                            : why   ? std::strerror(why)
                                    : "the file could not be written");
  if (!refused) std::fprintf(stderr, "velmora: %s\n", note.c_str());
  if (services_.saveFailed) services_.saveFailed(note);
  return false;
}

bool CSaveSlots::WriteSlot(int32_t i, const char* path) {
  Slot* slot = At(i);
  if (!slot || !slot->record) return false;
  if (CGameSystem* game = services_.game) {
    StampDate(game->dateText, Now());
    // A captured record always has its date and comment fields.
    static_cast<void>(SetRecordDate(slot->record.get(), slot->size, game->dateText));
    static_cast<void>(SetRecordComment(slot->record.get(), slot->size, game->commentText));
  }
  // Whether the file could be written is not the script's business; a failed
  // write keeps the old save whole.
  static_cast<void>(WriteFile(path, slot->record.get(), slot->size));
  return true;
}

bool CSaveSlots::WriteCapture(const char* path) {
  if (!services_.game) return false;
  SaveRecord record = CaptureState(*services_.game, Now());
  // Nothing captured (it said why): the file keeps its last save.
  if (!record.data) return false;
  // As with a slot: a failed write has said why and keeps the old save whole.
  static_cast<void>(WriteFile(path, record.data.get(), record.size));
  return true;
}

bool CSaveSlots::ReadSlot(int32_t i, const char* path) {
  Slot* slot = At(i);
  if (!slot) return false;
  slot->record.reset();
  slot->size = 0;
  if (!path || !*path) return false;

  const std::string name = services_.saveDir ? services_.saveDir->ReadPath(path) : std::string(path);
  const platform::FileHandle file = platform::OpenFile(name.c_str(), platform::FileAccess::Read);
  if (file == platform::kInvalidFile) return false;
  const int64_t size = platform::GetFileSize(file);
  std::unique_ptr<uint8_t[]> data;
  if (size > 0 && size <= kMaxFileSize) {
    data = std::make_unique<uint8_t[]>(static_cast<size_t>(size));
    if (platform::ReadFile(file, data.get(), static_cast<size_t>(size)) != size) data.reset();
  }
  platform::CloseFile(file);
  // A file that is no save (another program's, or cut short) never becomes
  // a slot, so nothing shows it as one and nothing applies it.
  std::string foreign;
  if (!data || !CheckSaveRecord(data.get(), static_cast<size_t>(size), nullptr, services_.isGameScript, &foreign)) {
    if (!foreign.empty()) {
      std::fprintf(stderr, "velmora: %s is not loaded: it names \"%s\", which is not a script of this game\n",
                   Printable(name).c_str(), Printable(foreign).c_str());
    }
    return false;
  }
  slot->record = std::move(data);
  slot->size = static_cast<uint32_t>(size);
  return true;
}

bool CSaveSlots::Apply(int32_t i, bool whole) {
  Slot* slot = At(i);
  if (!slot || !slot->record || !services_.game) return false;
  if (!ApplyState(*services_.game, slot->record.get(), slot->size, whole, true, whole, services_.window)) return false;
  if (whole && services_.gameApplied) services_.gameApplied();
  return true;
}

bool CSaveSlots::ApplySlotScene(int32_t i) { return Apply(i, false); }
bool CSaveSlots::ApplySlotGame(int32_t i) { return Apply(i, true); }

void CSaveSlots::ClearSlots() {
  for (Slot& slot : slots_) {
    slot.record.reset();
    slot.size = 0;
  }
}

void CSaveSlots::FreeSlots() { ClearSlots(); }
