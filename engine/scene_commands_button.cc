// Buttons, bars and window panels.
#include <algorithm>
#include <cstdint>

#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/scene_commands.h"
#include "engine/script_args.h"
#include "engine/system_modes.h"
#include "graphics/scene_object.h"

namespace scene_commands {

namespace {

// The box as a panel rectangle; none when it is empty, so that the layer's
// own size is used.
const CRect* PanelRect(const ScriptArgs& args, CRect* storage) {
  *storage = BoxOf(args);
  return storage->IsEmpty() ? nullptr : storage;
}

// Feeds the last known pointer position to the object, so a button that appears or is enabled
// under a resting pointer need not wait for the next mouse move.
void TrackPointer(CGameSystem& game, CSceneObject& object) {
  object.OnMouseMove(game.hitMap.x, game.hitMap.y);
}

// A target of -1 means none was given and takes the fallback. Clamping comes before the cast to a
// byte: 300 would otherwise wrap to 44, and -5 to 251.
uint8_t ButtonBound(int32_t target, int32_t fallback) {
  if (target == -1) return static_cast<uint8_t>(fallback);
  return static_cast<uint8_t>(std::clamp<int32_t>(target, 0, CGameSystem::kObjectCount));
}

}  // namespace

int CmdCreateButton(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  CGameSystem& game = ctx.game;
  const ScriptArgs& args = ctx.args;
  CSceneObject& a = *ctx.a;
  a.Reset(CSceneObject::kKindButton);
  if (args.string1[0]) {
    // An unreadable picture was reported; the layer shows empty.
    static_cast<void>(a.LoadLayer(args.string1, args.value == -1 ? 0 : args.value, nullptr, 100));
  } else {
    // PanelRect may return a pointer into this storage, so it has to outlive both CreatePanel
    // calls.
    CRect storage;
    const CRect* rect = PanelRect(args, &storage);
    a.CreatePanel(0, rect, 0);
    a.CreatePanel(1, rect, 1);
    if (args.text[0]) {
      a.SetTextArea(BoxOf(args));
      a.text.colour = 0;
      a.text.align = CTextStyle::kAlignCentre;
      a.RenderText(args.text);
    }
  }
  a.MoveTo(args.pair1, args.pair2);
  a.SetOpacity(255);
  // Runs after MoveTo, so that the pointer is compared with the button's final place.
  TrackPointer(game, a);
  return kResultNext;
}

int CmdSetButton(CommandContext& ctx) {
  // An unreadable picture was reported; the layer shows empty.
  if (ctx.a) static_cast<void>(ctx.a->LoadLayer(ctx.args.string1, ctx.args.value, nullptr, 100));
  return kResultNext;
}

int CmdChangeButton(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  CSceneObject& a = *ctx.a;
  // Set before the value is looked at, so even a value without a case below turns the object into
  // a button.
  a.kind = CSceneObject::kKindButton;
  switch (ctx.args.value) {
    case -1:
      a.SetState(CSceneObject::kStateNormal);
      a.SetOpacity(255);
      TrackPointer(ctx.game, a);
      a.MarkDirty();
      break;
    // Disabling leaves the opacity as it is and does not consult the pointer.
    case 0:
      a.SetState(CSceneObject::kStateDisabled);
      a.MarkDirty();
      break;
    case 1:
      a.SetState(CSceneObject::kStateSelected);
      a.SetOpacity(255);
      TrackPointer(ctx.game, a);
      a.MarkDirty();
      break;
    default:
      break;
  }
  return kResultNext;
}

// With no targets the range runs from 1 to kObjectCount; the two ends are bounded separately and
// not put in order.
int CmdButtonRange(CommandContext& ctx) {
  ctx.game.buttonLow = ButtonBound(ctx.args.target1, 1);
  ctx.game.buttonHigh = ButtonBound(ctx.args.target2, CGameSystem::kObjectCount);
  return kResultNext;
}

int CmdFocusButton(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  // Not a shown, active button: the focus stays where it was.
  static_cast<void>(FocusButton(ctx.game, ctx.a->id));
  return kResultNext;
}

int CmdCreateBar(CommandContext& ctx) {
  if (ctx.a) ctx.a->CreateBar(BoxOf(ctx.args), kBarThumb);
  return kResultNext;
}

int CmdSetBar(CommandContext& ctx) {
  if (ctx.a) ctx.a->SetBarValue(ctx.args.value);
  return kResultNext;
}

int CmdGetBar(CommandContext& ctx) {
  // The script gets the result through the variable "ret", which keeps its old value when there is
  // no object.
  if (ctx.a) ctx.game.work.SetNumber("ret", ctx.a->GetBarValue(ctx.args.value));
  return kResultNext;
}

int CmdWindowPanel(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  // The style is the opcode's distance from WINDOWS, which itself gives 0, so the panel opcodes
  // must stay consecutive and in style order.
  const int32_t style = ctx.args.opcode - op::WINDOWS;
  CRect storage;
  ctx.a->CreatePanel(ctx.args.value, PanelRect(ctx.args, &storage), style);
  return kResultNext;
}

}  // namespace scene_commands
