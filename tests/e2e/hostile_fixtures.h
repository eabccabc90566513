// Fixtures for hostile games: a sandbox holding the game directory and,
// beside it, a directory of the player's own that nothing the game does may
// touch; the velmora program run on the game headless, under a hang guard
// and optionally an address-space limit.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/e2e/game_harness.h"
#include "tests/support/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_HOSTILE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_HOSTILE_ASAN 1
#endif
#endif

namespace hostile {

namespace fs = std::filesystem;

// What the player's own file holds before and (it is checked) after the run.
inline constexpr const char* kVictimBytes = "the player's own file\n";

inline std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A name as a Windows game would spell an absolute path: "\tmp\x\y".
inline std::string Backslashed(const fs::path& p) {
  std::string s = p.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// root/game is the game, root/victim the player's own directory (holding
// v1.txt), root/saves a --save-dir when a case asks for one and root/run the
// test's own files (the state dump, screenshots).
class CSandbox {
 public:
  CSandbox() {
    fs::create_directories(Game() / "scx");
    fs::create_directories(Run());
    WriteBytes(Victim() / "v1.txt", kVictimBytes);
  }

  const fs::path& Root() const { return root_.path(); }
  fs::path Game() const { return Root() / "game"; }
  fs::path Victim() const { return Root() / "victim"; }
  fs::path Saves() const { return Root() / "saves"; }
  fs::path Run() const { return Root() / "run"; }
  fs::path StateFile() const { return Run() / "state.json"; }

  // A script from UTF-8 text, as the game ships it: Shift-JIS, CR LF.
  void Script(const std::string& gameName, const std::string& utf8) const { ScriptAt(Game() / gameName, utf8); }
  static void ScriptAt(const fs::path& file, const std::string& utf8) {
    std::string crlf;
    for (char c : utf8) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    WriteBytes(file, platform::Utf8ToShiftJis(crlf));
  }
  // The start-up script: waits for the window, runs `body`, marks that it
  // got past it and waits for ever.
  void Startup(const std::string& body) const {
    Script("scx/init_system.scx", "/WAIT\n" + body + "/SET 'done' \"1\"\n/KEYWAIT\n");
  }

  // Everything outside the game's own places, by path relative to the
  // root: "dir", "link:<target>", or the file's bytes (summed up when long,
  // so that a difference stays readable).
  std::map<std::string, std::string> Outside() const {
    std::map<std::string, std::string> seen;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(Root(), ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const fs::path rel = fs::relative(it->path(), Root());
      const std::string top = rel.begin()->string();
      if (top == "game" || top == "saves" || top == "run") {
        if (it.depth() == 0) it.disable_recursion_pending();
        continue;
      }
      const fs::file_status st = it->symlink_status();
      if (fs::is_symlink(st)) {
        seen[rel.string()] = "link:" + fs::read_symlink(it->path()).string();
      } else if (fs::is_directory(st)) {
        seen[rel.string()] = "dir";
      } else {
        seen[rel.string()] = Summary(ReadBytes(it->path()));
      }
    }
    return seen;
  }

 private:
  static std::string Summary(const std::string& bytes) {
    if (bytes.size() <= 64) return bytes;
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return std::to_string(bytes.size()) + " bytes, hash " + std::to_string(h) + ", from " + bytes.substr(0, 16);
  }

  CTempDir root_;
};

// One run of the program on the sandbox's game.
struct HostileRun {
  int status = -1;
  std::string output;
  nlohmann::json state;  // null when no state was written

  std::string Work(const std::string& name) const {
    if (!state.is_object() || !state.contains("work") || !state["work"].contains(name)) return "";
    return state["work"][name].get<std::string>();
  }
  // The lines of `velmora:` notes that mention `name`.
  int NotesNaming(const std::string& name) const {
    int n = 0;
    size_t at = 0;
    while (at < output.size()) {
      size_t end = output.find('\n', at);
      if (end == std::string::npos) end = output.size();
      const std::string line = output.substr(at, end - at);
      if (line.rfind("velmora:", 0) == 0 && line.find(name) != std::string::npos) ++n;
      at = end + 1;
    }
    return n;
  }
};

struct RunOptions {
  uint32_t ticks = 8;
  bool saveDir = false;
  // Bytes of address space the program may take; 0: no limit.
  uint64_t addressSpace = 0;
  std::string extraArgs = {};
  std::string extraWrapper = {};  // e.g. "env -u NAME"
};

// A run that hangs is killed after this long: a hang detector, not a timing
// check (a run of a few ticks takes well under a second).
inline constexpr int kHangSeconds = 60;

// Whether an address-space limit can be put on the program: a sanitizer's
// shadow memory alone takes more than any limit worth testing.
inline bool CanLimitAddressSpace() {
#ifdef VELMORA_HOSTILE_ASAN
  return false;
#else
  return true;
#endif
}

inline HostileRun RunGame(const CSandbox& box, const RunOptions& o = {}) {
  std::error_code ec;
  fs::remove(box.StateFile(), ec);
  std::string wrapper = "timeout -s KILL " + std::to_string(kHangSeconds);
  if (o.addressSpace) wrapper += " prlimit --as=" + std::to_string(o.addressSpace) + " --";
  if (!o.extraWrapper.empty()) wrapper += " " + o.extraWrapper;
  std::string args = "--headless --ticks " + std::to_string(o.ticks) + " --dump-state " +
                     ShellQuote(box.StateFile().string());
  if (o.saveDir) args += " --save-dir " + ShellQuote(box.Saves().string());
  if (!o.extraArgs.empty()) args += " " + o.extraArgs;
  args += " " + ShellQuote(box.Game().string());
  ProgramRun p = RunVelmoraUnder(wrapper, args);
  HostileRun r;
  r.status = p.status;
  r.output = p.output;
  if (fs::exists(box.StateFile())) r.state = nlohmann::json::parse(ReadBytes(box.StateFile()), nullptr, false);
  return r;
}

// The run ended as the player asked: exit status 0 (not killed by the hang
// guard, not aborted), with its state written.
inline void ExpectEndedNormally(const HostileRun& run) {
  EXPECT_EQ(run.status, 0) << (run.status == 128 + 9 ? "hung: killed after the guard's time\n" : "") << run.output;
  EXPECT_TRUE(run.state.is_object()) << "no state was written\n" << run.output;
}

// A 7168-byte system data image holding the named values (all else "0").
inline std::string SystemDataImage(const std::vector<std::pair<std::string, std::string>>& values) {
  constexpr size_t kFlagBytes = 4096, kVariables = 128, kValueSize = 16, kNameSize = 8;
  std::string image(kFlagBytes + kVariables * (kValueSize + kNameSize), '\0');
  for (size_t i = 0; i < kVariables; ++i) image[kFlagBytes + i * kValueSize] = '0';
  for (size_t i = 0; i < values.size() && i < kVariables; ++i) {
    const std::string& name = values[i].first;
    const std::string& value = values[i].second;
    image.replace(kFlagBytes + i * kValueSize, value.size(), value);
    image.replace(kFlagBytes + kVariables * kValueSize + i * kNameSize, name.size(), name);
  }
  return image;
}

}  // namespace hostile
