#include "engine/game_system.h"

#include <cstring>

#include "engine/command_table.h"
#include "engine/message_commands.h"
#include "engine/message_text.h"
#include "engine/script.h"
#include "engine/sound_commands.h"
#include "engine/system_store.h"
#include "graphics/compositor.h"
#include "platform/byte_io.h"
#include "platform/platform.h"

namespace {

// Auto-read waits this many ticks after a voiced message, and this many
// after plain text, before (100 - "timeout") more.
constexpr uint32_t kAutoBaseVoice = 5;
constexpr uint32_t kAutoBaseText = 25;

}  // namespace

CGameSystem::CGameSystem(const GameServices& initial) : services(initial) {
  work.SetMessageBox(services.messageBox);
  script = std::make_unique<CScript>(&work, services.files, services.messageBox);
  // An unknown command or label ends the run; the shell then ends the
  // program, as the engine always has.
  script->SetFatalHandler([this] { fatalError_ = true; });

  backSurface = std::make_unique<CSurface>();
  // The screen size is always within budget.
  static_cast<void>(backSurface->Create(kScreenWidth, kScreenHeight));
  backSurface->opacity = 255;
  backSurface->SetUseAlpha(false);

  maskTransition = std::make_unique<CMaskTransition>(services.files);

  SetServices(services);
  objectStore_ = std::make_unique<CSceneObject[]>(kObjectCount);
  for (int n = 1; n <= kObjectCount; ++n) {
    CSceneObject& object = objectStore_[n - 1];
    object.id = n;
    object.SetServices(&sceneServices);
    objects[n] = &object;
  }

  buttonHigh = kObjectCount;
  buttonLow = 1;
  work.ClearFlags();
  ApplyResult(kResultNext);
  defaultObject = -1;
  focusIndex = -1;
  autopilot = false;
  autopilotStart = 0;
}

CGameSystem::~CGameSystem() = default;

void CGameSystem::SetServices(const GameServices& s) {
  services = s;
  work.SetMessageBox(s.messageBox);
  if (script) {
    script->SetFileSource(s.files);
    script->SetMessageBox(s.messageBox);
  }
  if (maskTransition) maskTransition->SetFileSource(s.files);
  sceneServices.images.files = s.files;
  sceneServices.images.messageBox = s.messageBox;
  sceneServices.fonts = s.fonts;
  sceneServices.queue = s.queue;
  sceneServices.capture = s.capture;
  sceneServices.filters = &filters;
}

CSceneObject* CGameSystem::ObjectAt(int32_t n) const {
  if (n < 1 || n > kObjectCount) return nullptr;
  return objects[n];
}

std::span<CSceneObject> CGameSystem::Objects() {
  return std::span<CSceneObject>(objectStore_.get(), kObjectCount);
}

std::vector<uint8_t>* CGameSystem::SavedScreen(int32_t slot) {
  if (slot < 0 || slot >= kSavedScreenCount) return nullptr;
  return &savedScreens[slot];
}

int32_t CGameSystem::Mode() const { return work.Get("mode"); }

int32_t CGameSystem::SystemValue(const char* name) const {
  return services.store ? services.store->Get(name) : 0;
}

bool CGameSystem::SkipRequested() const {
  return services.store && Mode() == 0 && services.store->GetSkipFlag();
}

bool CGameSystem::AutoOn() const { return SystemValue("auto") > 0; }

void CGameSystem::SetSkip(bool on) {
  if (!services.store || Mode() != 0 || lastCode == kResultChoice) return;
  services.store->SetSkipFlag(on);
  if (const CSceneObject* window = ObjectAt(message_objects::kMessageWindow); window && window->IsShown())
    ShowMessageWindow(true);
}

void CGameSystem::SetAuto(bool on) {
  if (!services.store || Mode() != 0 || lastCode == kResultChoice) return;
  services.store->SetNumber("auto", on ? 1 : 0);
  if (const CSceneObject* window = ObjectAt(message_objects::kMessageWindow); window && window->IsShown())
    ShowMessageWindow(true);
}

void CGameSystem::SetTickMessage(uint32_t message) {
  if (services.tickGate) services.tickGate->SetTickMessage(message);
}

// ---------------------------------------------------------------------------
// The run loop
// ---------------------------------------------------------------------------

