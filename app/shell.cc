#include "app/shell.h"

#include <cstdio>

#include "app/edit_box.h"
#include "app/environment.h"
#include "app/hotkeys.h"
#include "app/message_log.h"
#include "app/overlay.h"
#include "app/pad_input.h"
#include "app/resume.h"
#include "app/rewind.h"
#include "app/save_data.h"
#include "app/system_scripts.h"
#include "app/save_slots.h"
#include "app/self_voicing.h"
#include "app/settings.h"
#include "app/host_services.h"
#include "app/tick_timer.h"
#include "engine/alias_table.h"
#include "engine/keywords.h"
#include "engine/message_commands.h"
#include "engine/script.h"
#include "engine/host_commands.h"
#include "engine/sound_commands.h"
#include "engine/system_store.h"
#include "graphics/display.h"
#include "graphics/mouse_capture.h"
#include "graphics/scene_object.h"
#include "graphics/thumbnail.h"
#include "media/archive_table.h"
#include "media/sound_manager.h"
#include "platform/platform.h"

namespace {

// "Window生成に失敗"
constexpr const char* kWindowFailed = "Window\x90\xB6\x90\xAC\x82\xC9\x8E\xB8\x94\x73";
// "ゲームを終了します"
constexpr const char* kQuitQuestion = "\x83\x51\x81\x5B\x83\x80\x82\xF0\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB7";
constexpr const char* kTitle = "Velmora";
// The resume question, UTF-8 (the box takes Shift-JIS).
constexpr const char* kResumeQuestionJapanese = "前回の続きから再開しますか？";
constexpr const char* kResumeQuestionEnglish = "Continue from where you stopped last time?";

// A held Shift or Ctrl keeps auto-read's idle count past any wait.
constexpr uint32_t kSkipIdleTicks = 999999999;
// The longest dropped path taken, as the drop buffer holds it.
constexpr size_t kDropPathLength = 127;

// The overlay's layers, the note over the key list.
constexpr int kKeyListLayer = 0;
constexpr int kNoteLayer = 1;
constexpr int kDialogLayer = 2;  // over both
// How long a note stays, in ms of the platform clock.
constexpr uint32_t kNoteMs = 3000;
// Where screenshots go without a folder of the player's.
constexpr const char* kScreenshotFolder = "screenshots";

}  // namespace

bool CheckSingleInstance(platform::IPlatform& platform, int* exitCode) {
  *exitCode = 0;
  switch (platform.LockSingleInstance(kInstanceLockName)) {
    case platform::InstanceLock::Acquired:
      return true;
    case platform::InstanceLock::AlreadyRunning:
      // The running copy is asked to come forward; the user is told either
      // way, since a window manager may still keep it back.
      if (platform.RaiseOtherInstance(kInstanceLockName)) {
        std::fprintf(stderr, "velmora: another copy is already running; its window was brought forward\n");
      } else {
        std::fprintf(stderr, "velmora: another copy is already running (its window could not be brought forward)\n");
      }
      return false;
    case platform::InstanceLock::Failed:
      // Ending without a word would leave the player guessing.
      std::fprintf(stderr,
                   "velmora: cannot make the lock that keeps a second copy from starting (it goes in "
                   "XDG_RUNTIME_DIR, else in velmora in your cache directory, ~/.cache/velmora: a directory of "
                   "yours that only you may write)\n");
      *exitCode = 1;
      break;
  }
  return false;
}

bool CheckDirectXGate(platform::IMessageBox* messageBox) {
  CSystemVersionSource source;
  CEnvironment environment(&source);
  return environment.CheckDirectX(messageBox);
}

// The master volumes the sound layer keeps, in the system store.
class CSystemValues : public ISystemValues {
 public:
  explicit CSystemValues(CSystemStore& store) : store_(store) {}
  int32_t Get(const char* name) override { return store_.Get(name); }
  void SetNumber(const char* name, int32_t value) override { store_.SetNumber(name, value); }

 private:
  CSystemStore& store_;
};

CShell::CShell(platform::IPlatform& platform, ShellOptions options)
    : platform_(platform),
      options_(std::move(options)),
      environment_(std::make_unique<CEnvironment>(&versions_)),
      services_(std::make_unique<CHostServices>()),
      voicing_(std::make_unique<CSelfVoicing>(options_.speech)),
      pad_(std::make_unique<CPadInput>()),
      rewind_(std::make_unique<CRewindHistory>()) {
  voicing_->SetEnabled(options_.selfVoicing);
  // Headless runs keep their scripted answers and show the box in the
  // captured frames; in a window the player answers it there.
  headless_ = std::string_view(platform_.Name()) == "headless";
  const bool headless = headless_;
  IDialogPresenter& presenter = *this;
  if (headless) {
    boxes_ = std::make_unique<CWindowMessageBox>(platform_.Queue(), presenter, nullptr, &platform_.MessageBox(),
                                                 std::function<void(const std::string&)>(),
                                                 DialogAnswers::kFallback);
  } else {
    earlyBox_ = std::make_unique<platform::CStderrMessageBox>();
    boxes_ = std::make_unique<CWindowMessageBox>(
        platform_.Queue(), presenter, nullptr, earlyBox_.get(), [this](const std::string& utf8) {
          if (voicing_ && voicing_->Enabled()) voicing_->Announce(utf8);
        });
  }
  hotkeys_ = std::make_unique<CHotkeys>(
      [this](uint32_t key) { return aliases_ && aliases_->keyBindings().FindValueByNumber(key) != nullptr; },
      voicing_->Available());
  hotkeys_->SetGameKeys([this] { return aliases_ ? BoundKeys(aliases_->keyBindings()) : std::vector<GameKey>(); });
  hotkeys_->SetGameText([this] {
    return game_ && game_->script->HasText()
               ? std::string(reinterpret_cast<const char*>(game_->script->Text()), game_->script->TextSize())
               : std::string();
  });
}

