// velmora [OPTIONS] [GAME_DIR]: opens the game directory and runs it, in a
// window or headless.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/message_loop.h"
#include "app/options.h"
#include "app/save_dir.h"
#include "app/shell.h"
#include "app/resume.h"
#include "app/state_dump.h"
#include "app/test_picture.h"
#include "app/tick_timer.h"
#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/system_store.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace {

// A temporary this old belongs to no write still going on.
constexpr uint32_t kStaleTemporarySeconds = 10 * 60;

// The command name of an opcode, as the command table spells it.
const char* CommandName(int32_t opcode) {
  for (const Keyword* k = GetKeywordTable(KeywordTable::Commands); k->name; ++k) {
    if (k->number == opcode) return k->name;
  }
  return "?";
}

// One line per executed command: where it stands, what it is, what it gave.
void TraceCommand(const ExecutedCommand& c) {
  std::fprintf(stderr, "trace %s:%d #%d %s -> %d\n", platform::ShiftJisToUtf8(c.file).c_str(), c.line,
               c.index, CommandName(c.opcode), c.result);
}

// The test picture in the window, as before any game runs: what the window
// tests look at.
int ShowTestPicture(platform::IPlatform& p, platform::IWindow& window, uint32_t ticks) {
  CTestPictureShell shell(p, window);
  std::unique_ptr<CTickTimer> timer = StartTimer(p.Timers(), p.Queue());
  window.Show();
  // A full queue only delays the first paint until the timer ticks.
  static_cast<void>(p.Queue().Post(platform::WM_USER, 0, 0));

  MessageLoopOptions loop;
  loop.stopAfterTicks = ticks;
  MessageLoopResult result = RunMessageLoop(
      p.Queue(), p.Clock(),
      [&](const platform::Message& m) {
        shell.WindowProc(m);
        if (m.message == platform::WM_TIMER && timer) timer->Acknowledge();
      },
      loop);
  StopTimer(timer);
  return result.exitCode;
}

// Whether a directory holds a game: its first script, loose or packed.
bool LooksLikeGame(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::exists(dir / "scx.arc", ec) ||
         std::filesystem::exists(dir / "scx" / "init_system.scx", ec);
}

// Whether the current directory holds a game, its names matched as the
// game's own file lookups match them (games made on Windows spell their
// files any way they like).
bool HereIsAGame() {
  std::error_code ec;
  return std::filesystem::exists(platform::ResolvePath("scx.arc"), ec) ||
         std::filesystem::exists(platform::ResolvePath("scx\\init_system.scx"), ec);
}

// The bundled demo, beside the program in a build tree or under share/ once
// installed; empty when there is none.
std::string FindDemo() {
  const std::filesystem::path exe = platform::ExecutablePath();
  if (exe.empty()) return {};
  for (const auto& dir : {exe.parent_path() / "demo", exe.parent_path().parent_path() / "share" / "velmora" / "demo"})
    if (LooksLikeGame(dir)) return dir.string();
  return {};
}

// Decides where the game's writes go and points `saveDir` there. The
// current directory is the game directory by now. `writePlace` gets the
// directory the writes go to (UTF-8, absolute). False when the run cannot
// go on (a named save directory that cannot be used).
bool SetUpWritePlace(const ProgramOptions& o, CSaveDir* saveDir, std::string* writePlace) {
  std::error_code ec;
  const std::string gameDir = std::filesystem::current_path(ec).string();
  const bool writable = !o.saveDir.empty() || platform::CanCreateFilesIn(".");
  const UserDirectories dirs{platform::EnvironmentValue("XDG_DATA_HOME"), platform::EnvironmentValue("HOME")};
  const WritePlaceChoice choice = ChooseWritePlace(o.saveDir, writable, dirs, gameDir);
  *writePlace = gameDir;

  std::string error;
  switch (choice.place) {
    case WritePlace::kGameDirectory:
      return true;
    case WritePlace::kSaveDirectory:
      if (!saveDir->SetDirectory(choice.directory, &error)) {
        std::fprintf(stderr, "velmora: cannot use the save directory: %s\n", error.c_str());
        return false;
      }
      *writePlace = choice.directory;
      return true;
    case WritePlace::kUserPlace:
      if (choice.directory.empty()) {
        error = "neither XDG_DATA_HOME nor HOME names a directory";
      } else if (saveDir->SetDirectory(choice.directory, &error)) {
        std::fprintf(stderr,
                     "velmora: the game directory %s cannot be written; saves, system data and screenshots go to %s\n",
                     gameDir.c_str(), choice.directory.c_str());
        *writePlace = choice.directory;
        return true;
      }
      // Writes then fail as in any directory that cannot be written; the
      // game itself can still be played.
      std::fprintf(stderr,
                   "velmora: the game directory %s cannot be written, and no place of your own for saves can be "
                   "made (%s): saving will not work; --save-dir DIR names one\n",
                   gameDir.c_str(), error.c_str());
      return true;
  }
  return true;
}

