// The one dispatch table of the run loop: every opcode to its handler,
// built from the families' tables. The sound commands go first to the
// sound handler; a few opcodes do nothing by design.
#pragma once

#include <cstdint>

#include "engine/command.h"

// The handler of an opcode, or null when there is none (such a command does
// nothing and the run goes on).
CommandHandler FindCommandHandler(int32_t opcode);

// Carries out the command of ctx.args; its result code (1 unless the
// command sets another).
int DispatchCommand(CommandContext& ctx);

// The sound commands (opcodes 78-96) onto the sound layer; false for any
// other opcode. Without a sound system they do nothing.
bool HandleSoundCommand(CommandContext& ctx);
