// The system variable commands, and the writer of the system data file
// they keep up to date.
#pragma once

#include <cstdint>

#include "engine/command.h"

// Writes the system store to the system data file, when one is in use.
class ISystemDataWriter {
 public:
  virtual ~ISystemDataWriter() = default;
  [[nodiscard]] virtual bool SaveSystemData() = 0;
  // READSYSDAT: reads the store from a file and makes it the system data
  // file; false when nothing was read.
  [[nodiscard]] virtual bool LoadSystemData(const char* /*path*/) { return false; }
};

// SYSSET, SYSRESET and SYSGET over the engine's system store (without one
// they do nothing) and work memory; SYSSET writes the system data file
// through services.systemData when there is one. The family's table is
// SystemCommands() (engine/command.h).
int CmdSysSet(CommandContext& ctx);
int CmdSysReset(CommandContext& ctx);
int CmdSysGet(CommandContext& ctx);