// How a run step ended: with the status to exit with, and whether the end
// outputs (the screenshot, the capture's verdict) are still written.
struct RunEnd {
  int exitCode = 0;
  bool writeOutputs = true;
};

// Settles which game runs and where its writes go: the current directory
// becomes the game directory, and only it and the write place stay open to
// the game's names. An exit status when the run cannot go on.
std::optional<int> SettleGame(ProgramOptions& o, CSaveDir* saveDir, std::string* writePlace) {
  const std::string namedGame = o.gameDir;
  // A font file FreeType cannot use is an option that cannot be used, not a
  // game without text.
  if (!o.fontFile.empty()) {
    platform::FontOptions fontOptions;
    fontOptions.overrideFile = o.fontFile;
    std::string why;
    if (!platform::CreateFontService(fontOptions, &why)) {
      std::fprintf(stderr, "velmora: --font %s cannot be used: %s\n", o.fontFile.c_str(), why.c_str());
      return kBadOptionsExit;
    }
  }

  // Started without a game from a directory that is none: play the demo.
  if (o.gameDir.empty() && !o.testPicture && !HereIsAGame()) {
    o.gameDir = FindDemo();
    if (!o.gameDir.empty()) std::fprintf(stderr, "velmora: no game here; playing the demo in %s\n", o.gameDir.c_str());
  }

  std::string error;
  if (!o.gameDir.empty() && !platform::ChangeDirectory(o.gameDir, &error)) {
    std::fprintf(stderr, "velmora: cannot open the game directory %s\n", error.c_str());
    return 1;
  }
  // Said before any window opens: played, such a directory only gives the
  // load failure's box and then a black window.
  if (!namedGame.empty() && !o.testPicture && !HereIsAGame()) {
    std::fprintf(stderr, "velmora: %s holds no game (no scx.arc and no scx/init_system.scx)\n", namedGame.c_str());
    return 1;
  }
  if (o.testPicture) return std::nullopt;
  if (!SetUpWritePlace(o, saveDir, writePlace)) return 1;
  {
    // What a run killed in the middle of a save left. Headless runs take no
    // lock, so another one may be writing here right now: only what no
    // write has touched for a while is taken.
    const int removed = platform::RemoveStaleTemporaries(*writePlace, kStaleTemporarySeconds);
    if (removed > 0)
      std::fprintf(stderr, "velmora: removed %d unfinished save file%s an earlier run left in %s\n", removed,
                   removed == 1 ? "" : "s", writePlace->c_str());
  }
  {
    // From here on the names a game or a save gives reach only the game
    // directory and the write place. The program's own files (the input
    // script, fonts, captures, the state dump, the lock) do not go through
    // the file layer, so they stay wherever the player put them.
    std::error_code ec;
    platform::FileRoots roots;
    roots.gameDir = std::filesystem::current_path(ec).string();
    roots.writeDir = *writePlace;
    if (ec || !platform::ConfineFiles(roots, &error)) {
      std::fprintf(stderr, "velmora: cannot open the game's places: %s\n", ec ? ec.message().c_str() : error.c_str());
      return 1;
    }
  }

  if (!o.dumpStateDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(o.dumpStateDir, ec);
    if (ec || !std::filesystem::is_directory(o.dumpStateDir, ec)) {
      std::fprintf(stderr, "velmora: cannot make the state directory %s: %s\n", o.dumpStateDir.c_str(),
                   ec ? ec.message().c_str() : "not a directory");
      return 1;
    }
  }
  return std::nullopt;
}

