// The variable and flag commands and the ALIAS commands: a table from
// opcode to handler for the run loop.
#pragma once

#include <cstdint>

#include "engine/script_args.h"

class CWorkMemory;
class CAliasTables;

// What the variable commands reach; either pointer may be null, and a
// command whose object is missing does nothing.
struct CVariableContext {
  CWorkMemory* memory = nullptr;
  CAliasTables* aliases = nullptr;
};

enum VariableOpcode : int32_t {
  kOpSetFlag = 70,
  kOpResetFlag = 71,
  kOpCalc = 74,
  kOpAdd = 75,
  kOpSub = 76,
  kOpSet = 77,
  kOpAliasInit = 148,
  kOpAliasSet = 149,
  kOpAliasGet = 150,
};

// Every handler returns a result code; these all return 0 (go on).
using VariableCommandHandler = int (*)(CVariableContext& ctx, const ScriptArgs& args);

struct VariableCommand {
  int32_t opcode;
  const char* name;
  VariableCommandHandler handler;
};

int CmdSetFlag(CVariableContext& ctx, const ScriptArgs& args);
int CmdResetFlag(CVariableContext& ctx, const ScriptArgs& args);
int CmdSet(CVariableContext& ctx, const ScriptArgs& args);
int CmdAdd(CVariableContext& ctx, const ScriptArgs& args);
int CmdSub(CVariableContext& ctx, const ScriptArgs& args);
int CmdCalc(CVariableContext& ctx, const ScriptArgs& args);
int CmdAliasInit(CVariableContext& ctx, const ScriptArgs& args);
int CmdAliasSet(CVariableContext& ctx, const ScriptArgs& args);
int CmdAliasGet(CVariableContext& ctx, const ScriptArgs& args);

// The handler entry for an opcode of this family, or null.
const VariableCommand* FindVariableCommand(int32_t opcode);
