// The commands that steer execution: branches, calls and jumps, the ends of
// scripts, and the waits.
#include <algorithm>
#include <array>
#include <iterator>

#include "engine/command.h"
#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/script.h"
#include "platform/platform.h"

namespace {

// Skips to the ENDIF that closes the block the cursor is in, over nested
// blocks; the cursor stays on it.
void SkipToEndif(CScript& script) {
  int depth = 1;
  while (depth > 0 && script.Advance(1, false)) {
    const int32_t opcode = script.Args().opcode;
    if (opcode == op::IF) ++depth;
    else if (opcode == op::ENDIF) --depth;
  }
}

// Skips a false branch: to its ELSE or ENDIF (a nested IF block is passed
// over whole); the cursor stays on it, so execution goes on after it.
void SkipBranch(CScript& script) {
  int depth = 1;
  while (depth > 0 && script.Advance(1, false)) {
    const int32_t opcode = script.Args().opcode;
    if (opcode == op::IF) SkipToEndif(script);
    else if (opcode == op::ELSE || opcode == op::ENDIF) --depth;
  }
}

bool ExecIs(CGameSystem& game, int32_t target) { return game.work.Get("exec") == target; }

// The region a click anywhere on the screen falls into.
void ClickAnywhere(CGameSystem& game) {
  game.hitMap.SetRegion(1, game.backSurface->FullRect(), 0);
}

int CmdIf(CommandContext& ctx) {
  CScript& script = *ctx.game.script;
  // Skipping parses the commands passed over into the same argument block.
  const int32_t value = ctx.args.value, target = ctx.args.target1;
  bool closed = false;
  if (value == 0) {
    SkipBranch(script);
    closed = script.Args().opcode == op::ENDIF;
  }
  // The event test skips when "exec" equals the target, unlike CALL and
  // JUMP, which act when it is equal. After a false condition it skips the
  // ELSE branch too, so neither runs; a block already left at its ENDIF is
  // not skipped past, or the commands after it would be lost.
  if (target != -1 && ExecIs(ctx.game, target) && !closed) SkipBranch(script);
  return kResultNext;
}

int CmdElse(CommandContext& ctx) {
  SkipToEndif(*ctx.game.script);
  return kResultNext;
}

bool CallOrJumpActs(CommandContext& ctx) {
  return ctx.args.value != 0 && (ctx.args.target1 == -1 || ExecIs(ctx.game, ctx.args.target1));
}

int CmdCall(CommandContext& ctx) {
  if (!CallOrJumpActs(ctx)) return kResultNext;
  CScript& script = *ctx.game.script;
  const ScriptArgs& a = ctx.args;
  // The parse of the next file overwrites the arguments: keep the label.
  char label[ScriptArgs::kLabelSize];
  std::copy(std::begin(a.label), std::end(a.label), label);
  if (a.string1[0]) {
    // A sub-script that cannot be pushed or loaded leaves the caller going
    // on after its CALL; a missing label is a fatal error GotoLabel reports.
    if (script.CallScript(a.string1) && label[0]) static_cast<void>(script.GotoLabel(label));
  } else if (label[0]) {
    // Eight pending calls already: the call is refused and the script goes
    // on after it, rather than jumping somewhere RETURN cannot come back from.
    static_cast<void>(script.CallLabel(label));
  }
  return kResultNext;
}

int CmdJump(CommandContext& ctx) {
  if (!CallOrJumpActs(ctx)) return kResultNext;
  CScript& script = *ctx.game.script;
  const ScriptArgs& a = ctx.args;
  char label[ScriptArgs::kLabelSize];
  std::copy(std::begin(a.label), std::end(a.label), label);
  if (a.string1[0]) {
    // A missing label is a fatal error GotoLabel reports itself.
    if (script.LoadMainScript(a.string1) && label[0]) static_cast<void>(script.GotoLabel(label));
  } else if (label[0]) {
    static_cast<void>(script.GotoLabel(label));
  }
  return kResultNext;
}

int CmdReturn(CommandContext& ctx) {
  // A RETURN without a pending call is passed over.
  static_cast<void>(ctx.game.script->ReturnFromLabel());
  return kResultNext;
}

int CmdEnd(CommandContext& ctx) {
  if (ctx.args.value == 0) return kResultNext;
  if (ctx.game.script->ReturnFromScript()) return kResultNext;
  // The main script ended: the program closes, after asking.
  // A full queue drops the close; the script ends here either way.
  if (ctx.game.services.queue) static_cast<void>(ctx.game.services.queue->Post(platform::WM_CLOSE, 0, 0));
  return kResultClose;
}

int CmdExit(CommandContext& ctx) {
  // Closes without the question; the engine waits for the close meanwhile.
  // A full queue drops the close; the script ends here either way.
  if (ctx.game.services.queue) static_cast<void>(ctx.game.services.queue->Post(platform::WM_CLOSE, 1, 0));
  ctx.game.waitCounter = 0;
  return kResultTimed;
}

int CmdWait(CommandContext& ctx) {
  const int32_t v = ctx.args.value;
  uint32_t wait;
  if (ctx.game.SkipRequested()) {
    wait = v == -1 ? CGameSystem::kTickMs : static_cast<uint32_t>(v / 5);
  } else {
    wait = v == -1 ? CGameSystem::kTickMs : static_cast<uint32_t>(v);
  }
  // A wait of no time would never be counted down (the tick only counts a
  // running wait) and nothing else ends this one: it ends at the next tick.
  ctx.game.waitCounter = wait == 0 ? 1 : wait;
  return kResultTimed;
}

int CmdKeyWait(CommandContext& ctx) {
  ClickAnywhere(ctx.game);
  ctx.game.waitCounter = static_cast<uint32_t>(ctx.args.value);
  return kResultTimedClick;
}

// MESWAIT, also AUTOWAIT without the autopilot (then without a time).
int MessageWait(CGameSystem& game, int32_t value) {
  ClickAnywhere(game);
  if (game.Mode() != 0) {
    game.waitCounter = CGameSystem::kNoTimeLimit;
    return kResultTimedClick;
  }
  if (!game.SkipRequested()) {
    if (value == -1) return kResultClick;
    game.waitCounter = static_cast<uint32_t>(value);
    return kResultTimedClick;
  }
  game.waitCounter = CGameSystem::kTickMs;
  return kResultTimedClick;
}

int CmdMesWait(CommandContext& ctx) { return MessageWait(ctx.game, ctx.args.value); }

int CmdAutopilot(CommandContext& ctx) {
  CGameSystem& game = ctx.game;
  if (ctx.args.value == 0) {
    game.autopilot = false;
    game.autopilotStart = 0;
  } else {
    game.autopilot = true;
    game.autopilotStart = game.services.clock ? game.services.clock->TickCount() : 0;
  }
  return kResultNext;
}

int CmdAutoWait(CommandContext& ctx) {
  if (!ctx.game.autopilot) return MessageWait(ctx.game, -1);
  ctx.game.waitCounter = static_cast<uint32_t>(ctx.args.value);
  return kResultTimed;
}

int CmdDefault(CommandContext& ctx) {
  ctx.game.defaultObject = static_cast<int8_t>(ctx.args.target1);
  return kResultNext;
}

int CmdNothing(CommandContext&) { return kResultNext; }

constexpr std::array<CommandEntry, 15> kFlowCommands = {{
    {op::IF, CmdIf},
    {op::ELSE, CmdElse},
    {op::ENDIF, CmdNothing},
    {op::COMENT, CmdNothing},
    {op::CALL, CmdCall},
    {op::JUMP, CmdJump},
    {op::RETURN, CmdReturn},
    {op::END, CmdEnd},
    {op::EXIT, CmdExit},
    {op::WAIT, CmdWait},
    {op::KEYWAIT, CmdKeyWait},
    {op::MESWAIT, CmdMesWait},
    {op::AUTOPILOT, CmdAutopilot},
    {op::AUTOWAIT, CmdAutoWait},
    {op::DEFAULT, CmdDefault},
}};

}  // namespace

std::span<const CommandEntry> FlowCommands() { return kFlowCommands; }