// The headless or the window backend, as the options ask.
std::unique_ptr<platform::IPlatform> MakePlatform(const ProgramOptions& o, std::string* error) {
  if (o.headless) {
    platform::HeadlessOptions options;
    options.inputScriptPath = o.input;
    options.dumpFramesDir = o.dumpFrames;
    options.frameEvery = o.frameEvery;
    options.scale = o.scale;
    return platform::CreateHeadlessPlatform(options, error);
  }
  platform::SdlOptions options;
  options.scale = o.scale;
  options.controllerMappingFile = o.controllerMap;
  options.controllers = !o.noControllers;
  return platform::CreateSdlPlatform(options, error);
}

RunEnd RunTestPicture(const ProgramOptions& o, platform::IPlatform& p, platform::IMessageBox& programBox) {
  platform::IWindow* window = p.CreateMainWindow("Velmora", kPictureWidth, kPictureHeight, platform::kMainWindowStyle);
  if (!window) {
    // "Window生成に失敗" / "error"; a real backend has said why.
    if (o.headless) programBox.Show("Window\x90\xB6\x90\xAC\x82\xC9\x8E\xB8\x94\x73", "error", platform::MB_OK);
    return {1, false};
  }
  if (o.fullScreen) window->SetStyle(platform::kFullScreenStyle);
  return {ShowTestPicture(p, *window, o.ticks), true};
}

// Boots the game, runs its message loop and closes it.
RunEnd RunGame(const ProgramOptions& o, platform::IPlatform& p, CSaveDir& saveDir, const std::string& writePlace,
               platform::IMessageBox& programBox) {
  int exitCode = 0;
  std::string error;
  // The sound device the sound system opens when a script starts it; it
  // outlives the shell, which closes every channel first.
  std::unique_ptr<platform::IAudioDeviceFactory> audio;
  if (o.mute) {
    audio = platform::CreateSilentAudio(p.Clock());
  } else if (o.headless && !o.audioOut.empty()) {
    audio = platform::CreateHeadlessAudio(p.Clock(), {o.audioOut}, &error);
    if (!audio) {
      std::fprintf(stderr, "velmora: cannot write the sound: %s\n", error.c_str());
      return {1, false};
    }
  } else if (o.headless) {
    audio = platform::CreateSilentAudio(p.Clock());
  } else {
    audio = platform::CreateSdlAudio(o.audioDevice);
  }
  // Speech is always handed over, so that self-voicing can be switched on
  // during the run; headless runs print what would be said.
  std::unique_ptr<platform::ISpeech> speech;
  if (o.headless) {
    speech = std::make_unique<platform::CRecordingSpeech>(p.Clock(), true);
  } else {
    std::string why;
    speech = platform::CreateSystemSpeech(&why);
    if (!speech && o.selfVoicing)
      std::fprintf(stderr,
                   "velmora: self-voicing is off: no speech program was found (%s); install speech-dispatcher "
                   "or espeak-ng\n",
                   why.c_str());
  }
  bool stateFailed = false;
  // The ticks of the message loop, for the dumps: 0 until it runs.
  CShell* running = nullptr;
  bool loopStarted = false;
  uint32_t loopStart = 0;
  auto dumpExtras = [&] {
    StateDumpExtras extras;
    if (loopStarted) extras.tick = (p.Clock().TickCount() - loopStart) / kTickPeriodMs;
    if (running) extras.timer = running->Timer();
    return extras;
  };
  ShellOptions options;
  options.audio = audio.get();
  if (saveDir.Active()) options.saveDir = &saveDir;
  options.fontFile = o.fontFile;
  options.screenshotDir = writePlace + "/screenshots";
  options.speech = speech.get();
  options.selfVoicing = o.selfVoicing;
  // Window runs keep where the player stopped; headless runs stay
  // repeatable, so they neither keep nor offer a record.
  options.offerResume = !o.noResume;
  if (!o.headless) {
    std::error_code ec;
    const std::string gameDir = std::filesystem::current_path(ec).string();
    if (!ec) options.resumeFile = ResumeRecordPath(platform::EnvironmentValue("XDG_STATE_HOME"), platform::EnvironmentValue("HOME"), gameDir);
  }
  // Headless runs show the same dates every time, from their own clock.
  if (o.headless) options.now = [&p] { return platform::VirtualLocalTime(p.Clock().TickCount()); };
  if (o.trace) options.trace = TraceCommand;
  if (!o.dumpState.empty()) {
    options.atEnd = [&](const CGameSystem& game, const CSystemStore* store) {
      std::string why;
      if (!WriteStateFile(o.dumpState, game, store, &why, dumpExtras())) {
        std::fprintf(stderr, "velmora: cannot write the state: %s\n", why.c_str());
        stateFailed = true;
      }
    };
  }
  CShell shell(p, options);
  running = &shell;
  shell.Boot();
  // A fatal script error in the start-up script ends the program before
  // the window exists.
  if (!shell.Ended()) {
    if (!shell.OpenWindow()) return {1, false};
    if (!CheckDirectXGate(&programBox)) return {1, false};
    if (o.fullScreen || o.windowed) shell.ApplyScreenMode(o.fullScreen);
    MessageLoopOptions loop;
    loop.stopAfterTicks = o.ticks;
    if (!o.dumpStateDir.empty()) {
      loop.everyTicks = o.dumpStateEvery;
      // A dump that cannot be written ends the run there: what follows
      // could not be checked.
      loop.atTicks = [&](uint32_t tick) {
        if (!shell.Game()) return true;
        StateDumpExtras extras = dumpExtras();
        extras.tick = tick;
        std::string why;
        if (WriteStateFile(PeriodicStateFile(o.dumpStateDir, tick), *shell.Game(), shell.Store(), &why, extras))
          return true;
        std::fprintf(stderr, "velmora: cannot write the state: %s\n", why.c_str());
        stateFailed = true;
        return false;
      };
    }
    loopStarted = true;
    loopStart = p.Clock().TickCount();
    MessageLoopResult result = RunMessageLoop(
        p.Queue(), p.Clock(), [&](const platform::Message& m) { shell.WindowProc(m); }, loop);
    exitCode = result.exitCode;
  }
  shell.Finish();
  if (stateFailed || shell.ScriptFailed()) exitCode = 1;
  return {exitCode, true};
}

