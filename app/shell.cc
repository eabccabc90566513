#include "app/shell.h"

#include <cstdio>

#include "app/message_log.h"
#include "app/tick_timer.h"
#include "engine/alias_table.h"
#include "engine/keywords.h"
#include "engine/script.h"
#include "engine/sound_commands.h"
#include "engine/system_store.h"
#include "graphics/mouse_capture.h"
#include "media/archive_table.h"
#include "media/sound_manager.h"

namespace {

// "Window生成に失敗"
constexpr const char* kWindowFailed = "Window\x90\xB6\x90\xAC\x82\xC9\x8E\xB8\x94\x73";
// "ゲームを終了します"
constexpr const char* kQuitQuestion = "\x83\x51\x81\x5B\x83\x80\x82\xF0\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB7";
constexpr const char* kTitle = "Velmora";

constexpr int kMessageWindowObject = 9;
constexpr int kNameWindowObject = 10;
constexpr int kWaitIconObject = 12;

}  // namespace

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
    : platform_(platform), options_(std::move(options)) {}

CShell::~CShell() {
  Shutdown();
  DestroyEngine();
}

void CShell::SetTickMessage(uint32_t message) {
  if (timer_) timer_->tickMessage = message;
}

void CShell::UpdateServices() {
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
  game_->SetServices(s);
}

int CShell::Boot() {
  store_ = std::make_unique<CSystemStore>(&platform_.MessageBox());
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
  int width = store_->Get("winx");
  int height = store_->Get("winy");
  if (width <= 0 || height <= 0) {
    width = kDefaultClientWidth;
    height = kDefaultClientHeight;
  }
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
  UpdateServices();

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

void CShell::WindowProc(const platform::Message& m) {
  using namespace platform;
  // After a fatal script error nothing more happens until the loop ends.
  if (ended_ && m.message != WM_DESTROY) return;
  switch (m.message) {
    case WM_DESTROY:
      platform_.Queue().PostQuit(0);
      break;
    case WM_PAINT:
      if (game_ && window_) game_->PresentFrame(window_, true);
      break;
    case WM_CLOSE:
      OnClose(m.wParam);
      break;
    case WM_TIMER:
      OnTimer();
      break;
    case WM_USER:
      RunEngine();
      Refresh();
      break;
    case WM_SOUNDNOTIFY:
      if (m.wParam == static_cast<uintptr_t>(kChannelVoice) && messageLog_) {
        messageLog_->SetVoicePlaying(m.lParam == 0);
      }
      break;
    default:
      break;
  }
}

void CShell::OnTimer() {
  if (sound_ && sound_->Player()) sound_->Player()->UpdateFades();
  // While the close question is open the tick stays held.
  if (closing_) return;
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
  messageLog_.reset();
  if (capture_) {
    capture_->ReleaseIfCaptured();
    capture_.reset();
  }
  UpdateServices();
}

void CShell::DestroyEngine() {
  // The system data file is written here once settings files are kept.
  sound_.reset();
  systemValues_.reset();
  store_.reset();
  game_.reset();
}
