// The commands that reach the shell: text entry, saves, the screen mode,
// movies, archives, external programs and the system data file.
#include "engine/command.h"

std::span<const CommandEntry> ShellCommands() { return {}; }
