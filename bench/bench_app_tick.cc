// One whole engine tick of a typical scene, as a headless run plays it: the
// message loop lets virtual time run on to the tick, the timer posts
// WM_TIMER and the window procedure runs it (sound fades, Tick with every
// object and the message text updated, Run when the wait is over,
// ComposeFrame), and the changed area is presented to the window, whose
// frame recorder copies it. The scene: an opaque background, two soft-edged
// 32-bit characters, a translucent message window typing three lines of
// text, messages following one another in a loop. Measured against copying
// one whole frame (memcpy, the bandwidth limit) in paired rounds (see
// timing_reporter.h); the summary gives the tick as a share of its 40 ms
// budget.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/timing_reporter.h"
#include "app/message_loop.h"
#include "app/message_log.h"
#include "app/shell.h"
#include "engine/game_system.h"
#include "platform/platform.h"

namespace {

constexpr int kW = 800, kH = 600;
constexpr double kTickSeconds = 0.040;

void Put16(std::string& b, uint32_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A bottom-up BMP of 24 or 32 bits from a pixel function (top-down x, y).
template <typename F>
void WriteBmp(const std::filesystem::path& path, int w, int h, int bits, F pixel) {
  const uint32_t stride = (static_cast<uint32_t>(w) * (bits / 8) + 3) & ~3u;
  std::string b = "BM";
  Put32(b, 54 + stride * h);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(h));
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(bits));
  Put32(b, 0);
  Put32(b, stride * h);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
  for (int y = h - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      uint32_t p = pixel(x, y);
      row += static_cast<char>(p & 0xFF);
      row += static_cast<char>((p >> 8) & 0xFF);
      row += static_cast<char>((p >> 16) & 0xFF);
      if (bits == 32) row += static_cast<char>(p >> 24);
    }
    row.resize(stride, '\0');
    b += row;
  }
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << b;
}

// An upright ellipse with a soft edge, transparent outside.
uint32_t CharacterPixel(int x, int y, uint32_t colour) {
  const double dx = (x - 150) / 140.0, dy = (y - 250) / 240.0;
  const double a = std::clamp((1.0 - std::sqrt(dx * dx + dy * dy)) * 40.0, 0.0, 1.0);
  return (static_cast<uint32_t>(a * 255) << 24) | ((colour ^ static_cast<uint32_t>(x ^ y)) & 0xFFFFFF);
}

std::string Script() {
  // Two messages of three lines each, 20 ticks apart, for ever.
  const std::string line1 = "今日はいい天気ですね。私はあなたが好きだよ。";
  const std::string line2 = "「こんにちは」と言った。風が少し冷たい朝だった。";
  const std::string line3 = "Velmora test line three, typed out slowly.";
  std::string s =
      "/WAIT\n"
      "/SYSSET 'speed' [50]\n"
      "/SYSSET 'effect' [1]\n"
      "/CREATEMESWIN <MESWIN> \"sys\\win.bmp\"\n"
      "/SETPOS <MESWIN> (0,400)\n"
      "/SETTEXTAREA <MESWIN> {20,20,780,180}\n"
      "/READ <BG> \"bg\\sky.bmp\"\n"
      "/DISPON <BG>\n"
      "/READ <CHR_1> \"chr\\a.bmp\"\n"
      "/SETPOS <CHR_1> (60,40)\n"
      "/DISPON <CHR_1>\n"
      "/READ <CHR_2> \"chr\\b.bmp\"\n"
      "/SETPOS <CHR_2> (440,40)\n"
      "/DISPON <CHR_2>\n"
      "#LOOP\n"
      "/MES [1] 'ann' " + line1 + "\n" + line2 + "\n" + line3 + "\n"
      "/MESWAIT [800]\n"
      "/MES [2] 'bob' " + line2 + "\n" + line1 + "\n" + line3 + "\n"
      "/MESWAIT [800]\n"
      "/JUMP @LOOP\n";
  std::string crlf;
  for (char c : s) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return platform::Utf8ToShiftJis(crlf);
}

struct Game {
  std::filesystem::path dir;
  std::filesystem::path previous = std::filesystem::current_path();
  std::unique_ptr<platform::IPlatform> platform;
  std::unique_ptr<platform::IAudioDeviceFactory> audio;
  std::unique_ptr<CShell> shell;