CShell::~CShell() {
  Shutdown();
  DestroyEngine();
}

void CShell::SetTickMessage(uint32_t message) {
  if (timer_) timer_->tickMessage = message;
}

void CShell::UpdateServices() {
  ShellParts& parts = services_->Parts();
  parts.game = game_.get();
  parts.slots = slots_.get();
  parts.editBox = editBox_.get();
  parts.nameDialog = nameDialog_;
  parts.platform = &platform_;
  parts.store = store_.get();
  parts.display = &display_;
  parts.sound = sound_.get();
  parts.environment = environment_.get();
  parts.opener = &platform_.Opener();
  parts.archives = archives_.get();
  parts.saveDir = options_.saveDir;
  parts.movieServices.clock = &platform_.Clock();
  parts.movieServices.audio = options_.audio;
  parts.queue = &platform_.Queue();
  parts.setMovie = [this](IShellMovie* movie, std::function<void()> stop) { SetMovie(movie, std::move(stop)); };
  if (!game_) return;
  GameServices s;
  s.files = archives_.get();
  s.messageBox = boxes_.get();
  s.queue = &platform_.Queue();
  s.clock = &platform_.Clock();
  s.fonts = fonts_.get();
  s.capture = capture_.get();
  s.store = store_.get();
  s.aliases = aliases_.get();
  s.messages = messageLog_.get();
  s.sound = sound_.get();
  s.tickGate = this;
  s.systemScripts = this;
  s.systemData = settings_.get();
  s.host = services_.get();
  game_->SetServices(s);
}

bool CShell::EnterSystemScript(const char* path) {
  if (!game_) return false;
  if (!slots_) return false;
  return ::EnterSystemScript(*game_, *slots_, path);
}

void CShell::LeaveSystemScript() {
  if (game_) ::LeaveSystemScript(*game_);
}

int CShell::Boot() {
  store_ = std::make_unique<CSystemStore>(boxes_.get());
  // No system data file is in use until a script reads one.
  settings_ = std::make_unique<CSettings>(store_.get(), options_.saveDir);
  settings_->ForgetPath();
  aliases_ = std::make_unique<CAliasTables>();
  archives_ = std::make_unique<CArchiveTable>(&aliases_->aliases());
  archives_->InitArchives();

  std::string error;
  platform::FontOptions fontOptions;
  fontOptions.overrideFile = options_.fontFile;
  fonts_ = platform::CreateFontService(fontOptions, &error);
  if (!fonts_) std::fprintf(stderr, "velmora: text cannot be drawn: %s\n", error.c_str());
  boxes_->SetFonts(fonts_.get());

  game_ = std::make_unique<CGameSystem>();
  if (options_.trace) game_->SetTraceHook(options_.trace);
  SaveSlotServices slotServices;
  slotServices.game = game_.get();
  slotServices.saveDir = options_.saveDir;
  slotServices.now = options_.now;
  slotServices.isGameScript = [this](const char* name) { return archives_ && IsGameScript(*archives_, name); };
  slotServices.saveFailed = [this](const std::string& utf8) { ShowNote(utf8); };
  // A load starts what can be rewound afresh.
  slotServices.gameApplied = [this] {
    if (rewind_) rewind_->Clear();
  };
  slots_ = std::make_unique<CSaveSlots>(slotServices);
  systemValues_ = std::make_unique<CSystemValues>(*store_);
  sound_ = std::make_unique<CSoundCommands>(
      game_->work, systemValues_.get(), archives_.get(), [this]() -> std::unique_ptr<ISoundPlayer> {
        SoundServices services;
        services.clock = &platform_.Clock();
        services.queue = &platform_.Queue();
        services.messageBox = boxes_.get();
        services.files = archives_.get();
        return std::make_unique<CSoundManager>(options_.audio, window_, services);
      });
  UpdateServices();

  // Without the archive the scripts are read as loose files.
  static_cast<void>(archives_->AddArchive(kScriptArchive));
  // A script that cannot be read has said so; Run then ends at once.
  static_cast<void>(game_->script->LoadMainScript(kStartupScript));
  int code = game_->Run();
  if (game_->FatalError()) End();
  return code;
}

