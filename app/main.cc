// velmora [OPTIONS] [GAME_DIR]: opens the game directory and runs it, in a
// window or headless.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/message_loop.h"
#include "app/save_dir.h"
#include "app/shell.h"
#include "app/state_dump.h"
#include "app/test_picture.h"
#include "app/tick_timer.h"
#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/system_store.h"
#include "platform/platform.h"

namespace {

constexpr const char* kVersion = "velmora 0.1.0";

// Names given on the command line are meant from where the program was
// started, not from the game directory it changes into.
std::string FromStartDirectory(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.string();
}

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
  p.Queue().Post(platform::WM_USER, 0, 0);

  MessageLoopOptions loop;
  loop.stopAfterTicks = ticks;
  MessageLoopResult result = RunMessageLoop(
      p.Queue(), p.Clock(),
      [&](const platform::Message& m) {
        shell.WindowProc(m);
        if (m.message == platform::WM_TIMER && timer) timer->posted = 0;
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

// The bundled demo, beside the program in a build tree or under share/ once
// installed; empty when there is none.
std::string FindDemo() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  for (const auto& dir : {exe.parent_path() / "demo", exe.parent_path().parent_path() / "share" / "velmora" / "demo"})
    if (LooksLikeGame(dir)) return dir.string();
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Velmora: plays visual novels made for the original Windows engine."};
  cli.set_version_flag("--version", kVersion);
  std::string gameDir;
  bool headless = false;
  std::string input;
  uint32_t ticks = 0;
  std::string dumpFrames;
  int frameEvery = 1;
  std::string screenshot;
  bool fullScreen = false;
  bool windowed = false;
  bool mute = false;
  std::string audioOut;
  cli.add_option("GAME_DIR", gameDir, "The game directory (default: the current directory)");
  cli.add_flag("--headless", headless, "Run without a window, on virtual time, as fast as possible");
  cli.add_option("--input", input, "Input script of timed events (headless)")->check(CLI::ExistingFile);
  cli.add_option("--ticks", ticks, "Stop after N ticks of 40 ms");
  cli.add_option("--dump-frames", dumpFrames, "Write presented frames as PNG files into DIR (headless)");
  cli.add_option("--frame-every", frameEvery, "With --dump-frames: write every Nth frame")
      ->check(CLI::PositiveNumber);
  cli.add_option("--screenshot", screenshot, "Write the last picture as a PNG file at the end");
  bool testPicture = false;
  bool trace = false;
  std::string dumpState;
  std::string fontFile;
  cli.add_flag("--test-picture", testPicture, "Show the test picture instead of running a game");
  cli.add_flag("--trace", trace, "Print every executed script command to stderr");
  cli.add_option("--dump-state", dumpState, "Write the engine's state as JSON into FILE when the run ends");
  std::string saveDirName;
  cli.add_option("--save-dir", saveDirName,
                 "Write saves, the system data file and built archives into DIR, and read them from there first");
  cli.add_option("--font", fontFile, "Draw all text with this font file")->check(CLI::ExistingFile);
  auto* muteFlag = cli.add_flag("--mute", mute, "Play without sound (the game runs as with a sound card)");
  cli.add_option("--audio-out", audioOut, "Write the whole run's sound as a WAV file into FILE (headless)")
      ->excludes(muteFlag);
  auto* full = cli.add_flag("--fullscreen", fullScreen, "Start in full screen");
  auto* win = cli.add_flag("--window", windowed, "Start in a window (the default)");
  full->excludes(win);
  CLI11_PARSE(cli, argc, argv);

  if (!headless && (!input.empty() || !dumpFrames.empty() || !audioOut.empty())) {
    std::fprintf(stderr, "velmora: --input, --dump-frames and --audio-out need --headless\n");
    return 2;
  }
  audioOut = FromStartDirectory(audioOut);
  input = FromStartDirectory(input);
  dumpFrames = FromStartDirectory(dumpFrames);
  screenshot = FromStartDirectory(screenshot);
  dumpState = FromStartDirectory(dumpState);
  fontFile = FromStartDirectory(fontFile);
  saveDirName = FromStartDirectory(saveDirName);

  // Started without a game from a directory that is none: play the demo.
  if (gameDir.empty() && !testPicture && !LooksLikeGame(std::filesystem::current_path())) {
    gameDir = FindDemo();
    if (!gameDir.empty()) std::fprintf(stderr, "velmora: no game here; playing the demo in %s\n", gameDir.c_str());
  }

  std::string error;
  CSaveDir saveDir;
  if (!saveDirName.empty() && !saveDir.SetDirectory(saveDirName, &error)) {
    std::fprintf(stderr, "velmora: cannot use the save directory: %s\n", error.c_str());
    return 1;
  }
  if (!gameDir.empty() && !platform::ChangeDirectory(gameDir, &error)) {
    std::fprintf(stderr, "velmora: cannot open the game directory %s\n", error.c_str());
    return 1;
  }

  std::unique_ptr<platform::IPlatform> p;
  if (headless) {
    platform::HeadlessOptions options;
    options.inputScriptPath = input;
    options.dumpFramesDir = dumpFrames;
    options.frameEvery = frameEvery;
    p = platform::CreateHeadlessPlatform(options, &error);
  } else {
    p = platform::CreateSdlPlatform({}, &error);
  }
  if (!p) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    return 1;
  }

  if (!CheckSingleInstance(*p)) return 0;

  int exitCode = 0;
  if (testPicture) {
    platform::IWindow* window =
        p->CreateMainWindow("Velmora", kPictureWidth, kPictureHeight, platform::kMainWindowStyle);
    if (!window) {
      // "Window生成に失敗" / "error"
      p->MessageBox().Show("Window\x90\xB6\x90\xAC\x82\xC9\x8E\xB8\x94\x73", "error", platform::MB_OK);
      return 0;
    }
    if (fullScreen) window->SetStyle(platform::kFullScreenStyle);
    exitCode = ShowTestPicture(*p, *window, ticks);
  } else {
    // The sound device the sound system opens when a script starts it; it
    // outlives the shell, which closes every channel first.
    std::unique_ptr<platform::IAudioDeviceFactory> audio;
    if (mute) {
      audio = platform::CreateSilentAudio(p->Clock());
    } else if (headless && !audioOut.empty()) {
      audio = platform::CreateHeadlessAudio(p->Clock(), {audioOut}, &error);
      if (!audio) {
        std::fprintf(stderr, "velmora: cannot write the sound: %s\n", error.c_str());
        return 1;
      }
    } else if (headless) {
      audio = platform::CreateSilentAudio(p->Clock());
    } else {
      audio = platform::CreateSdlAudio();
    }
    bool stateFailed = false;
    ShellOptions options;
    options.audio = audio.get();
    if (saveDir.Active()) options.saveDir = &saveDir;
    options.fontFile = fontFile;
    if (trace) options.trace = TraceCommand;
    if (!dumpState.empty()) {
      options.atEnd = [&](const CGameSystem& game, const CSystemStore* store) {
        std::string why;
        if (!WriteStateFile(dumpState, game, store, &why)) {
          std::fprintf(stderr, "velmora: cannot write the state: %s\n", why.c_str());
          stateFailed = true;
        }
      };
    }
    CShell shell(*p, options);
    shell.Boot();
    // A fatal script error in the start-up script ends the program before
    // the window exists.
    if (!shell.Ended()) {
      if (!shell.OpenWindow()) return 0;
      if (!CheckDirectXGate(&p->MessageBox())) return 0;
      if (fullScreen) shell.Window()->SetStyle(platform::kFullScreenStyle);
      MessageLoopOptions loop;
      loop.stopAfterTicks = ticks;
      MessageLoopResult result = RunMessageLoop(
          p->Queue(), p->Clock(), [&](const platform::Message& m) { shell.WindowProc(m); }, loop);
      exitCode = result.exitCode;
    }
    shell.Finish();
    if (stateFailed) exitCode = 1;
  }

  if (!screenshot.empty()) {
    platform::IFrameCapture* capture = p->Capture();
    if (!capture || !capture->WriteScreenshot(screenshot, &error)) {
      std::fprintf(stderr, "velmora: cannot write the screenshot: %s\n",
                   capture ? error.c_str() : "this backend keeps no pictures");
      exitCode = 1;
    }
  }
  if (p->Capture() && !p->Capture()->Error().empty()) exitCode = 1;
  return exitCode;
}
