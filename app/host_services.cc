#include "app/host_services.h"

#include "app/save_dir.h"

#include <cstdio>
#include <cstring>

#include "app/edit_box.h"
#include "app/environment.h"
#include "app/save_data.h"
#include "app/save_slots.h"
#include "app/settings.h"
#include "app/shell.h"
#include "engine/game_system.h"
#include "engine/sound_commands.h"
#include "engine/variable_store.h"
#include "graphics/display.h"
#include "media/archive_builder.h"
#include "media/archive_table.h"
#include "platform/platform.h"

namespace {

// A record field into a buffer one byte longer, cut at its NUL or its end.
const char* CopyRecordField(const char* field, size_t fieldSize, char* out) {
  if (!field) return nullptr;
  size_t n = 0;
  while (n < fieldSize && field[n] != '\0') ++n;
  std::memcpy(out, field, n);
  out[n] = '\0';
  return out;
}

// The window procedure's view of the player: it counts as playing from
// its start until the window procedure stops it, so that the end of a
// movie that never opened still arrives as a notification.
class CMovieHandle : public IShellMovie {
 public:
  explicit CMovieHandle(std::unique_ptr<CMoviePlayer>* player) : player_(player) {}
  bool IsPlaying() const override { return *player_ != nullptr; }
  bool CollectEvents() override { return *player_ && (*player_)->CollectEvents(); }

 private:
  std::unique_ptr<CMoviePlayer>* player_;
};

}  // namespace

CHostServices::CHostServices(const ShellParts& parts)
    : parts_(parts), movieHandle_(std::make_unique<CMovieHandle>(&movie_)) {}

CHostServices::~CHostServices() { CloseMovie(); }

void CHostServices::CloseMovie() {
  if (!movie_) return;
  // The window procedure must not serve a player that is gone.
  if (parts_.setMovie) parts_.setMovie(nullptr, nullptr);
  movie_.reset();
}

static_assert(CGameSystem::kDateTextSize == 32 && CGameSystem::kCommentTextSize == 34);

// ---- save slots ----

const uint8_t* CHostServices::SlotData(int32_t slot) {
  return parts_.slots ? static_cast<const CSaveSlots*>(parts_.slots)->SlotData(slot) : nullptr;
}

uint32_t CHostServices::SlotSize(int32_t slot) { return parts_.slots ? parts_.slots->SlotSize(slot) : 0; }

const char* CHostServices::SlotDate(int32_t slot) {
  const uint8_t* record = SlotData(slot);
  if (!record) return nullptr;
  return CopyRecordField(RecordDate(record, SlotSize(slot)), kDateFieldSize, date_);
}

const char* CHostServices::SlotComment(int32_t slot) {
  const uint8_t* record = SlotData(slot);
  if (!record) return nullptr;
  return CopyRecordField(RecordComment(record, SlotSize(slot)), kCommentFieldSize, comment_);
}

bool CHostServices::CaptureToSlot(int32_t slot) { return parts_.slots && parts_.slots->CaptureToSlot(slot); }

bool CHostServices::WriteSlot(int32_t slot, const char* path) {
  return parts_.slots && parts_.slots->WriteSlot(slot, path);
}

bool CHostServices::WriteCapture(const char* path) { return parts_.slots && parts_.slots->WriteCapture(path); }

bool CHostServices::ReadSlot(int32_t slot, const char* path) {
  return parts_.slots && parts_.slots->ReadSlot(slot, path);
}

bool CHostServices::ApplySlotScene(int32_t slot) { return parts_.slots && parts_.slots->ApplySlotScene(slot); }

bool CHostServices::ApplySlotGame(int32_t slot) { return parts_.slots && parts_.slots->ApplySlotGame(slot); }

bool CHostServices::RebuildScreen(int32_t slot, int32_t target) {
  const uint8_t* record = SlotData(slot);
  if (!record || !parts_.game) return false;
  return ::RebuildScreen(*parts_.game, record, SlotSize(slot), target);
}

void CHostServices::StampDate(char* dest, size_t size) {
  if (!dest || size == 0) return;
  const platform::LocalTime now = parts_.slots ? parts_.slots->Now() : platform::CurrentLocalTime();
  char text[kDateTextSize] = {};
  ::StampDate(text, now);
  const size_t n = variable_text::FittingLength(text, size - 1);
  std::memcpy(dest, text, n);
  dest[n] = '\0';
}

// ---- text entry ----

void CHostServices::EditShow(bool on) {
  if (parts_.editBox) parts_.editBox->Show(on);
}

void CHostServices::EditSetText(const char* sjis) {
  // The edit-box commands have no result: without an entry window they do nothing.
  if (parts_.editBox) static_cast<void>(parts_.editBox->SetText(sjis ? sjis : ""));
}

const char* CHostServices::EditGetText() { return parts_.editBox ? parts_.editBox->GetText() : nullptr; }

void CHostServices::EditSetLimit(int bytes) {
  if (parts_.editBox) static_cast<void>(parts_.editBox->SetLimit(bytes));
}

void CHostServices::EditMove(int x, int y, int width, int height) {
  if (parts_.editBox) static_cast<void>(parts_.editBox->Move(x, y, width, height));
}

