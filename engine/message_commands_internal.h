// Shared between the files of the message command family.
#pragma once

#include "engine/command.h"

class CGameSystem;

namespace message_detail {

// The text register holds at most 1023 bytes; longer texts are cut at a
// whole character.
void SetTextRegister(CGameSystem& game, const char* text);
void AppendTextRegister(CGameSystem& game, const char* text);

int CmdInitLog(CommandContext& ctx);
int CmdGetLog(CommandContext& ctx);
int CmdGetLogName(CommandContext& ctx);
int CmdLogVoice(CommandContext& ctx);
int CmdDrawLog(CommandContext& ctx);

int CmdResetText(CommandContext& ctx);
int CmdAddText(CommandContext& ctx);
int CmdPutText(CommandContext& ctx);
int CmdGetText(CommandContext& ctx);
int CmdExText(CommandContext& ctx);

}  // namespace message_detail