bool CShell::OpenWindow() {
  if (!game_ || ended_) return false;
  int width = kDefaultClientWidth;
  int height = kDefaultClientHeight;
  ScreenClientSize(platform_, store_.get(), &width, &height);
  window_ = platform_.CreateMainWindow(kTitle, width, height, platform::kMainWindowStyle);
  if (!window_) {
    // With no window to draw it in, the box would only repeat on stderr
    // what the backend has said there already, and less of it.
    if (std::string_view(platform_.Name()) == "headless") boxes_->Show(kWindowFailed, "error", platform::MB_OK);
    return false;
  }

  MessageLogServices logServices;
  logServices.store = store_.get();
  logServices.aliases = aliases_.get();
  logServices.queue = &platform_.Queue();
  logServices.sound = [this]() -> ISoundPlayer* { return sound_ ? sound_->Player() : nullptr; };
  logServices.skipRequested = [this] { return game_ && game_->SkipRequested(); };
  logServices.messageStarted = [this](const char* label, const char* text) {
    if (voicing_) voicing_->OnMessage(label, text);
  };
  messageLog_ = std::make_unique<CMessageLog>(logServices);
  messageLog_->SetObjects(game_->ObjectAt(message_objects::kMessageWindow), game_->ObjectAt(message_objects::kNameWindow),
                          game_->ObjectAt(message_objects::kWaitIcon));
  capture_ = std::make_unique<CMouseCapture>(window_);
  output_ = std::make_unique<COverlayOutput>(window_);
  overlay_ = std::make_unique<CShellOverlay>(fonts_.get());
  timer_ = StartTimer(platform_.Timers(), platform_.Queue());
  // Auto-read and skip are always off at start.
  store_->SetNumber("auto", 0);
  store_->SetSkipFlag(false);
  // The text entry box, hidden; Enter in it runs the engine.
  if (platform::ITextInputServices* text = platform_.TextInput()) {
    editBox_ = std::make_unique<CEditBox>(&text->TextEntry(), window_, fonts_.get(), &game_->work);
    editBox_->Subclass([this] {
      RunEngine();
      Refresh();
      if (game_) ClearFocus(*game_);
    });
    nameDialog_ = &text->NameDialog();
  }
  slots_->Services().window = output_.get();
  slots_->ClearSlots();
  UpdateServices();
  // What the start-up script asked of the window (the display, dropped
  // files) is done now that it exists.
  services_->WindowOpened();

  window_->Show();
  // A full queue already holds messages that wake the loop again.
  static_cast<void>(platform_.Queue().Post(platform::WM_USER, 0, 0));
  return true;
}

void CShell::RunEngine() {
  if (!game_) return;
  game_->Run();
  // A turn cut short goes on as soon as the window has had its messages;
  // headless runs go on at the next tick, so that --ticks bounds them and
  // every run cuts the same turns.
  // A full queue already holds messages that wake the loop again.
  if (game_->Yielded() && !headless_) static_cast<void>(platform_.Queue().Post(platform::WM_USER, 0, 0));
  if (game_->FatalError()) {
    End();
    return;
  }
  AfterRun();
}

bool CShell::AtPlayerWait() const {
  if (!game_ || game_->Yielded() || game_->FatalError() || game_->Mode() != 0) return false;
  const uint8_t code = game_->lastCode;
  return code == kResultClick || code == kResultTimedClick || code == kResultChoice;
}

void CShell::AfterRun() {
  if (!game_ || !rewind_ || game_->Yielded() || game_->Mode() != 0) return;
  // The story's end: nothing before it can be gone back to.
  if (game_->lastCode == kResultClose) {
    rewind_->Clear();
    return;
  }
  if (!AtPlayerWait()) return;
  const ScriptFrame* mainFrame = game_->script->Frame(0);
  const std::string mainScript = mainFrame ? mainFrame->fileName : "";
  if (!resumeAsked_) {
    resumeAsked_ = true;
    titleScript_ = lastMainScript_ = mainScript;
    // A resumed story has taken its own snapshot.
    if (OfferResume() || !AtPlayerWait()) return;
  }
  // Gone back to: neither a new snapshot nor a way into the title.
  const bool again = skipSnapshot_;
  skipSnapshot_ = false;
  if (!again && mainScript != lastMainScript_ && mainScript == titleScript_) rewind_->Clear();
  lastMainScript_ = mainScript;
  if (again) return;
  const int32_t opcode = game_->script->Args().opcode;
  if (opcode == op::MESWAIT || opcode == op::AUTOWAIT || game_->lastCode == kResultChoice)
    rewind_->Push(CaptureSnapshot(*game_));
}

