// The one dispatch table of the run loop: every opcode to its handler,
// built from the families' tables. A few opcodes do nothing by design.
#pragma once

#include <cstdint>

#include "engine/command.h"

// The handler of an opcode, or null when there is none (such a command does
// nothing and the run goes on).
CommandHandler FindCommandHandler(int32_t opcode);

// Carries out the command of ctx.args; its result code (kResultNext unless
// the command sets another).
int DispatchCommand(CommandContext& ctx);
