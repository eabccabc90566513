#include "engine/variable_commands.h"

#include <algorithm>

#include "engine/alias_table.h"
#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/script_args.h"
#include "engine/work_memory.h"

namespace {

constexpr CommandEntry kVariableCommands[] = {
    {op::SETFLAG, CmdSetFlag},       {op::RESETFLAG, CmdResetFlag}, {op::CALC, CmdCalc},
    {op::ADD, CmdAdd},               {op::SUB, CmdSub},             {op::SET, CmdSet},
    {op::ALIASINIT, CmdAliasInit},   {op::ALIASSET, CmdAliasSet},   {op::ALIASGET, CmdAliasGet},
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

CAliasTable* AliasTableOf(CommandContext& ctx) {
  CAliasTables* aliases = ctx.game.services.aliases;
  return aliases ? aliases->Get(ctx.args.target1) : nullptr;
}

}  // namespace

int CmdSetFlag(CommandContext& ctx) {
  ChangeFlags(ctx.game.work, ctx.args, true);
  return kResultNext;
}

int CmdResetFlag(CommandContext& ctx) {
  ChangeFlags(ctx.game.work, ctx.args, false);
  return kResultNext;
}

// SET without a value string stores the empty text, which reads as 0.
int CmdSet(CommandContext& ctx) {
  ctx.game.work.Set(ctx.args.string2, ctx.args.string1);
  return kResultNext;
}

int CmdAdd(CommandContext& ctx) {
  CWorkMemory& work = ctx.game.work;
  work.SetNumber(ctx.args.string2, WrapAdd(work.Get(ctx.args.string2), ctx.args.value));
  return kResultNext;
}

int CmdSub(CommandContext& ctx) {
  CWorkMemory& work = ctx.game.work;
  work.SetNumber(ctx.args.string2, WrapSub(work.Get(ctx.args.string2), ctx.args.value));
  return kResultNext;
}

// Calculations are bracket expressions, already evaluated by the parser.
int CmdCalc(CommandContext&) { return kResultNext; }

int CmdAliasInit(CommandContext& ctx) {
  if (CAliasTable* table = AliasTableOf(ctx)) table->Clear();
  return kResultNext;
}

int CmdAliasSet(CommandContext& ctx) {
  if (CAliasTable* table = AliasTableOf(ctx)) {
    // A full table keeps the names it has; the script goes on.
    static_cast<void>(table->Add(ctx.args.string2, ctx.args.string1, static_cast<uint32_t>(ctx.args.value)));
  }
  return kResultNext;
}

// "ret" gets the number as signed decimal, so that a stored -1 reads back
// as -1 rather than saturating.
int CmdAliasGet(CommandContext& ctx) {
  if (CAliasTable* table = AliasTableOf(ctx)) {
    ctx.game.work.SetNumber("ret", static_cast<int32_t>(table->GetNumber(ctx.args.string2)));
  }
  return kResultNext;
}

std::span<const CommandEntry> VariableCommands() { return kVariableCommands; }