bool CShell::ApplyRecord(const uint8_t* data, size_t size) {
  if (!game_) return false;
  game_->SetSkip(false);
  game_->SetAuto(false);
  if (!ApplyState(*game_, data, size, true, true, true, output_.get())) return false;
  if (game_->lastCode != kResultChoice) {
    // The restored wait is entered again, as a load does; the message on
    // show is not the one the player has just passed.
    game_->lastCode = kResultNext;
    game_->script->RepeatCurrent();
    RunEngine();
  }
  Refresh();
  return true;
}

bool CShell::Rewind() {
  if (!rewind_ || !AtPlayerWait() || closing_ || MoviePlaying() || boxes_->Showing()) return false;
  if (editBox_ && editBox_->IsVisible()) return false;
  const SaveRecord* previous = rewind_->StepBack();
  if (!previous) return false;
  skipSnapshot_ = true;
  const bool applied = ApplyRecord(previous->data.get(), previous->size);
  skipSnapshot_ = false;
  if (!applied) return false;
  if (voicing_) voicing_->OnRewind(GameIsJapanese());
  return true;
}

bool CShell::GameIsJapanese() const {
  if (!game_ || !game_->script->HasText()) return false;
  const std::string_view text(reinterpret_cast<const char*>(game_->script->Text()), game_->script->TextSize());
  return LanguageOfText(text) == KeyListLanguage::kJapanese;
}

bool CShell::OfferResume() {
  if (options_.resumeFile.empty() || !options_.offerResume || !game_) return false;
  SaveRecord record;
  std::string why;
  const ScriptNameCheck isGameScript = [this](const char* name) { return archives_ && IsGameScript(*archives_, name); };
  switch (ReadResumeRecord(options_.resumeFile, isGameScript, &record, &why)) {
    case ResumeRead::kMissing:
      return false;
    case ResumeRead::kRefused:
      std::fprintf(stderr, "velmora: where the last run stopped is not offered: %s: %s\n",
                   platform::PrintableText(options_.resumeFile).c_str(), why.c_str());
      return false;
    case ResumeRead::kRead:
      break;
  }
  const std::string question =
      platform::Utf8ToShiftJis(GameIsJapanese() ? kResumeQuestionJapanese : kResumeQuestionEnglish);
  if (boxes_->Show(question.c_str(), kTitle, platform::MB_OKCANCEL | platform::MB_ICONQUESTION) != platform::IDOK)
    return false;
  if (!game_ || closing_ || ended_) return false;
  // What is rewound from here is the resumed story's.
  rewind_->Clear();
  if (!ApplyRecord(record.data.get(), record.size)) return false;
  // A choice is taken up where it stood, without a run that would keep it.
  if (rewind_->Empty() && AtPlayerWait()) rewind_->Push(CaptureSnapshot(*game_));
  return true;
}

void CShell::WriteResume() {
  if (options_.resumeFile.empty() || !game_ || !game_->backSurface || !rewind_) return;
  const SaveRecord* current = rewind_->Current();
  if (!current) return;
  // The thumbnail shows the story: inside a menu, as it stood when the menu
  // opened.
  std::vector<uint8_t> thumbnail;
  SaveRecordLayout l;
  if (game_->Mode() != 0 && slots_ && slots_->SlotData(0) &&
      FindSaveRecordParts(slots_->SlotData(0), slots_->SlotSize(0), &l)) {
    thumbnail.assign(slots_->SlotData(0), slots_->SlotData(0) + l.thumbnailSize);
  } else {
    thumbnail = game_->backSurface->MakeThumbnail(kThumbnailDivisor);
  }
  SaveRecord record = ResumeRecordOf(*current, thumbnail);
  if (!record.data) return;
  char date[kDateTextSize];
  StampDate(date, options_.now ? options_.now() : platform::CurrentLocalTime());
  // The record was just made whole, so the date field is there.
  static_cast<void>(SetRecordDate(record.data.get(), record.size, date));
  std::string why;
  if (!WriteResumeRecord(options_.resumeFile, record.data.get(), record.size, &why))
    std::fprintf(stderr, "velmora: where this run stopped is not kept: %s: %s\n",
                 platform::PrintableText(options_.resumeFile).c_str(), why.c_str());
}

bool CShell::Refresh() {
  if (!game_ || !output_) return false;
  const bool changed = game_->RefreshScreen(output_.get());
  if (repaintWhole_) {
    // A movie drew over the window: all of the picture goes back on it.
    repaintWhole_ = false;
    game_->PresentFrame(output_.get(), true);
    return true;
  }
  return changed;
}

void CShell::SetMovie(IShellMovie* movie, std::function<void()> stop) {
  movie_ = movie;
  stopMovie_ = std::move(stop);
}

bool CShell::MoviePlaying() const { return movie_ && movie_->IsPlaying(); }

void CShell::StopMovie() {
  IShellMovie* movie = movie_;
  movie_ = nullptr;
  if (movie) repaintWhole_ = true;
  if (movie && stopMovie_) stopMovie_();
  stopMovie_ = nullptr;
  if (timer_) timer_->Acknowledge();
}

