#include "engine/system_commands.h"

#include "engine/system_store.h"
#include "engine/work_memory.h"

namespace {

constexpr SystemCommand kSystemCommands[] = {
    {kOpSysSet, "SYSSET", CmdSysSet},
    {kOpSysReset, "SYSRESET", CmdSysReset},
    {kOpSysGet, "SYSGET", CmdSysGet},
};

constexpr int32_t kNotGiven = -1;

bool HasName(const ScriptArgs& args) { return args.string2[0] != '\0'; }

}  // namespace

// A setting changes at once on disk, so that nothing the player chose is
// lost if the game stops without a clean exit.
int CmdSysSet(CSystemContext& ctx, const ScriptArgs& args) {
  if (!ctx.store) return 0;
  if (HasName(args)) {
    ctx.store->SetNumber(args.string2, args.value);
  } else if (args.value != kNotGiven) {
    ctx.store->SetFlag(args.value);
  }
  if (ctx.systemData) ctx.systemData->SaveSystemData();
  return 0;
}

// With a name: a name of digits clears that flag, a variable goes back to
// "0"; a name that is not stored changes nothing. Without: flag v.
int CmdSysReset(CSystemContext& ctx, const ScriptArgs& args) {
  if (!ctx.store) return 0;
  CSystemStore& store = *ctx.store;
  if (!HasName(args)) {
    if (args.value != kNotGiven) store.ResetFlag(args.value);
    return 0;
  }
  int i = store.Lookup(args.string2);
  if (i < 0) return 0;
  if (i >= CSystemStore::kFlagIndex) {
    store.ResetFlag(i - CSystemStore::kFlagIndex);
  } else {
    store.SetText(i, "0");
  }
  return 0;
}

int CmdSysGet(CSystemContext& ctx, const ScriptArgs& args) {
  if (!ctx.store || !ctx.memory) return 0;
  int32_t answer = HasName(args) ? ctx.store->Get(args.string2) : (ctx.store->GetFlag(args.value) ? 1 : 0);
  ctx.memory->SetNumber("ret", answer);
  return 0;
}

const SystemCommand* FindSystemCommand(int32_t opcode) {
  for (const SystemCommand& command : kSystemCommands) {
    if (command.opcode == opcode) return &command;
  }
  return nullptr;
}