// The screenshot asked for, and the capture's own verdict.
int WriteEndOutputs(const ProgramOptions& o, platform::IPlatform& p, int exitCode) {
  if (!o.screenshot.empty()) {
    std::string error;
    platform::IFrameCapture* capture = p.Capture();
    if (!capture || !capture->WriteScreenshot(o.screenshot, &error)) {
      std::fprintf(stderr, "velmora: cannot write the screenshot: %s\n",
                   capture ? error.c_str() : "this backend keeps no pictures");
      exitCode = 1;
    }
  }
  if (p.Capture() && !p.Capture()->Error().empty()) exitCode = 1;
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  ProgramOptions o;
  const OptionsResult parsed = ParseOptions(
      argc, argv, DefaultConfigFile(platform::EnvironmentValue("XDG_CONFIG_HOME"), platform::EnvironmentValue("HOME")), &o, std::cout, std::cerr);
  if (!parsed.run) return parsed.exitCode;

  CSaveDir saveDir;
  std::string writePlace;
  if (std::optional<int> status = SettleGame(o, &saveDir, &writePlace)) return *status;

  std::string error;
  std::unique_ptr<platform::IPlatform> p = MakePlatform(o, &error);
  if (!p) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    return 1;
  }
  // From here on SIGTERM, SIGINT and SIGHUP close the game as its close
  // question's OK does.
  std::unique_ptr<platform::ISignalWatch> signals = platform::WatchEndSignals(p->Queue(), &error);
  if (!signals) std::fprintf(stderr, "velmora: signals end the program without saving: %s\n", error.c_str());
  // Without a window the program's own boxes are said on stderr; headless
  // runs answer them from the input script.
  platform::CStderrMessageBox stderrBox;
  platform::IMessageBox& programBox = o.headless ? p->MessageBox() : stderrBox;

  if (int status = 0; !CheckSingleInstance(*p, &status)) return status;

  const RunEnd end = o.testPicture ? RunTestPicture(o, *p, programBox) : RunGame(o, *p, saveDir, writePlace, programBox);
  if (!end.writeOutputs) return end.exitCode;
  return WriteEndOutputs(o, *p, end.exitCode);
}
