#include "engine/variable_commands.h"

#include <algorithm>

#include "engine/alias_table.h"
#include "engine/work_memory.h"

namespace {

constexpr VariableCommand kVariableCommands[] = {
    {kOpSetFlag, "SETFLAG", CmdSetFlag},       {kOpResetFlag, "RESETFLAG", CmdResetFlag},
    {kOpCalc, "CALC", CmdCalc},                {kOpAdd, "ADD", CmdAdd},
    {kOpSub, "SUB", CmdSub},                   {kOpSet, "SET", CmdSet},
    {kOpAliasInit, "ALIASINIT", CmdAliasInit}, {kOpAliasSet, "ALIASSET", CmdAliasSet},
    {kOpAliasGet, "ALIASGET", CmdAliasGet},
};

// The pair (0, 999) is the scripts' way of saying "every flag".
constexpr int32_t kAllFlagsFirst = 0;
constexpr int32_t kAllFlagsLast = 999;

void ChangeFlags(CWorkMemory& memory, const ScriptArgs& args, bool set) {
  if (args.pair1 == -1 || args.pair2 == -1) {
    if (set) {
      memory.SetFlag(args.value);
    } else {
      memory.ResetFlag(args.value);
    }
    return;
  }
  if (args.pair1 == kAllFlagsFirst && args.pair2 == kAllFlagsLast) {
    memory.ClearFlags();
    return;
  }
  if (args.pair1 >= args.pair2) return;
  // Only the part of the range inside the flag table can change.
  int32_t first = std::max<int32_t>(args.pair1, 0);
  int32_t last = std::min<int32_t>(args.pair2, CWorkMemory::kFlagCount);
  for (int32_t n = first; n < last; ++n) {
    if (set) {
      memory.SetFlag(n);
    } else {
      memory.ResetFlag(n);
    }
  }
}

int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

int CmdSetFlag(CVariableContext& ctx, const ScriptArgs& args) {
  if (ctx.memory) ChangeFlags(*ctx.memory, args, true);
  return 0;
}

int CmdResetFlag(CVariableContext& ctx, const ScriptArgs& args) {
  if (ctx.memory) ChangeFlags(*ctx.memory, args, false);
  return 0;
}

// SET without a value string stores the empty text, which reads as 0.
int CmdSet(CVariableContext& ctx, const ScriptArgs& args) {
  if (ctx.memory) ctx.memory->Set(args.string2, args.string1);
  return 0;
}

int CmdAdd(CVariableContext& ctx, const ScriptArgs& args) {
  if (ctx.memory) ctx.memory->SetNumber(args.string2, WrapAdd(ctx.memory->Get(args.string2), args.value));
  return 0;
}

int CmdSub(CVariableContext& ctx, const ScriptArgs& args) {
  if (ctx.memory) ctx.memory->SetNumber(args.string2, WrapSub(ctx.memory->Get(args.string2), args.value));
  return 0;
}

// Calculations are bracket expressions, already evaluated by the parser.
int CmdCalc(CVariableContext&, const ScriptArgs&) { return 0; }

int CmdAliasInit(CVariableContext& ctx, const ScriptArgs& args) {
  if (CAliasTable* table = ctx.aliases ? ctx.aliases->Get(args.target1) : nullptr) table->Clear();
  return 0;
}

int CmdAliasSet(CVariableContext& ctx, const ScriptArgs& args) {
  if (CAliasTable* table = ctx.aliases ? ctx.aliases->Get(args.target1) : nullptr) {
    table->Add(args.string2, args.string1, static_cast<uint32_t>(args.value));
  }
  return 0;
}

// "ret" gets the number as signed decimal, so that a stored -1 reads back
// as -1 rather than saturating.
int CmdAliasGet(CVariableContext& ctx, const ScriptArgs& args) {
  CAliasTable* table = ctx.aliases ? ctx.aliases->Get(args.target1) : nullptr;
  if (table && ctx.memory) {
    ctx.memory->SetNumber("ret", static_cast<int32_t>(table->GetNumber(args.string2)));
  }
  return 0;
}

const VariableCommand* FindVariableCommand(int32_t opcode) {
  for (const VariableCommand& command : kVariableCommands) {
    if (command.opcode == opcode) return &command;
  }
  return nullptr;
}