void CHostServices::EditSetFont(const char* face, int size, bool bold, bool italic) {
  if (parts_.editBox) static_cast<void>(parts_.editBox->SetFont(face ? face : "", size, bold, italic));
}

bool CHostServices::RunNameDialog(int x, int y, const char* name, std::string* typed) {
  return parts_.nameDialog && typed && parts_.nameDialog->Run(x, y, name ? name : "", typed);
}

// ---- display, sound, main window ----

bool CHostServices::HasDisplay() { return parts_.display && *parts_.display; }

bool CHostServices::IsFullScreen() { return HasDisplay() && (*parts_.display)->fullScreen != 0; }

bool CHostServices::ToggleFullScreen() { return HasDisplay() && (*parts_.display)->ToggleFullScreen(); }

void CHostServices::DisplayOn() {
  if (!parts_.platform || !parts_.display) return;
  if (!parts_.platform->MainWindow()) {
    displayPending_ = true;
    return;
  }
  // A display that fails to start has taken its window down; the run goes on
  // without one, as at start-up.
  static_cast<void>(::DisplayOn(*parts_.platform, parts_.store, parts_.display));
}

void CHostServices::SoundOn() {
  if (parts_.sound) parts_.sound->SoundOn();
}

void CHostServices::AcceptDroppedFiles() {
  platform::IWindow* window = parts_.platform ? parts_.platform->MainWindow() : nullptr;
  if (window) {
    window->AcceptFiles(true);
  } else {
    dropsPending_ = parts_.platform != nullptr;
  }
}

void CHostServices::WindowOpened() {
  if (!parts_.platform || !parts_.platform->MainWindow()) return;
  if (displayPending_) {
    displayPending_ = false;
    DisplayOn();
  }
  if (dropsPending_) {
    dropsPending_ = false;
    AcceptDroppedFiles();
  }
}

// ---- movies ----

bool CHostServices::StartMovie(const char* file) {
  if (!parts_.setMovie) return false;
  platform::IWindow* owner = parts_.platform ? parts_.platform->MainWindow() : nullptr;
  ::StartMovie(&movie_, owner, parts_.queue, parts_.movieServices, file ? file : "");
  parts_.setMovie(movieHandle_.get(), [this] { movie_.reset(); });
  return true;
}

// ---- the machine ----

int CHostServices::WindowsVersion() { return parts_.environment ? parts_.environment->WindowsVersion() : 0; }

int CHostServices::DirectXMajor() { return parts_.environment ? parts_.environment->DirectXMajor() : 0; }

bool CHostServices::OpenExternal(const char* target, bool wait) {
  if (!parts_.opener || !target || target[0] == '\0' || !parts_.opener->Open(target, wait)) return false;
  if (!wait) return true;
  // A backend that runs nothing (headless) has nothing to wait for.
  programWaited_ = parts_.opener->ProgramRunning();
  return programWaited_;
}

bool CHostServices::ProgramWaitOver() {
  if (!programWaited_ || (parts_.opener && parts_.opener->ProgramRunning())) return false;
  programWaited_ = false;
  return true;
}

// ---- archives ----

namespace {

// Whether a directory a script names for ARCHIVE stays inside the game: not
// absolute, no drive (nor any ':'), and no ".." that climbs above where it
// started. The file layer confines the reads and the write as well; this
// keeps such a name from being packed at all.
bool StaysInsideGame(const char* sjis) {
  return !IsAbsoluteGameName(sjis) && !std::strchr(sjis, ':') && !ClimbsOut(sjis);
}

}  // namespace

bool CHostServices::BuildArchive(const char* directory) {
  if (!directory || directory[0] == '\0') return false;
  const std::string shown = platform::ShiftJisToUtf8(directory);
  if (!StaysInsideGame(directory)) {
    std::fprintf(stderr, "velmora: ARCHIVE %s: refused: the directory lies outside the game\n", shown.c_str());
    return false;
  }
  const std::string output = parts_.saveDir && parts_.saveDir->Active()
                                 ? parts_.saveDir->WritePath((std::string(directory) + ".arc").c_str())
                                 : std::string(directory) + ".arc";
  if (output.empty()) return false;  // refused by the write place, which said why
  ArchiveBuildResult r = CArchiveBuilder().BuildArchive(directory, output.c_str());
  for (const auto& s : r.skipped)
    std::fprintf(stderr, "velmora: ARCHIVE %s: %s left out: %s\n", shown.c_str(),
                 platform::ShiftJisToUtf8(s.name).c_str(), DescribeSkipReason(s.reason));
  if (!r.written)
    std::fprintf(stderr, "velmora: ARCHIVE %s: cannot write %s\n", shown.c_str(),
                 platform::ShiftJisToUtf8(output).c_str());
  return r.written;
}

bool CHostServices::AddArchive(const char* path) {
  if (!parts_.archives || !path) return false;
  if (parts_.saveDir && parts_.saveDir->Active()) {
    const std::string name = parts_.saveDir->ReadPath(path);
    return !name.empty() && parts_.archives->AddArchive(name.c_str());
  }
  return parts_.archives->AddArchive(path);
}
