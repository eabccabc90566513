#include "engine/command_table.h"

#include <array>

#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/script_args.h"
#include "engine/sound_commands.h"
#include "engine/system_commands.h"
#include "engine/variable_commands.h"

namespace {

// The variable and system families keep their own handler shape, over the
// narrow parts of the engine they need; they return 0 for "go on".
int RunVariableCommand(CommandContext& ctx) {
  const VariableCommand* command = FindVariableCommand(ctx.args.opcode);
  if (!command) return kResultNext;
  CVariableContext vc{&ctx.game.work, ctx.game.services.aliases};
  int code = command->handler(vc, ctx.args);
  return code == kResultEnd ? kResultNext : code;
}

int RunSystemCommand(CommandContext& ctx) {
  const SystemCommand* command = FindSystemCommand(ctx.args.opcode);
  if (!command) return kResultNext;
  CSystemContext sc{ctx.game.services.store, &ctx.game.work, ctx.game.services.systemData};
  int code = command->handler(sc, ctx.args);
  return code == kResultEnd ? kResultNext : code;
}

int DoNothing(CommandContext&) { return kResultNext; }

// Commands whose family has not been written yet: they go on.
int NotYetImplemented(CommandContext&) { return kResultNext; }

using Table = std::array<CommandHandler, op::kOpcodeCount>;

Table BuildTable() {
  Table table;
  table.fill(&NotYetImplemented);
  auto add = [&table](std::span<const CommandEntry> entries) {
    for (const CommandEntry& e : entries) {
      if (e.opcode >= 0 && e.opcode < op::kOpcodeCount && e.handler) table[e.opcode] = e.handler;
    }
  };
  add(FlowCommands());
  add(SceneCommands());
  add(MessageCommands());
  add(SystemModeCommands());
  add(ShellCommands());
  for (int32_t opcode : {op::SETFLAG, op::RESETFLAG, op::ADD, op::SUB, op::SET, op::ALIASINIT,
                         op::ALIASSET, op::ALIASGET}) {
    table[opcode] = &RunVariableCommand;
  }
  for (int32_t opcode : {op::SYSSET, op::SYSRESET, op::SYSGET}) table[opcode] = &RunSystemCommand;
  for (int32_t opcode : {op::ENDIF, op::COMENT, op::DIALOG, op::BACKLOG, op::INITLOG_SHADOWED,
                         op::CALC, op::AUTOREAD, op::ALPHADISC}) {
    table[opcode] = &DoNothing;
  }
  return table;
}

const Table& CommandTable() {
  static const Table table = BuildTable();
  return table;
}

// "x or d": the pair's value, or d when the first value is not given.
int32_t PairOr(int32_t value, int32_t first, int32_t fallback) { return first == -1 ? fallback : value; }

}  // namespace

CommandHandler FindCommandHandler(int32_t opcode) {
  if (opcode < 0 || opcode >= op::kOpcodeCount) return nullptr;
  return CommandTable()[opcode];
}

bool HandleSoundCommand(CommandContext& ctx) {
  const ScriptArgs& a = ctx.args;
  if (a.opcode < op::SOUNDPLAY || a.opcode > op::VOICEVOLUME) return false;
  CSoundCommands* sound = ctx.game.services.sound;
  if (!sound) return true;
  // The channel is the target as written: the default object is no channel.
  const int c = a.target1;
  const int32_t n = a.value;
  const int32_t x = a.pair1, y = a.pair2;
  switch (a.opcode) {
    case op::SOUNDPLAY: sound->PlaySound(c, n, 255, 100); break;
    case op::SOUNDPAUSE:
      if (ISoundPlayer* player = sound->Player()) player->Pause(c, n != 0 ? 1 : 0);
      break;
    case op::SOUNDSTOP: sound->StopSound(c); break;
    case op::SOUNDFADEIN: sound->FadeSound(c, n, 1, x, y); break;
    case op::SOUNDFADEOUT: sound->FadeSound(c, -1, n, x, y); break;
    case op::SOUNDVOLUME: sound->SetSoundVolume(c, n); break;
    case op::MASTERVOLUME: sound->SetMasterVolume(c, n); break;
    case op::FILEPLAY:
      if (ISoundPlayer* player = sound->Player()) player->Play(c, a.string1, 1, 100);
      break;
    case op::BGMPLAY: sound->PlaySound(kChannelBgm, n, 255, 100); break;
    case op::BGMSTOP: sound->PlaySound(kChannelBgm, -1, 0, 0); break;
    case op::BGMFADE: sound->FadeSound(kChannelBgm, -1, n, PairOr(x, x, 0), PairOr(y, y, 100)); break;
    case op::BGMVOLUME: sound->SetSoundVolume(kChannelBgm, n); break;
    case op::SEPLAY: sound->PlaySound(kChannelSe, n, 1, 100); break;
    case op::SEFADEIN:
    case op::SEFADE: sound->FadeSound(kChannelSe, -1, n, PairOr(x, x, 0), PairOr(y, y, 100)); break;
    case op::SELOOP: sound->PlaySound(kChannelSe, n, 255, 100); break;
    case op::SESTOP: sound->PlaySound(kChannelSe, -1, 0, 0); break;
    case op::SEVOLUME: sound->SetSoundVolume(kChannelSe, n); break;
    case op::VOICEVOLUME: sound->SetSoundVolume(kChannelVoice, n); break;
    default: break;
  }
  return true;
}

int DispatchCommand(CommandContext& ctx) {
  if (HandleSoundCommand(ctx)) return kResultNext;
  CommandHandler handler = FindCommandHandler(ctx.args.opcode);
  return handler ? handler(ctx) : kResultNext;
}