bool CShell::InputAccepted() const { return game_ && game_->clickEndsWait && !MoviePlaying(); }

void CShell::WindowProc(const platform::Message& m) {
  using namespace platform;
  // After a fatal script error nothing more happens until the loop ends.
  if (ended_ && m.message != WM_DESTROY) return;
  if (m.message == WM_PADBUTTON || m.message == WM_PADDEVICE) {
    // Ahead of the movie's filter: a pad's A ends a movie as Return does.
    OnPad(m);
  } else if (!(editBox_ && editBox_->WindowProc(m)) && !MovieFilter(m) && !OnHotkey(m)) {
    // What no stage takes has nothing more to do here: the backends handle
    // the window's own defaults.
    MainHandler(m);
  }
  NoteFocus();
}

bool CShell::MovieFilter(const platform::Message& m) {
  using namespace platform;
  if (!MoviePlaying()) return false;
  auto endMovie = [this] {
    StopMovie();
    RunEngine();
    Refresh();
  };
  switch (m.message) {
    case WM_DESTROY:
      platform_.Queue().PostQuit(0);
      return true;
    case WM_CLOSE: {
      closing_ = true;
      // A signal's close asks nothing, whatever plays.
      if (m.wParam == kCloseOnSignal) {
        CloseProgram();
        return true;
      }
      int answer = boxes_->Show(kQuitQuestion, kTitle, MB_OKCANCEL | MB_ICONQUESTION);
      if (answer == IDOK) {
        CloseProgram();
      } else {
        closing_ = false;
        if (timer_) timer_->Acknowledge();
      }
      return true;
    }
    case WM_KEYDOWN:
      if (m.wParam == VK_RETURN || m.wParam == VK_SPACE) endMovie();
      return true;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      endMovie();
      return true;
    case WM_MOVIENOTIFY:
      if (!movie_->CollectEvents()) endMovie();
      return true;
    default:
      // Everything else of the engine is held while a movie plays.
      return true;
  }
}

bool CShell::MainHandler(const platform::Message& m) {
  using namespace platform;
  const int32_t mode = game_ ? game_->Mode() : -1;
  switch (m.message) {
    case WM_CREATE:
    case WM_ERASEBKGND:
    case WM_NOTIFY:
    case WM_COMMAND:
    case WM_FADEDONE:
    case WM_TEXTDONE:
      return true;
    case WM_DESTROY:
      platform_.Queue().PostQuit(0);
      return true;
    case WM_PAINT:
      if (game_ && output_) game_->PresentFrame(output_.get(), true);
      return true;
    case WM_CLOSE:
      OnClose(m.wParam);
      return true;
    case WM_TIMER:
      OnTimer();
      return true;
    case WM_DISPLAYCHANGE:
      if (display_) display_->ReapplyWindowStyle();
      return true;
    case WM_KEYDOWN:
      return OnKeyDown(static_cast<uint32_t>(m.wParam), mode);
    case WM_KEYUP:
      if (m.wParam != VK_SHIFT && m.wParam != VK_CONTROL) return false;
      OnKeyUp(static_cast<uint32_t>(m.wParam), mode);
      return true;
    case WM_SYSCOMMAND:
      // The window has no maximised form.
      return (m.wParam & 0xFFF0u) == SC_MAXIMIZE;
    case WM_NCMOUSEMOVE:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      OnMouse(m);
      return true;
    case WM_MOUSEWHEEL:
      if (InputAccepted()) OnStep(WheelDelta(m.wParam) / -WHEEL_DELTA, mode);
      return true;
    case WM_DROPFILES:
      OnDropFiles(m.wParam);
      return true;
    case WM_USER:
      // Boxes that came before the window are read now, before the game
      // goes on.
      boxes_->ShowDeferred();
      RunEngine();
      Refresh();
      return true;
    case WM_SOUNDNOTIFY:
      // Only the voice channel matters: the message window's voice mark.
      if (m.wParam == static_cast<uintptr_t>(kChannelVoice)) {
        if (messageLog_) messageLog_->SetVoicePlaying(m.lParam == 0);
        if (voicing_) voicing_->OnVoice(m.lParam == 0);
      }
      return true;
    default:
      return false;
  }
}

