// The system variable commands: a table from opcode to handler for the run
// loop.
#pragma once

#include <cstdint>

#include "engine/script_args.h"

class CSystemStore;
class CWorkMemory;

// Writes the system store to the system data file, when one is in use.
class ISystemDataWriter {
 public:
  virtual ~ISystemDataWriter() = default;
  virtual bool SaveSystemData() = 0;
  // READSYSDAT: reads the store from a file and makes it the system data
  // file; false when nothing was read.
  virtual bool LoadSystemData(const char* /*path*/) { return false; }
};

// What the system commands reach; any pointer may be null. Without a store
// the commands do nothing; without work memory SYSGET has nowhere to put
// its answer; without a writer nothing reaches the disk.
struct CSystemContext {
  CSystemStore* store = nullptr;
  CWorkMemory* memory = nullptr;
  ISystemDataWriter* systemData = nullptr;
};

enum SystemOpcode : int32_t {
  kOpSysSet = 134,
  kOpSysReset = 135,
  kOpSysGet = 136,
};

// Every handler returns a result code; these all return 0 (go on).
using SystemCommandHandler = int (*)(CSystemContext& ctx, const ScriptArgs& args);

struct SystemCommand {
  int32_t opcode;
  const char* name;
  SystemCommandHandler handler;
};

int CmdSysSet(CSystemContext& ctx, const ScriptArgs& args);
int CmdSysReset(CSystemContext& ctx, const ScriptArgs& args);
int CmdSysGet(CSystemContext& ctx, const ScriptArgs& args);

// The handler entry for an opcode of this family, or null.
const SystemCommand* FindSystemCommand(int32_t opcode);
