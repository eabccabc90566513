// SYSTEMMODE and the commands of the system modes.
#include "engine/command.h"

std::span<const CommandEntry> SystemModeCommands() { return {}; }