bool CShell::OnKeyDown(uint32_t key, int32_t mode) {
  using namespace platform;
  if (!InputAccepted()) return true;
  if (mode == 0 && aliases_) {
    if (const char* script = aliases_->keyBindings().FindValueByNumber(key)) {
      EnterSystemScript(script);
      RunEngine();
      Refresh();
      return true;
    }
  }
  switch (key) {
    case VK_RETURN:
    case VK_SPACE: {
      // The focused button is pressed and released where it stands.
      const int32_t focused = FocusedButton(*game_);
      int32_t x = 0, y = 0;
      ObjectPosition(*game_, focused, &x, &y);
      if (CSceneObject* button = game_->ObjectAt(focused)) button->OnButtonDown(x, y);
      game_->hitMap.OnDown(x, y);
      game_->hitMap.OnUp(x, y);
      if (DispatchEvent(*game_)) RunEngine();
      if (game_) ClearFocus(*game_);
      Refresh();
      return true;
    }
    case VK_SHIFT:
    case VK_CONTROL:
      if (mode != 0) return true;
      // Auto-repeat of the held key must not switch again.
      if (!skipKeyHeld_) {
        game_->SetSkip(true);
        game_->SetAuto(false);
        if (messageLog_) messageLog_->SetIdleTicks(kSkipIdleTicks);
        Refresh();
      }
      skipKeyHeld_ = true;
      return true;
    case VK_ESCAPE:
      if (OnCancel(*game_)) RunEngine();
      Refresh();
      if (game_) ClearFocus(*game_);
      return true;
    case VK_PRIOR:
      OnStep(-1, mode);
      return true;
    case VK_NEXT:
      OnStep(1, mode);
      return true;
    case VK_BACK:
    case VK_TAB:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      return true;
    default:
      return false;
  }
}

void CShell::OnKeyUp(uint32_t, int32_t mode) {
  if (mode != 0 || !game_) return;
  game_->SetSkip(false);
  game_->SetAuto(false);
  Refresh();
  skipKeyHeld_ = false;
}

void CShell::OnStep(int32_t step, int32_t mode) {
  if (!InputAccepted()) return;
  if (mode == kModeNoPaging) return;
  if (mode != 0) {
    if (OnPage(*game_, step)) RunEngine();
    return;
  }
  if (step <= 0) {
    EnterSystemScript(kShortLogScript);
    RunEngine();
    Refresh();
    return;
  }
  // Turned toward the player the wheel reads on, as a click on the text.
  if (OnClick(*game_)) RunEngine();
  Refresh();
  if (game_) game_->work.SetNumber("exec", kCmdDown);
}

void CShell::OnMouse(const platform::Message& m) {
  using namespace platform;
  const uint32_t msg = m.message;
  const bool release = msg == WM_LBUTTONUP || msg == WM_RBUTTONUP;
  int32_t x = PointX(m.lParam), y = PointY(m.lParam);

  if (release) {
    // Any click ends skip and auto-read; while the engine is busy that is
    // all it does.
    if (!InputAccepted()) {
      if (game_ && game_->SkipRequested()) game_->SetSkip(false);
      return;
    }
    game_->SetSkip(false);
    game_->SetAuto(false);
    Refresh();
  }
  if (release || msg == WM_MOUSEMOVE || msg == WM_NCMOUSEMOVE) {
    if (!InputAccepted()) return;
    if (msg == WM_NCMOUSEMOVE && !(capture_ && capture_->confining)) return;
    if (capture_) capture_->Constrain(&x, &y);
    if (game_) game_->hitMap.OnMove(x, y);
  }

  // A message box's own loop may deliver pointer messages while one is
  // being handled; those are dropped.
  if (!InputAccepted() || closing_ || !game_ || inMouseHandler_) return;
  inMouseHandler_ = true;
  switch (msg) {
    case WM_MOUSEMOVE:
      ClearFocus(*game_);
      break;
    case WM_LBUTTONDOWN:
      ClearFocus(*game_);
      if (capture_) capture_->Capture(nullptr);
      game_->hitMap.OnDown(x, y);
      break;
    case WM_LBUTTONUP:
      ClearFocus(*game_);
      game_->hitMap.OnUp(x, y);
      if (capture_) capture_->Release();
      break;
    case WM_RBUTTONDOWN:
      ClearFocus(*game_);
      if (capture_) capture_->Capture(nullptr);
      break;
    case WM_RBUTTONUP:
      ClearFocus(*game_);
      game_->hitMap.OnCancel(x, y);
      if (capture_) capture_->Release();
      break;
    default:
      break;
  }
  if (DispatchEvent(*game_)) RunEngine();
  Refresh();
  inMouseHandler_ = false;
}

void CShell::OnDropFiles(uintptr_t drop) {
  std::vector<std::string> paths;
  if (!window_ || !window_->TakeDroppedFiles(drop, &paths)) return;
  for (std::string& path : paths) {
    if (!game_) break;
    if (path.size() > kDropPathLength) path.resize(kDropPathLength);
    // A script that cannot be read has said so; the engine then ends at once.
    static_cast<void>(game_->script->LoadMainScript(path.c_str()));
    // Another story: nothing of the one before can be gone back to.
    if (rewind_) rewind_->Clear();
    RunEngine();
    Refresh();
  }
}

void CShell::OnTimer() {
  if (noteShown_ && platform_.Clock().TickCount() - noteShownAt_ >= kNoteMs) HideNote();
  if (sound_ && sound_->Player()) sound_->Player()->UpdateFades();
  // While the close question is open or a movie plays the tick stays held.
  if (closing_ || MoviePlaying()) return;
  if (game_ && services_->ProgramWaitOver()) {
    RunEngine();
    Refresh();
  }
  if (game_) {
    if (game_->Tick(CGameSystem::kTickMs)) RunEngine();
    Refresh();
  }
  if (timer_) timer_->Acknowledge();
}

