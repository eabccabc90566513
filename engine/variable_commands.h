// The variable and flag commands and the ALIAS commands. The family's table
// is VariableCommands() (engine/command.h); these reach only the work
// memory and the alias tables of the engine (without alias tables the ALIAS
// commands do nothing).
#pragma once

#include "engine/command.h"

int CmdSetFlag(CommandContext& ctx);
int CmdResetFlag(CommandContext& ctx);
int CmdSet(CommandContext& ctx);
int CmdAdd(CommandContext& ctx);
int CmdSub(CommandContext& ctx);
int CmdCalc(CommandContext& ctx);
int CmdAliasInit(CommandContext& ctx);
int CmdAliasSet(CommandContext& ctx);
int CmdAliasGet(CommandContext& ctx);
