#include "engine/system_variable_commands.h"

#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/script_args.h"
#include "engine/system_store.h"
#include "engine/work_memory.h"

namespace {

constexpr CommandEntry kSystemCommands[] = {
    {op::SYSSET, CmdSysSet},
    {op::SYSRESET, CmdSysReset},
    {op::SYSGET, CmdSysGet},
};

constexpr int32_t kNotGiven = -1;

bool HasName(const ScriptArgs& args) { return args.string2[0] != '\0'; }

}  // namespace

// A setting changes at once on disk, so that nothing the player chose is
// lost if the game stops without a clean exit.
int CmdSysSet(CommandContext& ctx) {
  CSystemStore* store = ctx.game.services.store;
  const ScriptArgs& args = ctx.args;
  if (!store) return kResultNext;
  if (HasName(args)) {
    store->SetNumber(args.string2, args.value);
  } else if (args.value != kNotGiven) {
    store->SetFlag(args.value);
  }
  // A system data file that cannot be written has said why; the store keeps
  // the values for this run.
  if (ISystemDataWriter* systemData = ctx.game.services.systemData) static_cast<void>(systemData->SaveSystemData());
  return kResultNext;
}

// With a name: a name of digits clears that flag, a variable goes back to
// "0"; a name that is not stored changes nothing. Without: flag v.
int CmdSysReset(CommandContext& ctx) {
  if (!ctx.game.services.store) return kResultNext;
  CSystemStore& store = *ctx.game.services.store;
  const ScriptArgs& args = ctx.args;
  if (!HasName(args)) {
    if (args.value != kNotGiven) store.ResetFlag(args.value);
    return kResultNext;
  }
  int i = store.Lookup(args.string2);
  if (i < 0) return kResultNext;
  if (i >= CSystemStore::kFlagIndex) {
    store.ResetFlag(i - CSystemStore::kFlagIndex);
  } else {
    // Lookup gave a slot in range.
    static_cast<void>(store.SetText(i, "0"));
  }
  return kResultNext;
}

int CmdSysGet(CommandContext& ctx) {
  CSystemStore* store = ctx.game.services.store;
  const ScriptArgs& args = ctx.args;
  if (!store) return kResultNext;
  int32_t answer = HasName(args) ? store->Get(args.string2) : (store->GetFlag(args.value) ? 1 : 0);
  ctx.game.work.SetNumber("ret", answer);
  return kResultNext;
}

std::span<const CommandEntry> SystemCommands() { return kSystemCommands; }