void CShell::OnClose(uintptr_t wParam) {
  closing_ = true;
  if (wParam == 0) {
    int answer = boxes_->Show(kQuitQuestion, kTitle,
                                             platform::MB_OKCANCEL | platform::MB_ICONQUESTION);
    if (answer != platform::IDOK) {
      closing_ = false;
      if (timer_) timer_->Acknowledge();
      // A full queue already holds messages that wake the loop again.
      if (game_ && game_->script->Args().opcode == op::EXIT) static_cast<void>(platform_.Queue().Post(platform::WM_USER, 0, 0));
      return;
    }
  }
  CloseProgram();
}

void CShell::CloseProgram() {
  WriteResume();
  if (!endReported_ && options_.atEnd && game_) options_.atEnd(*game_, store_.get());
  endReported_ = true;
  Shutdown();
  DestroyEngine();
  ended_ = true;
  if (window_) window_->Destroy();
  else platform_.Queue().PostQuit(0);
}

void CShell::End() {
  if (!endReported_ && options_.atEnd && game_) options_.atEnd(*game_, store_.get());
  endReported_ = true;
  ended_ = true;
  // The box has said what went wrong; the status says that it did.
  scriptFailed_ = true;
  platform_.Queue().PostQuit(1);
}

void CShell::Finish() {
  if (!endReported_ && options_.atEnd && game_) options_.atEnd(*game_, store_.get());
  endReported_ = true;
  Shutdown();
  DestroyEngine();
}

void CShell::Shutdown() {
  if (archives_) archives_->CloseArchives();
  StopTimer(timer_);
  if (sound_) sound_->SoundOff();
  DisplayOff(&display_);
  messageLog_.reset();
  if (capture_) {
    capture_->ReleaseIfCaptured();
    capture_.reset();
  }
  services_->CloseMovie();
  StopMovie();
  if (output_) {
    for (int n = 0; n < COverlayOutput::kLayerCount; ++n) output_->SetLayer(n, nullptr);
  }
  keyListShown_ = noteShown_ = false;
  editBox_.reset();
  nameDialog_ = nullptr;
  if (slots_) slots_->FreeSlots();
  UpdateServices();
}

void CShell::DestroyEngine() {
  if (settings_ && store_) settings_->SaveSystemData();
  sound_.reset();
  systemValues_.reset();
  store_.reset();
  if (settings_) settings_->SetStore(nullptr);
  game_.reset();
  slots_.reset();
  settings_.reset();
}

// ---------------------------------------------------------------------------
// The program's own keys and pictures
// ---------------------------------------------------------------------------

bool CShell::OnHotkey(const platform::Message& m) {
  if (!hotkeys_ || !game_) return false;
  switch (hotkeys_->OnKey(m)) {
    case Hotkey::kNone: return false;
    case Hotkey::kFullScreen: ToggleFullScreen(); return true;
    case Hotkey::kScreenshot: TakeScreenshot(); return true;
    case Hotkey::kKeyList: ToggleKeyList(); return true;
    case Hotkey::kSelfVoicing: ToggleSelfVoicing(); return true;
    // With nothing to go back to the key does nothing.
    case Hotkey::kRewind: static_cast<void>(Rewind()); return true;
  }
  return false;
}

void CShell::ApplyScreenMode(bool full) {
  if (services_ && services_->HasDisplay()) {
    // Refused or already in that mode: the picture stays as it is.
    static_cast<void>(SwitchScreenMode(services_.get(), store_.get(), full));
    return;
  }
  if (window_) window_->SetStyle(full ? platform::kFullScreenStyle : platform::kWindowModeStyle);
}

void CShell::ToggleFullScreen() {
  // The same switch as the game's screen-mode command, so its own setting
  // follows.
  // Refused or already in that mode: the picture stays as it is.
  if (services_) static_cast<void>(SwitchScreenMode(services_.get(), store_.get(), !services_->IsFullScreen()));
}

void CShell::TakeScreenshot() {
  if (!game_ || !game_->backSurface) return;
  // The game's picture as it stands, without the program's own pictures.
  Refresh();
  const std::string dir = options_.screenshotDir.empty() ? kScreenshotFolder : options_.screenshotDir;
  std::string path, error;
  const platform::LocalTime now = options_.now ? options_.now() : platform::CurrentLocalTime();
  if (SaveScreenshot(*game_->backSurface, dir, now, &path, &error)) {
    std::fprintf(stderr, "velmora: screenshot saved to %s\n", path.c_str());
    ShowNote("Screenshot saved to " + path);
  } else {
    std::fprintf(stderr, "velmora: screenshot not saved: %s\n", error.c_str());
    ShowNote("Screenshot not saved: " + error);
  }
}

