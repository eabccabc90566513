// What the shell commands share with the shell itself.
#pragma once

class CSystemStore;
class IShellServices;

// Puts the display in full screen (true) or in the window. The system value
// "full" follows only a switch that happened, so the game's own setting
// always names the mode on show. False when nothing changed: no shell or
// display, already in that mode, or the switch failed.
bool SwitchScreenMode(IShellServices* shell, CSystemStore* store, bool full);
