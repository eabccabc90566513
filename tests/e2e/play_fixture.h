// Pieces the played fixture games share: the start-up script's name, a
// message window across the lower part of the screen, and the ticks at which
// work variables became 1.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/game_system.h"
#include "tests/e2e/game_harness.h"

namespace playtest {

constexpr const char* kStartup = "scx/init_system.scx";
constexpr uint32_t kWindowColour = 0xFF202060;

inline uint32_t Rgb(uint32_t pixel) { return pixel & 0xFFFFFFu; }

inline void WriteMessageWindow(CGameFixture& game) { game.WriteBmp("sys/win.bmp", 800, 200, kWindowColour); }
constexpr const char* kMessageWindowSetup =
    "/CREATEMESWIN <MESWIN> \"sys\\win.bmp\"\n"
    "/SETPOS <MESWIN> (0,400)\n"
    "/SETTEXTAREA <MESWIN> {20,20,780,180}\n";

// The first tick after which each named work variable was 1 (0: never).
struct Milestones {
  std::vector<std::string> names;
  std::vector<int> ticks;
  explicit Milestones(std::vector<std::string> n) : names(std::move(n)), ticks(names.size(), 0) {}
  void operator()(const TickView& v) {
    for (size_t i = 0; i < names.size(); ++i)
      if (!ticks[i] && v.game && v.game->work.Get(names[i].c_str()) == 1) ticks[i] = v.tick;
  }
  int Count(int tick) const {
    int n = 0;
    for (int t : ticks) n += t != 0 && t <= tick;
    return n;
  }
};

}  // namespace playtest
