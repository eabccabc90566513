// The engine's state as JSON, for --dump-state and --dump-state-dir: what
// game authors and the end-to-end tests assert on from outside a run.
//
// The format is "velmora-state" version 2, described field by field in
// docs/state-dump.md and by docs/state-dump.schema.json. Texts of the game
// are Shift-JIS; they are given as UTF-8, and a text whose bytes do not come
// back from that UTF-8 (bytes that are no Shift-JIS, characters with two
// codes) also has its bytes in hex in a field of the same name ending in
// "Bytes", so that nothing is lost.
#pragma once

#include <cstdint>
#include <string>

class CGameSystem;
class CSystemStore;
class CTickTimer;

inline constexpr const char* kStateSchemaName = "velmora-state";
inline constexpr int kStateSchemaVersion = 2;

// What the dump takes from outside the engine.
struct StateDumpExtras {
  // Tick periods of 40 ms the message loop has gone through (0 before it
  // started): what --ticks counts.
  uint32_t tick = 0;
  // The shell's tick timer; null: none (yet).
  const CTickTimer* timer = nullptr;
};

// The whole dump. Objects as a new object stands are left out of "scene".
// The message controller, the name tables, the archive
// table and the clock are reached through the engine's services; a null
// one gives null (or an empty list) in its place.
std::string DumpStateJson(const CGameSystem& game, const CSystemStore* store, const StateDumpExtras& extras = {});

// Writes the dump to a file (UTF-8 path); false with a reason.
[[nodiscard]] bool WriteStateFile(const std::string& path, const CGameSystem& game, const CSystemStore* store,
                                  std::string* error, const StateDumpExtras& extras = {});

// The file of the dump at a tick in a directory of periodic dumps:
// DIR/state_00000040.json, the tick zero-padded to eight digits so that the
// names sort in tick order.
std::string PeriodicStateFile(const std::string& directory, uint32_t tick);
