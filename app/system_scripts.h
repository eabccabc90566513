// Opening and closing the game's system scripts (its menus) from the
// story: what the program does around the call, beside what the engine's
// system modes do inside it.
#pragma once

class CGameSystem;
class CSaveSlots;

// Opens a menu: the message on show is completed, no button stays pointed
// at, skip mode goes off, the game is captured into slot 0, "mode" = 1 and
// the system script runs as a sub-script (the caller runs the engine). The
// answer is whether the script could be called.
[[nodiscard]] bool EnterSystemScript(CGameSystem& game, CSaveSlots& slots, const char* path);
// Back from the menu: the calling script comes back and "mode" = 0.
void LeaveSystemScript(CGameSystem& game);
