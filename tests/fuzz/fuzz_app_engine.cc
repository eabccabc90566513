// Arbitrary script text played through the whole program on the headless
// platform: the shell boots a small game whose start-up script is the input,
// opens the window and runs a few hundred ticks of virtual time, so every
// command family (scene, message, sound, shell, flow, saves) is reached the
// way a game reaches it.
//
// The input is the text of scx\init_system.scx. A line ";@sub" starts the
// text of scx\sub.scx (for CALL and JUMP into another file), a line
// ";@input" the input script of the run (docs/input-script.md; without one
// the run clicks its way along), and a line ";@savedir" anywhere sends the
// writes to a save directory instead of the game directory.
//
// The game lives in a scratch directory made once per process and emptied
// before every input. The process may write only beneath it, the temporary
// directory and what the fuzzer itself writes to (where the kernel can hold
// it to that), so no script can reach the checkout or the rest of the
// machine whatever the engine lets through.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/message_loop.h"
#include "app/save_dir.h"
#include "app/shell.h"
#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/script.h"
#include "platform/headless/input_script.h"
#include "platform/platform.h"
#include "tests/fuzz/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Ticks of 40 ms per input: long enough for fades, waits and menus to run
// their course, short enough that a second holds many inputs.
constexpr uint32_t kTicks = 240;
// Input events later than this would only keep a dialog waiting.
constexpr uint64_t kLastInputTick = kTicks + 20;
// Work per input, in commands. The engine runs a script until it waits, so
// a loop without a wait would hold one tick for ever: past this budget the
// script is cut off and the run ends. Commands that take in the whole screen
// or every object, or write files (a save's thumbnail, a frozen screen)
// count for many.
constexpr int kCommandBudget = 4000;
constexpr int kScreenCommandCost = 100;
constexpr const char* kScreenCommands[] = {
    "SAVEDATA", "LOADDATA", "RESTORE",    "REBUILD",   "BGLOCK",  "SAVESCREEN", "LOADSCREEN", "ALLFADEOUT",
    "EXFADEOUT", "SAMNAIL", "SCANDATA",   "ARCHIVE",   "COMBINE", "FILTER",     "ZOOMREAD",   "CREATE",
    "COPY",      "FILL",    "MOVIE",      "READSYSDAT", "SYSSET", "OPENARCHIVE", "INITALL",
};

int CommandCost(int32_t opcode) {
  static const std::vector<int32_t> screen = [] {
    std::vector<int32_t> opcodes;
    for (const char* name : kScreenCommands) opcodes.push_back(CScript::LookupKeyword(KeywordTable::Commands, name));
    return opcodes;
  }();
  for (int32_t o : screen)
    if (o == opcode) return kScreenCommandCost;
  return 1;
}

// Clicks through messages and waits, opens both short menus and asks to
// close. (A screenshot costs more than the rest of a run: inputs ask for
// one with their own input script.)
constexpr const char* kDefaultInput =
    "4 click 400 300\n+6 click 400 300\n+6 key return\n+6 click 400 300\n+6 click 400 300\n"
    "+6 click 400 300\n+6 click 400 300\n+6 key space\n+6 click 400 300\n+6 click 400 300\n"
    "+6 rclick 400 300\n+6 click 400 300\n+6 wheel 1\n+6 wheel -1\n+6 key escape\n"
    "+6 click 400 300\n+6 key ctrl\n+6 click 400 300\n+6 click 10 10\n+6 click 790 590\n"
    "+6 click 400 300\n+6 answer yes\n+6 close\n";

void Put16(std::string& b, uint32_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// An uncompressed bottom-up BMP: 24-bit colour, or 8-bit grey (a mask).
std::string Bmp(int width, int height, int bits, uint32_t seed) {
  const uint32_t stride = (static_cast<uint32_t>(width) * (bits / 8) + 3) & ~3u;
  const uint32_t palette = bits == 8 ? 1024 : 0;
  std::string b = "BM";
  Put32(b, 54 + palette + stride * height);
  Put32(b, 0);
  Put32(b, 54 + palette);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(width));
  Put32(b, static_cast<uint32_t>(height));
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(bits));
  Put32(b, 0);
  Put32(b, stride * height);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, bits == 8 ? 256 : 0);
  Put32(b, 0);
  for (uint32_t i = 0; i < palette / 4; ++i) Put32(b, i * 0x010101u);
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width * (bits / 8); ++x) row += static_cast<char>((x * 37 + y * 11 + seed) & 0xFF);
    row.resize(stride, '\0');
    b += row;
  }
  return b;
}