  explicit Game(const std::string& script = Script()) {
    dir = std::filesystem::temp_directory_path() / ("velmora-bench-tick-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir / "scx");
    std::ofstream(dir / "scx" / "init_system.scx", std::ios::binary) << script;
    WriteBmp(dir / "bg" / "sky.bmp", kW, kH, 24,
             [](int x, int y) { return 0xFF000000u | ((x * 255 / kW) << 16) | ((y * 255 / kH) << 8) | 0x80; });
    WriteBmp(dir / "chr" / "a.bmp", 300, 500, 32, [](int x, int y) { return CharacterPixel(x, y, 0xE0C080); });
    WriteBmp(dir / "chr" / "b.bmp", 300, 500, 32, [](int x, int y) { return CharacterPixel(x, y, 0x80C0E0); });
    WriteBmp(dir / "sys" / "win.bmp", kW, 200, 24, [](int, int) { return 0xFF202060u; });
    std::filesystem::current_path(dir);

    std::string error;
    platform = platform::CreateHeadlessPlatform({}, &error);
    audio = platform::CreateSilentAudio(platform->Clock());
    ShellOptions options;
    options.audio = audio.get();
    shell = std::make_unique<CShell>(*platform, options);
    shell->Boot();
    // Fixed bench inputs: these cannot fail, and the loop measures only.
    static_cast<void>(shell->OpenWindow());
    // What start-up posted is handled before the first tick.
    platform::Message m;
    while (platform->Queue().Peek(&m)) shell->WindowProc(m);
  }
  ~Game() {
    shell.reset();
    std::filesystem::current_path(previous);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // One tick period of the loop a run uses, with what is due by its end.
  void Tick() {
    MessageLoopOptions loop;
    loop.stopAfterTicks = 1;
    RunMessageLoop(platform->Queue(), platform->Clock(), [this](const platform::Message& m) { shell->WindowProc(m); },
                   loop);
  }
  uint64_t FramesPresented() {
    platform::IFrameCapture* capture = platform->Capture();
    return capture ? capture->FramesPresented() : 0;
  }
  // Empty when the scene really played over `ticks` ticks since `frames0`
  // frames: pictures up, messages coming (one every 20 ticks), and the
  // typing presented.
  std::string Played(int64_t ticks, uint64_t frames0) {
    CGameSystem* g = shell->Game();
    CMessageLog* log = shell->MessageLog();
    if (!g || !g->ObjectAt(1)->IsShown() || !g->ObjectAt(2)->IsShown()) return "the scene did not show";
    if (!log || log->Newest() + 1 < static_cast<int32_t>(ticks / 20)) return "the messages did not come";
    if (FramesPresented() - frames0 < static_cast<uint64_t>(ticks / 2)) return "the frames were not presented";
    return "";
  }
};

PairedSide TickSide(std::shared_ptr<Game> game, std::shared_ptr<int64_t> ticks) {
  return {[game, ticks] {
    game->Tick();
    ++*ticks;
  }, {}};
}

// The peer: one whole frame copied.
PairedSide MemcpyFrame() {
  auto from = std::make_shared<std::vector<uint32_t>>(kW * kH, 0x12345678u);
  auto to = std::make_shared<std::vector<uint32_t>>(kW * kH);
  return {[from, to] {
    std::memcpy(to->data(), from->data(), from->size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(to->data());
    benchmark::ClobberMemory();
  }, {}};
}

void BM_WholeTick(benchmark::State& state) {
  auto game = std::make_shared<Game>();
  if (!game->shell->Game()) {
    state.SkipWithError("the game did not start");
    return;
  }
  auto ticks = std::make_shared<int64_t>(0);
  const uint64_t frames0 = game->FramesPresented();
  const PairedSide side = TickSide(game, ticks);
  for (auto _ : state) side.run();
  if (const std::string why = game->Played(*ticks, frames0); !why.empty()) state.SkipWithError(why.c_str());
  CMessageLog* log = game->shell->MessageLog();
  state.counters["messages"] = log ? log->Newest() + 1 : 0;
  state.counters["frames"] = static_cast<double>(game->FramesPresented() - frames0);
}

// A game at rest: its picture up, waiting for a key, nothing moving. What a
// tick costs here is the loop, the clock and the timer themselves.
void BM_IdleTick(benchmark::State& state) {
  const std::string script = platform::Utf8ToShiftJis(
      "/WAIT\r\n/READ <BG> \"bg\\sky.bmp\"\r\n/DISPON <BG>\r\n/KEYWAIT\r\n");
  auto game = std::make_shared<Game>(script);
  if (!game->shell->Game()) {
    state.SkipWithError("the game did not start");
    return;
  }
  game->Tick();  // the picture goes up
  auto ticks = std::make_shared<int64_t>(0);
  const PairedSide side = TickSide(game, ticks);
  for (auto _ : state) side.run();
  state.counters["ticks_per_s"] = benchmark::Counter(static_cast<double>(*ticks), benchmark::Counter::kIsRate);
}

void BM_MemcpyFrame(benchmark::State& state) {
  const PairedSide side = MemcpyFrame();
  for (auto _ : state) side.run();
}

BENCHMARK(BM_WholeTick)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterPaired("WholeTick", [] {
    auto game = std::make_shared<Game>();
    auto ticks = std::make_shared<int64_t>(0);
    const uint64_t frames0 = game->FramesPresented();
    return PairedSides{TickSide(game, ticks), MemcpyFrame(), [game, ticks, frames0] {
                         return game->shell->Game() ? game->Played(*ticks, frames0)
                                                    : std::string("the game did not start");
                       }};
  });
  CTimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double tick = 0;
  for (const auto& [name, us] : Timings())
    if (name.rfind("BM_WholeTick", 0) == 0) tick = us;
  if (tick > 0)
    std::printf("\nwhole tick of a typical scene: %.1f us = %.2f%% of the %.0f ms tick\n", tick,
                100.0 * tick * 1e-6 / kTickSeconds, kTickSeconds * 1000);
  PrintPairedHeading("the tick with its present");
  PrintPaired("whole tick", "WholeTick", "memcpy of a frame");
  benchmark::Shutdown();
  return 0;
}
