/*
 * Carries out the script commands for message text, text style, choices and the windows around
 * them. The table at the end pairs opcodes with handlers, which take parsed arguments and a target
 * object from the context and return a result code to the caller. Showing or hiding the message
 * window passes through one mode test and then a shared routine that also handles the button bar,
 * name window and choices; MESCLS skips that test when it hides. Objects and services may be
 * absent, and the handlers then leave out the part that needs them.
 */
#include "engine/message_commands.h"

#include <cstring>

#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/message_text.h"
#include "engine/message_commands_internal.h"
#include "engine/script_args.h"
#include "engine/system_store.h"

using namespace message_objects;

namespace {

// Marks an argument the script left out, so the setting it would change keeps its value.
constexpr int32_t kNotGiven = -1;

// The button bar in the order it is shown; SKIP and AUTOREAD come last
// because their state depends on the switches.
constexpr int32_t kPlainBarButtons[] = {14, 15, 16, 17, 18, 22, 21};

void ShowButton(CGameSystem& game, int32_t n, int32_t state) {
  if (CSceneObject* button = game.ObjectAt(n)) {
    button->SetOpacity(255);
    button->SetState(state);
  }
}

void HideObject(CGameSystem& game, int32_t n) {
  if (CSceneObject* object = game.ObjectAt(n)) object->SetOpacity(0);
}

// The window operation without the "mode" test, which MESCLS needs to hide
// the windows in every mode.
void ApplyMessageWindow(CGameSystem& game, bool show) {
  CSceneObject* window = game.ObjectAt(kMessageWindow);
  if (show) {
    if (window) {
      // An "alpha" of 100 gives (100 + 14) * 2 = 228; 113 gives 254, the highest even value a byte
      // holds. The sum is made in 64 bits so that it cannot overflow before the cast.
      window->Layer(0).opacity = static_cast<uint8_t>((int64_t{game.SystemValue("alpha")} + 14) * 2);
      window->MarkDirty();
    }
    if (!game.autopilot) {
      for (int32_t n : kPlainBarButtons) ShowButton(game, n, CSceneObject::kStateNormal);
      ShowButton(game, kSkipButton, game.SkipRequested() ? CSceneObject::kStateSelected : CSceneObject::kStateNormal);
      ShowButton(game, kAutoButton, game.AutoOn() ? CSceneObject::kStateSelected : CSceneObject::kStateNormal);
      return;
    }
    // The autopilot plays with the window out of sight.
  }
  // Reached for a hide, and also for a show under autopilot, which therefore clears the same
  // objects.
  if (window) window->SetOpacity(0);
  for (int32_t n = kFirstBarButton; n <= kLastBarButton; ++n) HideObject(game, n);
  if (game.services.messages) game.services.messages->ShowWaitIcon(0, 0, false);
  HideObject(game, kNameWindow);
  for (int32_t i = 0; i < kChoiceCount; ++i) HideObject(game, kFirstChoice + i);
  // The buttons are disabled as well as made transparent; ShowButton gives them a live state again
  // when the window returns.
  for (int32_t n = kFirstBarButton; n <= kLastBarButton; ++n) {
    if (CSceneObject* button = game.ObjectAt(n)) button->SetState(CSceneObject::kStateDisabled);
  }
}

int Nothing(CommandContext&) { return kResultNext; }

int CmdCreateMesWin(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  // The reset comes before the picture is loaded and the alignment set, so neither is lost to it.
  ctx.a->Reset(CSceneObject::kKindMessageWindow);
  // An unreadable picture was reported; the layer shows empty.
  if (ctx.args.string1[0] != '\0') static_cast<void>(ctx.a->LoadLayer(ctx.args.string1, 0, nullptr, 100));
  ctx.a->text.align = CTextStyle::kAlignLeft;
  if (IMessageText* messages = ctx.game.services.messages) {
    messages->SetObjects(ctx.a, ctx.game.ObjectAt(kNameWindow), ctx.game.ObjectAt(kWaitIcon));
  }
  return kResultNext;
}

int CmdMes(CommandContext& ctx) {
  CGameSystem& game = ctx.game;
  const ScriptArgs& args = ctx.args;
  // Skipping stops at the first message the player has not read yet.
  CSystemStore* store = game.services.store;
  // Needs "kidoku" to be non-zero; with it at zero, skipping runs on through unread messages too.
  if (store && game.SystemValue("kidoku") != 0 && !store->GetReadFlag(args.value)) game.SetSkip(false);
  if (IMessageText* messages = game.services.messages) {
    messages->AddMessage(args.text, args.value, args.string2, args.string1);
  }
  // The voice of the message on show: a save made now plays it again when
  // loaded. A name too long for the field is not kept cut short.
  const size_t voice = std::strlen(args.string1);
  // The strict comparison leaves room for the terminating zero, which the copy of voice + 1 bytes
  // includes.
  if (voice < sizeof game.voiceFile) {
    std::memcpy(game.voiceFile, args.string1, voice + 1);
  } else {
    game.voiceFile[0] = '\0';
  }
  game.ShowMessageWindow(true);
  return kResultNext;
}

int CmdMesCls(CommandContext& ctx) {
  // Showing goes through the members, so the message window still obeys the mode test and the name
  // window still needs a speaker.
  if (ctx.args.value == 1) {
    ctx.game.ShowNameWindow(true);
    ctx.game.ShowMessageWindow(true);
    return kResultNext;
  }
  // Hidden in every mode, also from inside a menu.
  ::ShowNameWindow(ctx.game, false);
  ApplyMessageWindow(ctx.game, false);
  return kResultNext;
}

int CmdString(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  // Set before RenderText so that this very text is drawn with it; other values keep the object's
  // alignment.
  if (ctx.args.pair1 == 1) ctx.a->text.align = CTextStyle::kAlignCentre;
  ctx.a->RenderText(ctx.args.text);
  return kResultNext;
}

int CmdSetTextArea(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  const int32_t* box = ctx.args.box;
  ctx.a->SetTextArea(CRect(box[0], box[1], box[2], box[3]));
  return kResultNext;
}

int CmdSetTextAlign(CommandContext& ctx) {
  // Without the mark the first value is a plain number, and a 1 there must not be read as LEFT.
  if (!ctx.a || ctx.args.pair2 != kAlignmentMark) return kResultNext;
  switch (ctx.args.pair1) {
    case kAlignLeft: ctx.a->text.align = CTextStyle::kAlignLeft; break;
    case kAlignCenter: ctx.a->text.align = CTextStyle::kAlignCentre; break;
    case kAlignRight: ctx.a->text.align = CTextStyle::kAlignRight; break;
    default: break;
  }
  return kResultNext;
}

int CmdSetFont(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  const ScriptArgs& args = ctx.args;
  CTextStyle& style = ctx.a->text;
  if (args.string2[0] != '\0') style.SetFace(args.string2);
  // Just the low eight bits of the size are kept.
  if (args.value != kNotGiven) style.size = static_cast<uint8_t>(args.value);
  // An alignment name in the parentheses is no weight or slant.
  if (args.pair2 != kAlignmentMark) {
    if (args.pair1 != kNotGiven) style.bold = args.pair1 != 0 ? 1 : 0;
    if (args.pair2 != kNotGiven) style.italic = args.pair2 != 0 ? 1 : 0;
  }
  return kResultNext;
}

int CmdSetTextColor(CommandContext& ctx) {
  if (ctx.a) ctx.a->text.colour = static_cast<uint32_t>(ctx.args.value);
  return kResultNext;
}

int CmdSetTextEdge(CommandContext& ctx) {
  if (ctx.a) ctx.a->Layer(CSceneObject::kTextLayer).SetEdge(ctx.args.value == 1);
  return kResultNext;
}

int CmdSetQuestion(CommandContext& ctx) {
  if (ctx.a) ctx.a->SetPlainText(ctx.args.text);
  return kResultNext;
}

int CmdQuestion(CommandContext& ctx) {
  CGameSystem& game = ctx.game;
  const int32_t count = ctx.args.value;
  game.SetSkip(false);
  game.SetAuto(false);
  int32_t y = ChoiceTop(count);
  // y advances in the loop header, so a missing choice object leaves its gap and the others keep
  // their places. A count of zero clears the whole set; one above kChoiceCount shows no more than
  // the set holds.
  for (int32_t i = 0; i < kChoiceCount; ++i, y += kChoiceSpacing) {
    CSceneObject* choice = game.ObjectAt(kFirstChoice + i);
    if (!choice) continue;
    if (i < count) {
      choice->MoveTo(kChoiceX, y);
      choice->SetState(CSceneObject::kStateNormal);
      choice->MarkDirty();
      // A choice already visible is not faded in a second time.
      if (choice->GetOpacity() == 0) choice->StartFade(16, 255, 0);
    } else {
      choice->ClearLayers();
    }
  }
  game.hitMap.SetRegion(1, CRect(0, 0, CGameSystem::kScreenWidth, CGameSystem::kScreenHeight), 0);
  return kResultChoice;
}

int CmdMesSkip(CommandContext& ctx) {
  // Unlike SetSkip this works in every mode, so a menu can switch skip on.
  CSystemStore* store = ctx.game.services.store;
  // Zero switches skip off and leaves auto alone; any other value switches skip on and auto off,
  // even without a store.
  if (ctx.args.value == 0) {
    if (store) store->SetSkipFlag(false);
    return kResultNext;
  }
  if (store) store->SetSkipFlag(true);
  ctx.game.SetAuto(false);
  return kResultNext;
}

// Commands paired with Nothing are accepted and the script moves on without effect.
constexpr CommandEntry kMessageCommands[] = {
    {op::STRING, CmdString},
    {op::MES, CmdMes},
    {op::MESCLS, CmdMesCls},
    {op::CREATEMESWIN, CmdCreateMesWin},
    {op::DIALOG, Nothing},
    {op::SETTEXTAREA, CmdSetTextArea},
    {op::SETTEXTALIGN, CmdSetTextAlign},
    {op::SETFONT, CmdSetFont},
    {op::SETTEXTEDGE, CmdSetTextEdge},
    {op::SETTEXTCOLOR, CmdSetTextColor},
    {op::BACKLOG, Nothing},
    {op::INITLOG, message_detail::CmdInitLog},
    {op::GETLOG, message_detail::CmdGetLog},
    {op::GETLOGNAME, message_detail::CmdGetLogName},
    {op::LOGVOICE, message_detail::CmdLogVoice},
    {op::INITLOG_SHADOWED, Nothing},
    {op::SETQUESTION, CmdSetQuestion},
    {op::QUESTION, CmdQuestion},
    {op::DRAWLOG, message_detail::CmdDrawLog},
    {op::MESSKIP, CmdMesSkip},
    {op::AUTOREAD, Nothing},
    {op::RESETTEXT, message_detail::CmdResetText},
    {op::ADDTEXT, message_detail::CmdAddText},
    {op::PUTTEXT, message_detail::CmdPutText},
    {op::GETTEXT, message_detail::CmdGetText},
    {op::EXTEXT, message_detail::CmdExText},
};

}  // namespace

