// What the host commands share with the program that hosts the engine.
#pragma once

class CSystemStore;
class IHostServices;

// Puts the display in full screen (true) or in the window. The system value
// "full" follows only a switch that happened, so the game's own setting
// always names the mode on show. False when nothing changed: no host or
// display, already in that mode, or the switch failed.
[[nodiscard]] bool SwitchScreenMode(IHostServices* host, CSystemStore* store, bool full);
