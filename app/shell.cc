#include "app/shell.h"

#include <cstdio>

#include "app/edit_box.h"
#include "app/environment.h"
#include "app/message_log.h"
#include "app/save_data.h"
#include "app/save_slots.h"
#include "app/settings.h"
#include "app/shell_adapters.h"
#include "app/tick_timer.h"
#include "engine/alias_table.h"
#include "engine/keywords.h"
#include "engine/script.h"
#include "engine/sound_commands.h"
#include "engine/system_store.h"
#include "graphics/display.h"
#include "graphics/mouse_capture.h"
#include "media/archive_table.h"
#include "media/sound_manager.h"
#include "platform/platform.h"

namespace {

// "Window生成に失敗"
constexpr const char* kWindowFailed = "Window\x90\xB6\x90\xAC\x82\xC9\x8E\xB8\x94\x73";
// "ゲームを終了します"
constexpr const char* kQuitQuestion = "\x83\x51\x81\x5B\x83\x80\x82\xF0\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB7";
constexpr const char* kTitle = "Velmora";

constexpr int kMessageWindowObject = 9;
constexpr int kNameWindowObject = 10;
constexpr int kWaitIconObject = 12;

// A held Shift or Ctrl keeps auto-read's idle count past any wait.
constexpr uint32_t kSkipIdleTicks = 999999999;
// The longest dropped path taken, as the drop buffer holds it.
constexpr size_t kDropPathLength = 127;

}  // namespace