// Each further choice up to four raises the top by 48: one starts at 240, two at 192, three at
// 144. Any other count, zero included, starts at 96.
int32_t ChoiceTop(int32_t count) {
  switch (count) {
    case 1: return 240;
    case 2: return 192;
    case 3: return 144;
    default: return 96;
  }
}

// Outside mode 0 this neither shows nor hides, so what is on screen stays as it was.
void ShowMessageWindow(CGameSystem& game, bool show) {
  if (game.Mode() != 0) return;
  ApplyMessageWindow(game, show);
}

// Has no mode test. A request to show still hides the window when there is no message service or
// the speaker's name is empty, so a line without a speaker leaves no empty name box.
void ShowNameWindow(CGameSystem& game, bool show) {
  CSceneObject* name = game.ObjectAt(kNameWindow);
  if (!name) return;
  IMessageText* messages = game.services.messages;
  const char* speaker = messages ? messages->GetName(-1) : nullptr;
  if (show && speaker && speaker[0] != '\0') {
    name->SetOpacity(255);
    name->MarkDirty();
  } else {
    name->SetOpacity(0);
  }
}

// The leading :: is required: inside the class the plain name would find the one-argument member
// instead of the free function.
void CGameSystem::ShowMessageWindow(bool show) { ::ShowMessageWindow(*this, show); }
void CGameSystem::ShowNameWindow(bool show) { ::ShowNameWindow(*this, show); }

// The span points into a constant array that lasts for the whole run, so callers may keep it.
std::span<const CommandEntry> MessageCommands() { return kMessageCommands; }
