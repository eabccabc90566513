// SYSTEMMODE and the commands of the system modes.
#include "engine/command.h"
#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/script.h"
#include "engine/script_args.h"
#include "engine/system_modes.h"

namespace {

// SYSTEMMODE v: back from the menu to the story. The command the story was
// waiting at (a message wait, a choice) runs again, so its wait and its
// picture come back; v = 1 leaves one more script level, v = 2 passes the
// interrupted command over. A choice always runs again, also with
// auto-read on: passing over it would go on with no answer.
int CmdSystemMode(CommandContext& ctx) {
  CGameSystem& game = ctx.game;
  // Moving the cursor reparses the arguments: the form is read first.
  const int32_t form = ctx.args.value;
  CloseSystemScript(game);
  int code = kResultNext;
  if (game.lastCode == kResultChoice) {
    code = kResultChoice;
  } else if (!game.AutoOn() || game.interruptedCode == kResultChoice) {
    game.script->RepeatCurrent();
  }
  game.interruptedCode = 0;
  if (form == 1) {
    // Outside a called script there is nothing to return from.
    static_cast<void>(game.script->ReturnFromScript());
  } else if (form == 2 && code != kResultChoice) {
    // Past the last command the next step ends the script.
    static_cast<void>(game.script->Advance(1, true));
  }
  return code;
}

constexpr CommandEntry kSystemModeCommands[] = {
    {op::SYSTEMMODE, CmdSystemMode},
};

}  // namespace

std::span<const CommandEntry> SystemModeCommands() { return kSystemModeCommands; }
