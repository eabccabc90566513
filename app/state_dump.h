// The engine's state as JSON, for --dump-state: what game authors and the
// end-to-end tests assert on from outside a run. Texts are given as UTF-8.
#pragma once

#include <string>

class CGameSystem;
class CSystemStore;

// work: every named work variable and its value; workFlags: the set work
// flags; system and systemFlags: the same of the system store (null: none);
// lastCode, waitCounter, clickEndsWait, defaultObject, autopilot; frames:
// the script's nested files (file, cursor, callDepth), the running one
// last; objects: every shown object's id, position, opacity, layer files
// (one per layer, "" for a layer without one) and text.
std::string DumpStateJson(const CGameSystem& game, const CSystemStore* store);

// Writes the dump to a file (UTF-8 path); false with a reason.
bool WriteStateFile(const std::string& path, const CGameSystem& game, const CSystemStore* store,
                    std::string* error);
