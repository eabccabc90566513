/*
 * Writes small games into a temporary directory, plays them in this process on a headless
 * platform, and gathers the outcome in a PlayResult. During a play, trace lines and the final
 * state arrive through callbacks given to the shell, while pictures are taken inside the message
 * loop after timer messages. The shell must be finished and gone before the platform it borrows.
 * The functions at the end instead start the built program through a command line and collect its
 * output and exit status.
 */
#include "tests/e2e/game_harness.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "app/message_loop.h"
#include "app/shell.h"
#include "app/state_dump.h"
#include "engine/game_system.h"
#include "engine/keywords.h"
#include "tests/support/bmp_file.h"

namespace {

// Low byte first, as BMP fields are stored: 0x1234 gives 34 12. Bits above the low sixteen are
// dropped, which Put32 relies on.
void Put16(std::string& b, uint32_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// BITMAPFILEHEADER and BITMAPINFOHEADER.
std::string BmpHeader(int width, int height, int bits, uint32_t paletteBytes, uint32_t imageBytes) {
  std::string b;
  // Pixels start after the two headers and the palette: with a 1024-byte palette, at 14 + 40 +
  // 1024 = 1078.
  const uint32_t offBits = 14 + 40 + paletteBytes;
  b += "BM";
  Put32(b, offBits + imageBytes);
  Put32(b, 0);
  Put32(b, offBits);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(width));
  // A positive height marks the rows as running from bottom to top.
  Put32(b, static_cast<uint32_t>(height));
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(bits));
  Put32(b, 0);
  Put32(b, imageBytes);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, bits == 8 ? 256 : 0);
  Put32(b, 0);
  return b;
}

const char* CommandName(int32_t opcode) {
  // The table ends at an entry with a null name; an opcode not found before it is shown as "?".
  for (const Keyword* k = GetKeywordTable(KeywordTable::Commands); k->name; ++k) {
    if (k->number == opcode) return k->name;
  }
  return "?";
}

Frame TakeFrame(platform::IFrameCapture* capture) {
  Frame f;
  if (capture) capture->LastFrame(&f.pixels, &f.width, &f.height);
  return f;
}

// Makes the game directory the current one for a scope.
class CEnterDirectory {
 public:
  // The old directory is saved before the change. The current directory belongs to the whole
  // process, so two scopes must not overlap on different threads.
  explicit CEnterDirectory(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CEnterDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Frame
// ---------------------------------------------------------------------------

uint32_t Frame::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  return pixels[static_cast<size_t>(y) * width + x];
}

// The mask drops alpha after the xor: 0xFF102030 against 0x00102030 leaves 0xFF000000, which
// counts as equal. Positions outside the picture read as 0, so they differ from any background but
// black.
int Frame::CountDiffering(int left, int top, int right, int bottom, uint32_t background) const {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += ((At(x, y) ^ background) & 0xFFFFFFu) != 0;
  return n;
}

// A run is counted where ink starts, so ink at x = 1, 2 and 4 gives two runs. A run already under
// way at `left` counts too.
int Frame::CountRuns(int y, int left, int right, uint32_t background) const {
  int runs = 0;
  bool inRun = false;
  for (int x = left; x < right; ++x) {
    bool ink = ((At(x, y) ^ background) & 0xFFFFFFu) != 0;
    if (ink && !inRun) ++runs;
    inRun = ink;
  }
  return runs;
}

// Depends on the pixels' values and order but not on width or height, so a 2x3 and a 3x2 picture
// with the same pixels hash alike.
uint64_t Frame::Hash() const {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t p : pixels) {
    h ^= p;
    h *= 1099511628211ull;
  }
  return h;
}

// ---------------------------------------------------------------------------
// PlayResult
// ---------------------------------------------------------------------------

int PlayResult::CountCommands(const std::string& name) const {
  int n = 0;
  // The space in front and the arrow behind make the whole name match: "WAIT" does not count a
  // "MESWAIT -> 2" line.
  const std::string needle = " " + name + " ->";
  for (const std::string& line : trace) n += line.find(needle) != std::string::npos;
  return n;
}

std::string PlayResult::Work(const std::string& name) const {
  // The checks come first because reading a missing key of a const JSON value is undefined. They
  // also cover the null state left by a play that failed early.
  if (!state.contains("work") || !state["work"].contains(name)) return "";
  return state["work"][name].get<std::string>();
}

// ---------------------------------------------------------------------------
// CGameFixture
// ---------------------------------------------------------------------------

CGameFixture::CGameFixture() = default;
CGameFixture::~CGameFixture() = default;

