// The backlog commands and the text register commands of the message family.

#include <cstring>
#include <string_view>

#include "engine/game_system.h"
#include "engine/message_commands.h"
#include "engine/message_commands_internal.h"
#include "engine/message_text.h"
#include "engine/script_args.h"
#include "engine/variable_store.h"

namespace {

constexpr int32_t kNotGiven = -1;
// The controller's label buffer.
constexpr size_t kLabelCopySize = 512;

// The backlog entry `distance` back from the newest message. It is readable
// only while the controller still holds it: a serial past the newest (a
// negative distance) would otherwise land on the slot of an older message.
struct LogEntry {
  IMessageText* messages = nullptr;
  int64_t serial = -1;
  bool readable = false;
};

LogEntry FindEntry(CGameSystem& game, int32_t distance) {
  LogEntry entry;
  entry.messages = game.services.messages;
  const int32_t newest = entry.messages ? entry.messages->Newest() : -1;
  entry.serial = int64_t{newest} - distance;
  entry.readable = entry.messages && entry.serial >= 0 && entry.serial >= entry.messages->Oldest() &&
                   entry.serial <= newest;
  return entry;
}

bool IsEmpty(const char* text) { return !text || text[0] == '\0'; }

void SetRet(CGameSystem& game, int64_t value) { game.work.SetNumber("ret", static_cast<int32_t>(value)); }

// GETLOG and GETLOGNAME: the string of the entry goes to the object's text,
// or without one onto the text register.
int CopyLogString(CommandContext& ctx, const char* (IMessageText::*getter)(int32_t)) {
  if (ctx.args.value == kNotGiven) return kResultNext;
  const LogEntry entry = FindEntry(ctx.game, ctx.args.value);
  const char* text = entry.readable ? (entry.messages->*getter)(static_cast<int32_t>(entry.serial)) : nullptr;
  if (IsEmpty(text)) {
    SetRet(ctx.game, 0);
    return kResultNext;
  }
  if (ctx.a) {
    ctx.a->RenderText(text);
  } else {
    message_detail::AppendTextRegister(ctx.game, text);
  }
  SetRet(ctx.game, entry.serial);
  return kResultNext;
}

// Appends as many whole characters as fit (never half of a two-byte one,
// by real Shift-JIS lead bytes); `size` counts the NUL.
void Append(char* out, size_t size, const char* text) {
  const size_t used = strnlen(out, size - 1);
  const size_t n = variable_text::FittingLength(std::string_view(text), size - 1 - used);
  std::memcpy(out + used, text, n);
  out[used + n] = '\0';
}

}  // namespace

namespace message_detail {

void SetTextRegister(CGameSystem& game, const char* text) {
  game.textRegister[0] = '\0';
  AppendTextRegister(game, text);
}

void AppendTextRegister(CGameSystem& game, const char* text) {
  if (text) Append(game.textRegister, sizeof game.textRegister, text);
}

int CmdInitLog(CommandContext& ctx) {
  if (IMessageText* messages = ctx.game.services.messages) messages->Reset();
  return kResultNext;
}

int CmdGetLog(CommandContext& ctx) { return CopyLogString(ctx, &IMessageText::GetText); }

int CmdGetLogName(CommandContext& ctx) { return CopyLogString(ctx, &IMessageText::GetLabel); }

int CmdLogVoice(CommandContext& ctx) {
  const LogEntry entry = FindEntry(ctx.game, ctx.args.value);
  if (entry.readable) entry.messages->PlayVoice(static_cast<int32_t>(entry.serial));
  return kResultNext;
}

int CmdDrawLog(CommandContext& ctx) {
  CSceneObject* a = ctx.a;
  if (!a || ctx.args.value == kNotGiven) return kResultNext;
  const LogEntry entry = FindEntry(ctx.game, ctx.args.value);
  const int32_t serial = static_cast<int32_t>(entry.serial);
  const char* message = entry.readable ? entry.messages->GetText(serial) : nullptr;
  if (IsEmpty(message)) {
    a->ClearText();
    a->Layer(CSceneObject::kTextLayer).Fill(0);
    SetRet(ctx.game, 0);
  } else {
    IMessageText& messages = *entry.messages;
    // The label lives in a buffer the next label overwrites: copy it first.
    char label[kLabelCopySize] = {};
    if (const char* shown = messages.GetLabel(serial)) Append(label, sizeof label, shown);
    char text[CGameSystem::kTextRegisterSize] = {};
    if (label[0] != '\0') {
      Append(text, sizeof text, label);
      Append(text, sizeof text, "\n");
    }
    Append(text, sizeof text, message);
    if (!IsEmpty(messages.GetVoice(serial))) {
      const bool male = label[0] != '\0' && messages.IsMaleLabel(label);
      a->text.colour = male ? kLogColourMaleVoice : kLogColourOtherVoice;
      a->ClearText();
    } else {
      a->text.colour = kLogColourPlain;
    }
    a->RenderText(text);
    SetRet(ctx.game, entry.serial - messages.Oldest());
  }
  a->SetOpacity(255);
  a->MarkDirty();
  return kResultNext;
}

int CmdResetText(CommandContext& ctx) {
  ctx.game.textRegister[0] = '\0';
  return kResultNext;
}

int CmdAddText(CommandContext& ctx) {
  AppendTextRegister(ctx.game, ctx.args.text[0] != '\0' ? ctx.args.text : "\n");
  return kResultNext;
}

int CmdPutText(CommandContext& ctx) {
  if (ctx.a) ctx.a->RenderText(ctx.game.textRegister);
  return kResultNext;
}

int CmdGetText(CommandContext& ctx) {
  if (ctx.a) SetTextRegister(ctx.game, ctx.a->text.Text());
  return kResultNext;
}

int CmdExText(CommandContext& ctx) {
  CSceneObject* a = ctx.a;
  if (!a) return kResultNext;
  const ScriptArgs& args = ctx.args;
  CTextStyle style;
  if (args.string2[0] != '\0') style.SetFace(args.string2);
  if (args.value != kNotGiven) style.size = static_cast<uint8_t>(args.value);
  style.bold = args.box[0] != 0 ? 1 : 0;
  style.italic = args.box[1] != 0 ? 1 : 0;
  style.colour = kLogColourPlain;
  style.SetText(args.text);
  a->MakeTextLabel(style, args.pair1, args.pair2, 0, true, 0);
  return kResultNext;
}

}  // namespace message_detail