// A 32-bit top-down TGA with a gradient of alpha.
std::string Tga(int width, int height) {
  std::string b(12, '\0');
  b[2] = 2;
  Put16(b, static_cast<uint32_t>(width));
  Put16(b, static_cast<uint32_t>(height));
  b += static_cast<char>(32);
  b += static_cast<char>(0x28);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) Put32(b, (static_cast<uint32_t>(x * 255 / width) << 24) | 0x3060A0u);
  return b;
}

// A tenth of a second of 16-bit PCM at 44100 Hz.
std::string Wav(int channels) {
  const uint32_t frames = 4410;
  const uint32_t data = frames * 2 * channels;
  std::string b = "RIFF";
  Put32(b, 36 + data);
  b += "WAVEfmt ";
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(channels));
  Put32(b, 44100);
  Put32(b, 44100 * 2 * channels);
  Put16(b, static_cast<uint32_t>(2 * channels));
  Put16(b, 16);
  b += "data";
  Put32(b, data);
  for (uint32_t i = 0; i < frames * channels; ++i) Put16(b, static_cast<uint32_t>((i * 523) & 0x3FFF));
  return b;
}

// A file of the source tree; empty when it cannot be read.
std::string ReadSource(const char* name) {
  std::ifstream in(fs::path(VELMORA_SOURCE_DIR) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct FixtureFile {
  const char* name;
  std::string bytes;
};

// The rest of the game: the two menus the engine opens by itself, pictures,
// masks and sounds under the names the commands make up.
const std::vector<FixtureFile>& Fixture() {
  static const std::vector<FixtureFile> files = {
      {"scx/S_SHORT_HIDE.scx", "/MESCLS\r\n/KEYWAIT\r\n/RESTORE [0]\r\n/SYSTEMMODE\r\n"},
      {"scx/S_SHORT_LOG.scx",
       "/MESCLS\r\n/CREATE <DATA1> {0,0,300,80}\r\n/SETTEXTAREA <DATA1> {0,0,300,80}\r\n"
       "/DRAWLOG <DATA1> [0]\r\n/KEYWAIT\r\n/INIT <DATA1>\r\n/RESTORE [0]\r\n/SYSTEMMODE\r\n"},
      {"scx/S_MENU.scx", "/SET 'menu' \"1\"\r\n/KEYWAIT [200]\r\n/SYSTEMMODE\r\n"},
      {"bg/a.bmp", Bmp(32, 24, 24, 1)},
      {"bg/b.bmp", Bmp(160, 120, 24, 2)},
      {"bg/black.bmp", Bmp(8, 8, 24, 0)},
      {"bg/white.bmp", Bmp(8, 8, 24, 255)},
      {"chr/c.tga", Tga(40, 60)},
      {"sys/button.bmp", Bmp(64, 24, 24, 3)},
      {"obj/mask_A00.bmp", Bmp(16, 12, 8, 4)},
      {"obj/mask_A01.bmp", Bmp(16, 12, 8, 5)},
      {"se/se_001.wav", Wav(1)},
      {"bgm/m01.wav", Wav(2)},
      {"voice/00001.wav", Wav(1)},
      // A tiny movie from the movie target's seeds, so that MOVIE plays.
      {"movie/op.mpg", ReadSource("tests/fuzz/corpus/media_movie/mpeg1.ts")},
  };
  return files;
}

// ---- The scratch game ----

class CScratchGame {
 public:
  CScratchGame() : dir_("fuzz_app_engine") {
    std::vector<fs::path> writable = fuzz::FuzzerOutputs();
    writable.push_back(dir_.Path());
    writable.push_back(fuzz::TempDirectory());
    fuzz::HoldWritesBeneath(writable, "fuzz_app_engine");
  }

  fs::path Game() const { return dir_.Path() / "game"; }
  fs::path Saves() const { return dir_.Path() / "save"; }
  fs::path Shots() const { return dir_.Path() / "shots"; }

  // A fresh copy of the game with these scripts; whatever the last input
  // wrote is gone.
  void Reset(std::string_view main, std::string_view sub) {
    std::error_code ec;
    for (const fs::path& dir : {Game(), Saves(), Shots()}) fs::remove_all(dir, ec);
    for (const FixtureFile& f : Fixture()) fuzz::WriteBytes(Game() / f.name, f.bytes);
    fuzz::WriteBytes(Game() / "scx/init_system.scx", main);
    fuzz::WriteBytes(Game() / "scx/sub.scx", sub);
  }

 private:
  fuzz::CScratchDir dir_;
};

struct Sections {
  std::string_view main, sub, input;
  bool saveDir = false;
};

// Where a line "marker" starts, or npos.
size_t FindLine(std::string_view text, std::string_view marker) {
  for (size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + 1)) {
    if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r') return at;
  }
  return std::string_view::npos;
}

Sections Split(std::string_view text) {
  Sections s;
  s.saveDir = FindLine(text, ";@savedir") != std::string_view::npos;
  const size_t input = FindLine(text, ";@input");
  if (input != std::string_view::npos) {
    s.input = text.substr(input + 7);
    text = text.substr(0, input);
  }
  const size_t sub = FindLine(text, ";@sub");
  if (sub != std::string_view::npos) {
    s.sub = text.substr(sub + 5);
    text = text.substr(0, sub);
  }
  s.main = text;
  return s;
}

// The input section when it parses and keeps to the run, else the default.
std::string InputFor(std::string_view section) {
  if (section.empty()) return kDefaultInput;
  std::vector<platform::InputEvent> events;
  std::string error;
  if (!platform::ParseInputScript(section, &events, &error)) return kDefaultInput;
  for (const platform::InputEvent& e : events)
    if (e.tick > kLastInputTick) return kDefaultInput;
  return std::string(section);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::UseAbsoluteFuzzerPaths(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CScratchGame scratch;
  const Sections sections = Split(std::string_view(reinterpret_cast<const char*>(data), size));
  scratch.Reset(sections.main, sections.sub);
  fuzz::CEnterDirectory enter(scratch.Game());

  platform::HeadlessOptions headless;
  headless.inputScript = InputFor(sections.input);
  std::string error;
  std::unique_ptr<platform::IPlatform> p = platform::CreateHeadlessPlatform(headless, &error);
  if (!p) {
    headless.inputScript = kDefaultInput;
    p = platform::CreateHeadlessPlatform(headless, &error);
    if (!p) {
      std::fprintf(stderr, "fuzz_app_engine: no headless platform: %s\n", error.c_str());
      std::abort();
    }
  }
  std::unique_ptr<platform::IAudioDeviceFactory> audio = platform::CreateSilentAudio(p->Clock());

  CSaveDir saveDir;
  if (sections.saveDir && !saveDir.SetDirectory(scratch.Saves().string(), &error)) {
    std::fprintf(stderr, "fuzz_app_engine: no save directory: %s\n", error.c_str());
    std::abort();
  }

  CShell* running = nullptr;
  int commands = 0;
  ShellOptions options;
  options.audio = audio.get();
  if (saveDir.Active()) options.saveDir = &saveDir;
  options.screenshotDir = scratch.Shots().string();
  options.now = [&p] { return platform::VirtualLocalTime(p->Clock().TickCount()); };
  options.trace = [&](const ExecutedCommand& c) {
    const bool wasWithin = commands <= kCommandBudget;
    commands += CommandCost(c.opcode);
    if (commands <= kCommandBudget) return;
    CGameSystem* game = running ? running->Game() : nullptr;
    // Past the last command the next read fails and the run stops.
    if (game) static_cast<void>(game->script->GotoCommand(game->script->CommandCount()));
    // A full queue ends the run at its tick limit instead.
    if (wasWithin) static_cast<void>(p->Queue().Post(platform::WM_QUIT, 0, 0));
  };

  {
    CShell shell(*p, options);
    running = &shell;
    shell.Boot();
    if (!shell.Ended() && shell.OpenWindow()) {
      MessageLoopOptions loop;
      loop.stopAfterTicks = kTicks;
      RunMessageLoop(p->Queue(), p->Clock(), [&](const platform::Message& m) { shell.WindowProc(m); }, loop);
    }
    shell.Finish();
    running = nullptr;
  }
  return 0;
}