int CGameSystem::Run() {
  if (fatalError_) return kResultClose;
  if (Mode() == 0 && (lastCode == kResultClick || lastCode == kResultTimedClick ||
                      lastCode == kResultChoice)) {
    FinishMessage();
  }
  yielded_ = false;
  SetTickMessage(0);
  ApplyResult(kResultNext);
  // The clock only moves on in real time; headless runs, whose clock stands
  // still while commands run, cut their turns by the count alone and stay
  // the same on every run.
  const uint32_t start = services.clock ? services.clock->TickCount() : 0;
  int code = kResultNext;
  for (uint32_t done = 1;; ++done) {
    code = Execute();
    if (ApplyResult(code)) break;
    // Running past the last command: nothing more can be read, so the run
    // stops instead of asking again forever. The engine then idles (no time
    // limit, no click) until a new script is started.
    if (code == kResultEnd) break;
    if (done >= kCommandsPerTurn ||
        (done % 64 == 0 && services.clock && services.clock->TickCount() - start >= kTurnMs)) {
      yielded_ = true;
      break;
    }
  }
  SetTickMessage(platform::WM_TIMER);
  return code;
}

int CGameSystem::Execute() {
  if (fatalError_) return kResultClose;
  if (!script->Advance(1, true)) return fatalError_ ? kResultClose : kResultEnd;
  if (fatalError_) return kResultClose;

  const ScriptArgs& args = script->Args();
  int32_t t1 = args.target1, t2 = args.target2;
  if (defaultObject != -1) {
    if (t1 == -1) t1 = defaultObject;
    if (t2 == -1) t2 = defaultObject;
  }
  CommandContext ctx{*this, args, ObjectAt(t1), ObjectAt(t2)};

  // What the trace reports is where the command stood, before it may move
  // the cursor elsewhere.
  ExecutedCommand done{};
  char file[ScriptFrame::kFileNameSize] = {};
  if (trace_) {
    std::memcpy(file, script->CurrentFrame().fileName, sizeof(file) - 1);
    done.file = file;
    done.index = script->CurrentFrame().cursor;
    done.line = CommandLine(done.index);
    done.opcode = args.opcode;
  }

  int code = DispatchCommand(ctx);
  if (fatalError_) code = kResultClose;
  if (trace_) {
    done.result = code;
    trace_(done);
  }
  return code;
}

bool CGameSystem::ApplyResult(int code) {
  lastCode = static_cast<uint8_t>(code);
  switch (code) {
    case kResultNext:
      waitCounter = 0;
      clickEndsWait = false;
      return false;
    case kResultClick:
      waitCounter = kNoTimeLimit;
      clickEndsWait = true;
      return true;
    case kResultTimedClick:
      clickEndsWait = true;
      return true;
    case kResultChoice:
    case kResultMovie:
    case kResultClose:
      waitCounter = 0;
      clickEndsWait = false;
      return true;
    case kResultAnimation:
      waitCounter = kNoTimeLimit;
      clickEndsWait = false;
      return true;
    case kResultTimed:
      clickEndsWait = false;
      return true;
    default:
      return false;
  }
}

bool CGameSystem::Tick(uint32_t elapsed) {
  // A turn was cut short: nothing moves until the script waits again.
  if (yielded_) return true;
  if (maskTransition->IsActive()) {
    maskTransition->StepMaskTransition();
    backSurface->MarkDirty();
    return false;
  }

  int busy = 0;
  for (CSceneObject& object : Objects()) {
    if (object.Update()) ++busy;
  }
  if (services.messages && services.messages->Update(false)) ++busy;

  if (lastCode == kResultChoice) {
    if (busy == 0) {
      waitCounter = 0;
      clickEndsWait = true;
    }
    return false;
  }

  // The program is closing (the question may have been declined): only
  // its end leaves this state, also with the autopilot on.
  if (lastCode == kResultClose) return false;

  if (autopilot) {
    uint32_t now = services.clock ? services.clock->TickCount() : 0;
    return waitCounter < now - autopilotStart;
  }

  if (AutoOn() && clickEndsWait && waitCounter == kNoTimeLimit) {
    const char* voice = services.messages ? services.messages->GetVoice(-1) : nullptr;
    uint32_t base = voice && *voice ? kAutoBaseVoice : kAutoBaseText;
    int64_t t = static_cast<int64_t>(base) + (100 - SystemValue("timeout"));
    uint32_t idle = services.messages ? services.messages->IdleTicks() : 0;
    return static_cast<int64_t>(idle) >= t;
  }

  const bool skip = SkipRequested();
  if (waitCounter == kNoTimeLimit) {
    if (busy) return false;
    waitCounter = 0;
    return !clickEndsWait || skip;
  }

  if (waitCounter != 0) {
    if (skip) {
      waitCounter = 0;
    } else {
      waitCounter -= elapsed;
    }
    if (static_cast<int32_t>(waitCounter) <= 0) {
      waitCounter = 0;
      return true;
    }
  }

  return clickEndsWait && skip;
}