bool CheckSingleInstance(platform::IPlatform& platform) {
  switch (platform.LockSingleInstance(kInstanceLockName)) {
    case platform::InstanceLock::Acquired:
      return true;
    case platform::InstanceLock::AlreadyRunning:
      // The other copy's window is out of reach of this process here; the
      // user is told instead.
      std::fprintf(stderr, "velmora: another copy is already running\n");
      return false;
    case platform::InstanceLock::Failed:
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
      services_(std::make_unique<CShellServices>()) {}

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
  s.messageBox = &platform_.MessageBox();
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
  s.shell = services_.get();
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
  store_ = std::make_unique<CSystemStore>(&platform_.MessageBox());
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

  game_ = std::make_unique<CGameSystem>();
  if (options_.trace) game_->SetTraceHook(options_.trace);
  SaveSlotServices slotServices;
  slotServices.game = game_.get();
  slotServices.saveDir = options_.saveDir;
  slots_ = std::make_unique<CSaveSlots>(slotServices);
  systemValues_ = std::make_unique<CSystemValues>(*store_);
  sound_ = std::make_unique<CSoundCommands>(
      game_->work, systemValues_.get(), archives_.get(), [this]() -> std::unique_ptr<ISoundPlayer> {
        SoundServices services;
        services.clock = &platform_.Clock();
        services.queue = &platform_.Queue();
        services.messageBox = &platform_.MessageBox();
        services.files = archives_.get();
        return std::make_unique<CSoundManager>(options_.audio, window_, services);
      });
  UpdateServices();

  // Without the archive the scripts are read as loose files.
  archives_->AddArchive(kScriptArchive);
  game_->script->LoadMainScript(kStartupScript);
  int code = game_->Run();
  if (game_->FatalError()) End();
  return code;
}

bool CShell::OpenWindow() {
  if (!game_ || ended_) return false;
  int width = kDefaultClientWidth;
  int height = kDefaultClientHeight;
  ClientSize(store_.get(), &width, &height);
  window_ = platform_.CreateMainWindow(kTitle, width, height, platform::kMainWindowStyle);
  if (!window_) {
    platform_.MessageBox().Show(kWindowFailed, "error", platform::MB_OK);
    return false;
  }

  MessageLogServices logServices;
  logServices.store = store_.get();
  logServices.aliases = aliases_.get();
  logServices.queue = &platform_.Queue();
  logServices.sound = [this]() -> ISoundPlayer* { return sound_ ? sound_->Player() : nullptr; };
  logServices.skipRequested = [this] { return game_ && game_->SkipRequested(); };
  messageLog_ = std::make_unique<CMessageLog>(logServices);
  messageLog_->SetObjects(game_->ObjectAt(kMessageWindowObject), game_->ObjectAt(kNameWindowObject),
                          game_->ObjectAt(kWaitIconObject));
  capture_ = std::make_unique<CMouseCapture>(window_);
  timer_ = StartTimer(platform_.Timers(), platform_.Queue());
  // Auto-read and skip are always off at start.
  store_->SetNumber("auto", 0);
  store_->SetSkipFlag(false);
  // The text entry box, hidden; Enter in it runs the engine.
  if (platform::ITextInputServices* text = platform::TextInputServicesOf(platform_)) {
    editBox_ = std::make_unique<CEditBox>(&text->TextEntry(), window_, fonts_.get(), &game_->work);
    editBox_->Subclass([this] {
      RunEngine();
      Refresh();
      if (game_) ClearFocus(*game_);
    });
    nameDialog_ = &text->NameDialog();
  }
  slots_->Services().window = window_;
  slots_->ClearSlots();
  UpdateServices();
  // What the start-up script asked of the window (the display, dropped
  // files) is done now that it exists.
  services_->WindowOpened();

  window_->Show();
  platform_.Queue().Post(platform::WM_USER, 0, 0);
  return true;
}

void CShell::RunEngine() {
  if (!game_) return;
  game_->Run();
  if (game_->FatalError()) End();
}

bool CShell::Refresh() { return game_ && window_ && game_->RefreshScreen(window_); }

void CShell::SetMovie(IShellMovie* movie, std::function<void()> stop) {
  movie_ = movie;
  stopMovie_ = std::move(stop);
}

bool CShell::MoviePlaying() const { return movie_ && movie_->IsPlaying(); }

void CShell::StopMovie() {
  IShellMovie* movie = movie_;
  movie_ = nullptr;
  if (movie && stopMovie_) stopMovie_();
  stopMovie_ = nullptr;
  if (timer_) timer_->posted = 0;
}

bool CShell::InputAccepted() const { return game_ && game_->clickEndsWait && !MoviePlaying(); }

void CShell::WindowProc(const platform::Message& m) {
  // After a fatal script error nothing more happens until the loop ends.
  if (ended_ && m.message != platform::WM_DESTROY) return;
  if (editBox_ && editBox_->WindowProc(m)) return;
  if (MovieFilter(m)) return;
  MainHandler(m);
  // What neither stage takes has nothing more to do here: the backends
  // handle the window's own defaults.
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
      int answer = platform_.MessageBox().Show(kQuitQuestion, kTitle, MB_OKCANCEL | MB_ICONQUESTION);
      if (answer == IDOK) {
        CloseProgram();
      } else {
        closing_ = false;
        if (timer_) timer_->posted = 0;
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
      if (game_ && window_) game_->PresentFrame(window_, true);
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
      RunEngine();
      Refresh();
      return true;
    case WM_SOUNDNOTIFY:
      // Only the voice channel matters: the message window's voice mark.
      if (m.wParam == static_cast<uintptr_t>(kChannelVoice) && messageLog_) {
        messageLog_->SetVoicePlaying(m.lParam == 0);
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
      game_->hitMap.x = x;
      game_->hitMap.y = y;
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
    game_->script->LoadMainScript(path.c_str());
    RunEngine();
    Refresh();
  }
}

void CShell::OnTimer() {
  if (sound_ && sound_->Player()) sound_->Player()->UpdateFades();
  // While the close question is open or a movie plays the tick stays held.
  if (closing_ || MoviePlaying()) return;
  if (game_) {
    if (game_->Tick(CGameSystem::kTickMs)) RunEngine();
    Refresh();
  }
  if (timer_) timer_->posted = 0;
}

void CShell::OnClose(uintptr_t wParam) {
  closing_ = true;
  if (wParam == 0) {
    int answer = platform_.MessageBox().Show(kQuitQuestion, kTitle,
                                             platform::MB_OKCANCEL | platform::MB_ICONQUESTION);
    if (answer != platform::IDOK) {
      closing_ = false;
      if (timer_) timer_->posted = 0;
      if (game_ && game_->script->Args().opcode == op::EXIT) platform_.Queue().Post(platform::WM_USER, 0, 0);
      return;
    }
  }
  CloseProgram();
}

void CShell::CloseProgram() {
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
  platform_.Queue().PostQuit(0);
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