void CShell::ToggleKeyList() {
  if (!overlay_ || !hotkeys_) return;
  keyListShown_ = !keyListShown_;
  SetOverlayLayer(kKeyListLayer, [this]() -> const CSurface* {
    if (!keyListShown_) return nullptr;
    const CSurface* back = game_ ? game_->backSurface.get() : nullptr;
    const int w = back && back->IsCreated() ? back->Width() : kDefaultClientWidth;
    const int h = back && back->IsCreated() ? back->Height() : kDefaultClientHeight;
    return &overlay_->MakeKeyList(hotkeys_->KeyList(), w, h);
  });
}

void CShell::ToggleSelfVoicing() {
  if (!voicing_ || !voicing_->Available()) return;
  const bool on = !voicing_->Enabled();
  voicing_->SetEnabled(on);
  voicing_->Announce(on ? "Self-voicing on" : "Self-voicing off");
}

void CShell::ShowNote(const std::string& utf8) {
  if (!overlay_) return;
  noteShown_ = true;
  noteShownAt_ = platform_.Clock().TickCount();
  SetOverlayLayer(kNoteLayer, [this, &utf8]() -> const CSurface* { return &overlay_->MakeNote(utf8); });
}

void CShell::HideNote() {
  noteShown_ = false;
  SetOverlayLayer(kNoteLayer, [] { return static_cast<const CSurface*>(nullptr); });
}

bool CShell::CanPresent() const { return window_ && !window_->IsDestroyed() && output_; }

void CShell::PictureSize(int* width, int* height) const {
  const CSurface* back = game_ ? game_->backSurface.get() : nullptr;
  *width = back && back->IsCreated() ? back->Width() : kDefaultClientWidth;
  *height = back && back->IsCreated() ? back->Height() : kDefaultClientHeight;
}

void CShell::PresentWithPanel(const CSurface* panel) {
  if (!output_) return;
  // Not a refresh: a box can open in the middle of a command, and what the
  // window shows is the picture as last presented.
  CRect area = output_->SetLayer(kDialogLayer, nullptr);
  if (panel) area.Union(output_->SetLayer(kDialogLayer, panel));
  if (game_ && game_->backSurface) game_->backSurface->Present(output_.get(), &area);
}

void CShell::SetOverlayLayer(int n, const std::function<const CSurface*()>& build) {
  if (!output_) return;
  // Taken away first: the picture is rebuilt in place, and the area it
  // covered before must be given back too.
  CRect area = output_->SetLayer(n, nullptr);
  if (const CSurface* picture = build()) area.Union(output_->SetLayer(n, picture));
  Refresh();
  if (game_ && game_->backSurface) game_->backSurface->Present(output_.get(), &area);
}

// ---------------------------------------------------------------------------
// Game controllers
// ---------------------------------------------------------------------------

void CShell::OnPad(const platform::Message& m) {
  using namespace platform;
  if (!pad_) return;
  if (m.message == WM_PADDEVICE) {
    std::fprintf(stderr, "velmora: game controller %ld %s\n", static_cast<long>(m.lParam),
                 m.wParam ? "connected" : "disconnected");
    // What it held is let go, so that skip does not stay on.
    if (!m.wParam) {
      for (const PadAction& a : pad_->ReleaseAll()) SendKey(a.keyMessage, a.key);
    }
    return;
  }
  const PadAction a = pad_->OnButton(static_cast<uint32_t>(m.wParam), m.lParam != 0);
  if (a.move != PadDirection::kNone) MovePadFocus(a.move);
  if (a.keyMessage) SendKey(a.keyMessage, a.key);
}

void CShell::MovePadFocus(PadDirection direction) {
  if (!InputAccepted() || closing_ || (editBox_ && editBox_->IsVisible())) return;
  const std::vector<FocusCandidate> candidates = FocusCandidates(*game_);
  const int32_t current = FocusedButton(*game_);
  const int32_t next = NextFocus(candidates, current, direction);
  if (next < 0 || next == current) return;
  if (!FocusButton(*game_, next)) return;
  // As the pointer would: the button left behind stops being pointed at.
  if (DispatchEvent(*game_)) RunEngine();
  Refresh();
}

void CShell::SendKey(uint32_t message, uint32_t key) {
  using namespace platform;
  // While the text entry box is shown it has the keyboard, and its keys
  // arrive as the box hands them on.
  if (message == WM_KEYDOWN && editBox_ && editBox_->IsVisible()) {
    WindowProc(Message{WM_TEXTENTRYKEYDOWN, key, KeyDownLParam(false)});
    return;
  }
  WindowProc(Message{message, key, message == WM_KEYDOWN ? KeyDownLParam(false) : KeyUpLParam()});
}

void CShell::NoteFocus() {
  const int32_t focused = game_ ? FocusedButton(*game_) : -1;
  if (focused == spokenFocus_) return;
  spokenFocus_ = focused;
  if (focused < 0 || !voicing_) return;
  const CSceneObject* button = game_->ObjectAt(focused);
  const char* caption = button ? button->text.Text() : nullptr;
  voicing_->OnFocus(caption ? caption : "");
}