void CGameSystem::FinishMessage() {
  IMessageText* messages = services.messages;
  if (messages) {
    if (Mode() == 0 && services.store) {
      // Only a message's own flag is marked: a message without a number has
      // none, and must not set a setting flag below the read flags.
      int32_t flag = messages->GetReadFlag(-1);
      // The message number wraps as the message log keeps it.
      services.store->SetReadFlag(static_cast<int32_t>(static_cast<uint32_t>(flag) - CSystemStore::kReadFlagBase));
    }
    messages->Update(true);
    messages->ShowWaitIcon(0, 0, false);
  }
  if (ISoundPlayer* player = services.sound ? services.sound->Player() : nullptr) {
    player->SetFadeRange(kChannelVoice, 0, 100);
    player->SetVolume(kChannelVoice, 1);
    player->SetFadeStep(kChannelVoice, -1);
  }
  voiceFile[0] = '\0';
  hitMap.Reset();
  waitCounter = 0;
  clickEndsWait = false;
}

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------

bool CGameSystem::ComposeFrame() {
  return ::ComposeFrame(Objects(), *backSurface, maskTransition->IsActive());
}

void CGameSystem::PresentFrame(platform::IDisplayOutput* out, bool whole) {
  CRect r = whole ? backSurface->FullRect() : backSurface->dirty;
  r.Intersect(backSurface->FullRect());
  if (!whole) backSurface->dirty.SetEmpty();
  if (!out || r.IsEmpty()) return;
  out->Present(backSurface->Pixels(), backSurface->Width(), backSurface->Height(),
               backSurface->Width(), platform::PresentRect{r.left, r.top, r.right, r.bottom});
}

bool CGameSystem::RefreshScreen(platform::IDisplayOutput* out) {
  if (!ComposeFrame()) return false;
  PresentFrame(out, false);
  return true;
}

// ---------------------------------------------------------------------------
// The engine block of a save
// ---------------------------------------------------------------------------

void CGameSystem::SaveEngineBlock(CByteWriter& out) const {
  out.Text(voiceFile, kVoiceFileSize);
  out.U32(waitCounter);
  out.U8(clickEndsWait ? 1 : 0);
  out.U8(lastCode);
  out.U8(0);
  out.U8(static_cast<uint8_t>(defaultObject));
  out.U32(kEngineBlockReserved);
  out.U8(buttonHigh);
  out.U8(buttonLow);
  out.Text(dateText, kDateTextSize);
  out.Text(commentText, kCommentTextSize);
}

bool CGameSystem::LoadEngineBlock(CByteReader& in) {
  if (in.remaining() < kEngineBlockSize) return false;
  in.Text(voiceFile, kVoiceFileSize);
  waitCounter = in.U32();
  clickEndsWait = in.U8() != 0;
  lastCode = in.U8();
  in.Skip(1);
  defaultObject = static_cast<int8_t>(in.U8());
  in.Skip(4);
  buttonHigh = in.U8();
  buttonLow = in.U8();
  in.Text(dateText, kDateTextSize);
  in.Text(commentText, kCommentTextSize);
  return in.ok();
}

// ---------------------------------------------------------------------------
// Tracing
// ---------------------------------------------------------------------------

int32_t CGameSystem::CommandLine(int32_t index) const {
  int64_t offset = script->CommandOffset(index);
  if (offset < 0 || !script->HasText()) return 0;
  // Preprocessing turns blanks and line feeds into NUL but keeps every CR.
  const uint8_t* text = script->Text();
  int32_t line = 1;
  for (int64_t i = 0; i < offset; ++i) {
    if (text[i] == '\r') ++line;
  }
  return line;
}