static std::string DiskName(std::string name) {
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

void CGameFixture::WriteScript(const std::string& name, const std::string& utf8) {
  std::string crlf;
  for (char c : utf8) {
    // Expects bare LF in the text; a CR already there would be doubled.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  dir_.Write(DiskName(name), platform::Utf8ToShiftJis(crlf));
}

void CGameFixture::WriteFile(const std::string& name, const std::string& bytes) {
  dir_.Write(DiskName(name), bytes);
}

void CGameFixture::WriteBmp(const std::string& name, int width, int height, uint32_t colour) {
  WriteBmp(name, width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, colour));
}

void CGameFixture::WriteBmp(const std::string& name, int width, int height,
                            const std::vector<uint32_t>& topDown) {
  const std::vector<uint8_t> bmp = MakeBmp(width, height, 24, [&](int x, int y) {
    return topDown[static_cast<size_t>(y) * width + x];
  });
  WriteFile(name, std::string(bmp.begin(), bmp.end()));
}

void CGameFixture::WriteMask(const std::string& name, int width, int height,
                             const std::function<uint8_t(int x, int y)>& weight) {
  // BMP rows are padded to a multiple of four bytes: width 5 gives a stride of 8, width 800 stays
  // 800.
  const uint32_t stride = (static_cast<uint32_t>(width) + 3) & ~3u;
  std::string b = BmpHeader(width, height, 8, 1024, stride * height);
  // Entry i is the grey of level i, such as 0x00808080 for 128, so a pixel's index is also its
  // brightness.
  for (uint32_t i = 0; i < 256; ++i) Put32(b, i | (i << 8) | (i << 16));
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) row += static_cast<char>(weight(x, y));
    row.resize(stride, '\0');
    b += row;
  }
  WriteFile(name, b);
}

PlayResult CGameFixture::Play(const PlayOptions& options) {
  PlayResult result;
  CEnterDirectory enter(Dir());

  platform::HeadlessOptions headless;
  headless.inputScript = options.input;
  std::string error;
  std::unique_ptr<platform::IPlatform> p = platform::CreateHeadlessPlatform(headless, &error);
  if (!p) {
    ADD_FAILURE() << "no headless platform: " << error;
    return result;
  }
  // The shell gets only a raw pointer to this, so it is declared outside the shell's block and
  // outlives it.
  std::unique_ptr<platform::IAudioDeviceFactory> audio;
  if (options.audioOut.empty()) {
    audio = platform::CreateSilentAudio(p->Clock());
  } else {
    audio = platform::CreateHeadlessAudio(p->Clock(), {options.audioOut}, &error);
    if (!audio) {
      ADD_FAILURE() << "no sound capture: " << error;
      return result;
    }
  }

  ShellOptions shellOptions;
  shellOptions.audio = audio.get();
  shellOptions.trace = [&result](const ExecutedCommand& c) {
    char line[256];
    std::snprintf(line, sizeof line, "%s:%d #%d %s -> %d", platform::ShiftJisToUtf8(c.file).c_str(), c.line,
                  c.index, CommandName(c.opcode), c.result);
    result.trace.push_back(line);
  };
  shellOptions.atEnd = [&result](const CGameSystem& game, const CSystemStore* store) {
    result.state = nlohmann::json::parse(DumpStateJson(game, store));
  };

  {
    CShell shell(*p, shellOptions);
    shell.Boot();
    if (options.afterBoot) options.afterBoot(shell);
    // A game that ended while booting, or a window that failed to open, skips the loop: no ticks
    // are counted, but the state and last picture are still collected below.
    if (!shell.Ended() && shell.OpenWindow()) {
      MessageLoopOptions loop;
      loop.stopAfterTicks = options.ticks;
      RunMessageLoop(
          p->Queue(), p->Clock(),
          [&](const platform::Message& m) {
            // The shell handles the message first, so the picture taken below shows the result of
            // this tick. Other messages are handled but not counted.
            shell.WindowProc(m);
            if (m.message != platform::WM_TIMER) return;
            ++result.ticks;
            Frame frame = TakeFrame(p->Capture());
            result.frameHashes.push_back(frame.Hash());
            // The view refers to the frame, so it must be used before the frame is moved into the
            // result.
            if (options.onTick) options.onTick(TickView{result.ticks, shell, shell.Game(), frame});
            if (options.keepFrames) result.frames.push_back(std::move(frame));
          },
          loop);
    }
    // Read before Finish, so it tells whether the game had ended by itself.
    result.ended = shell.Ended();
    shell.Finish();
  }
  result.last = TakeFrame(p->Capture());
  if (platform::IFrameCapture* capture = p->Capture()) {
    for (const platform::ShownMessageBox& box : capture->MessageBoxes()) {
      result.boxes.push_back({platform::ShiftJisToUtf8(box.text), platform::ShiftJisToUtf8(box.caption),
                              box.style, box.answer});
    }
  }
  return result;
}

// ---------------------------------------------------------------------------
// The program
// ---------------------------------------------------------------------------

std::string ShellQuote(const std::string& s) {
  // A quote inside closes the string, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

ProgramRun RunVelmora(const std::string& args, const std::string& workingDir) {
  return RunVelmoraUnder("", args, workingDir);
}

ProgramRun RunVelmoraUnder(const std::string& wrapper, const std::string& args, const std::string& workingDir) {
  const std::string program = std::string(VELMORA_BINARY_DIR) + "/velmora";
  std::string cmd;
  // The directory change stays in front of the wrapper, and a failed one keeps the program from
  // starting. `args` and `wrapper` go in unquoted, so callers quote paths themselves.
  if (!workingDir.empty()) cmd = "cd " + ShellQuote(workingDir) + " && ";
  if (!wrapper.empty()) cmd += wrapper + " ";
  cmd += ShellQuote(program) + " " + args;
  return RunShell(cmd);
}

ProgramRun RunShell(const std::string& command) {
  ProgramRun r;
  FILE* f = ::popen((command + " 2>&1").c_str(), "r");
  if (!f) return r;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) r.output.append(buf, n);
  const int st = ::pclose(f);
  // -1 means no normal exit, the same value left when the command could not be started.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}
