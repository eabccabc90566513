// Fades, cross-fades, character entrances and the mask wipes.
#include <cstdint>

#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/scene_commands.h"
#include "engine/script_args.h"
#include "graphics/mask_transition.h"
#include "graphics/scene_object.h"

namespace scene_commands {

namespace {

constexpr char kBlackPicture[] = "bg\\black.bmp";
constexpr char kWhitePicture[] = "bg\\white.bmp";

// A fade step as the effect switch and skip mode make it: the script's step
// (doubled while skipping when `doubleInSkip`), or the fixed step with the
// effect off.
int32_t FadeStep(CGameSystem& game, int32_t step, bool doubleInSkip) {
  if (!EffectOn(game)) return step <= 0 ? -kPlainFadeStep : kPlainFadeStep;
  return doubleInSkip && game.SkipRequested() ? step * 2 : step;
}

struct FadePlan {
  bool hasColour = false;
  uint32_t colour = 0;
  int32_t step = 0;
  bool hide = true;
  bool wait = true;
};

FadePlan PlanFade(const ScriptArgs& args, CSceneObject& target) {
  FadePlan plan;
  switch (args.opcode) {
    case op::FILL:
      // A value of 0 fills nothing; no value (-1) is opaque white.
      plan.hasColour = args.value != 0;
      plan.colour = static_cast<uint32_t>(args.value);
      plan.hide = plan.wait = false;
      break;
    case op::BLACK:
    case op::WHITE:
      plan.hasColour = true;
      plan.colour = args.opcode == op::BLACK ? CSurface::kBlack : CSurface::kWhite;
      plan.hide = plan.wait = false;
      break;
    case op::FADEOUT:
      plan.step = args.value == -1 ? -kFadeStep : -args.value;
      plan.wait = false;
      break;
    case op::FADEIN:
      plan.step = args.value == -1 ? kFadeStep : args.value;
      plan.wait = false;
      break;
    case op::BLACKFADEIN:
    case op::BLACKFADEOUT:
      target.Layer(0).colour = CSurface::kBlack;
      plan.step = args.opcode == op::BLACKFADEIN ? kFadeStep : -kFadeStep;
      break;
    case op::WHITEFADEIN:
    case op::WHITEFADEOUT:
      target.Layer(0).colour = CSurface::kWhite;
      plan.step = args.opcode == op::WHITEFADEIN ? kFadeStep : -kFadeStep;
      break;
    default:  // FADEWAIT only hides the windows and waits
      break;
  }
  return plan;
}

void StartObjectFade(CGameSystem& game, CSceneObject& object, int32_t step, bool doubleInSkip) {
  object.StartFade(FadeStep(game, step, doubleInSkip), 255, 0);
}

// Fade-in or -out of a character as CHRIN and CHROUT run it.
void FadeCharacter(CGameSystem& game, CSceneObject& object, bool in) {
  if (EffectOn(game))
    object.StartFade(FadeStep(game, in ? kFadeStep : -kFadeStep, true), 255, 0);
  else
    object.SetOpacity(in ? 255 : 0);
}

}  // namespace

int CmdFadeFamily(CommandContext& ctx) {
  CGameSystem& game = ctx.game;
  const ScriptArgs& args = ctx.args;
  CSceneObject* target = ctx.a ? ctx.a : game.ObjectAt(1);
  if (!target) return kResultNext;
  FadePlan plan = PlanFade(args, *target);

  if (args.string1[0]) {
    target->Reset(CSceneObject::kKindPlain);
    // An unreadable picture was reported; the layer shows empty.
    static_cast<void>(target->LoadLayer(args.string1, 0, args.string2[0] ? args.string2 : nullptr, 100));
    if (plan.step != 0) plan.wait = true;
  }

  if (plan.hasColour) {
    const CRect box = BoxOf(args);
    if (args.target1 == 0) {
      // BASE: only the colour the background fades towards.
      if (CSceneObject* bg = game.ObjectAt(1)) bg->Layer(0).colour = plan.colour;
    } else if (box.IsEmpty()) {
      // A missing stock picture was reported; the layer shows empty.
      if (plan.colour == CSurface::kBlack)
        static_cast<void>(target->LoadLayer(kBlackPicture, 0, nullptr, 100));
      else if (plan.colour == CSurface::kWhite)
        static_cast<void>(target->LoadLayer(kWhitePicture, 0, nullptr, 100));
      else
        target->FillLayer(plan.colour, nullptr, 0);
    } else {
      target->FillLayer(plan.colour, &box, 0);
    }
  }

  if (plan.step != 0) {
    // Without a pair the limits are StartFade's own (255 and 0), and the
    // fade goes on from the opacity the object has.
    target->StartFade(FadeStep(game, plan.step, true), args.pair1, args.pair2);
  }

  if (plan.hide && game.Mode() == 0) HideWindows(game);
  return plan.wait ? kResultAnimation : kResultNext;
}

int CmdAllFadeOut(CommandContext& ctx) {
  CGameSystem& game = ctx.game;
  CSceneObject* bg = game.ObjectAt(1);
  if (!bg) return kResultAnimation;
  bg->Layer(0).colour = ctx.args.value == -1 ? CSurface::kBlack : CSurface::kWhite;
  HideWindows(game);
  bg->SetOpacity(255);
  bg->MoveTo(0, 0);
  FreezeScreen(game, *bg, 1);
  for (int32_t n = 2; n <= 3; ++n)
    if (CSceneObject* chr = game.ObjectAt(n)) chr->ClearLayers();
  StartObjectFade(game, *bg, -kFadeStep, false);
  bg->Layer(0).ClearName();
  return kResultAnimation;
}

int CmdExFadeOut(CommandContext& ctx) {
  CGameSystem& game = ctx.game;
  const ScriptArgs& args = ctx.args;
  if (args.value == -1 || !EffectOn(game)) {
    ScriptArgs black = args;
    black.value = -1;
    CommandContext plain{game, black, ctx.a, ctx.b};
    return CmdAllFadeOut(plain);
  }
  if (CSceneObject* bg = game.ObjectAt(1)) bg->Layer(0).colour = CSurface::kBlack;
  HideWindows(game);
  game.ComposeFrame();
  for (int32_t n = 1; n <= 3; ++n)
    if (CSceneObject* object = game.ObjectAt(n)) object->SetOpacity(0);
  if (!game.backSurface || !game.maskTransition) return kResultAnimation;
  CSurface* back = game.backSurface.get();
  if (args.string1[0] && ctx.a) {
    CSceneObject& a = *ctx.a;
    a.Reset(CSceneObject::kKindPlain);
    // An unreadable picture was reported; the layer shows empty.
    static_cast<void>(a.LoadLayer(args.string1, 0, args.string2[0] ? args.string2 : nullptr, 100));
    a.Layer(1).CopyFrom(back);
    game.maskTransition->StartMaskTransition(back, args.value, &a.Layer(1), &a.Layer(0));
  } else {
    // No pictures: the masks darken the screen itself.
    game.maskTransition->StartMaskTransition(back, args.value, nullptr, nullptr);
  }
  return kResultAnimation;
}

int CmdExFade(CommandContext& ctx) {
  if (!ctx.a || !ctx.b || !ctx.game.backSurface || !ctx.game.maskTransition) return kResultNext;
  ctx.game.maskTransition->StartMaskTransition(ctx.game.backSurface.get(), ctx.args.value, &ctx.a->Layer(0),
                                              &ctx.b->Layer(0));
  return kResultNext;
}

int CmdBlur(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  ctx.a->StartGhost(ctx.args.string1[0] ? ctx.args.string1 : nullptr, ctx.args.value, 255, 0);
  return kResultNext;
}

int CmdChange(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  CGameSystem& game = ctx.game;
  const ScriptArgs& args = ctx.args;
  CSceneObject& a = *ctx.a;
  const char* filter = args.string2[0] ? args.string2 : nullptr;

  if (args.opcode == op::CHANGE && !EffectOn(game)) {
    // No transition: the new picture replaces the old one where it stood.
    const int32_t x = a.x, y = a.y;
    a.Reset(CSceneObject::kKindPlain);
    // An unreadable picture was reported; the layer shows empty.
    static_cast<void>(a.LoadLayer(args.string1, 0, filter, 100));
    a.SetOpacity(255);
    a.MoveTo(x, y);
  } else {
    int32_t step = args.value == -1 ? kCrossFadeStep : args.value;
    if (!EffectOn(game) || game.SkipRequested()) step = kPlainFadeStep;
    a.StartCrossFade(args.string1, step, 255, 0);
    constexpr int32_t kStoredParameters[4] = {0, 0, 0, 0};
    ApplyNamedFilter(game, a, filter, kStoredParameters);
  }

  if (args.opcode == op::CROSS) {
    if (IsAlignment(args)) CentreLayer0(a);
    return kResultNext;
  }
  if (args.opcode == op::CHANGE) CentreLayer0(a);
  HideWindows(game);
  return kResultAnimation;
}

int CmdChrIn(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  CGameSystem& game = ctx.game;
  const ScriptArgs& args = ctx.args;
  CSceneObject& a = *ctx.a;
  const int32_t width = game.backSurface ? game.backSurface->Width() : CGameSystem::kScreenWidth;

  a.Reset(CSceneObject::kKindPlain);
  // An unreadable picture was reported; the layer shows empty.
  static_cast<void>(a.LoadLayer(args.string1, 0, nullptr, 100));
  if (ctx.b) {
    PlaceAtQuarter(game, a, kAlignLeft);
  } else if (IsAlignment(args)) {
    PlaceAtQuarter(game, a, args.pair1);
  } else if (!HasPair(args)) {
    a.MoveTo(width / 2, 0);
    CentreLayer0(a);
  } else {
    SetLayerOffset(a, a.Layer(0), args.pair1, args.pair2);
  }
  if (!ctx.b) ApplyNamedFilter(game, a, args.string2, args.box);
  FadeCharacter(game, a, true);

  if (ctx.b) {
    CSceneObject& b = *ctx.b;
    b.Reset(CSceneObject::kKindPlain);
    // An unreadable picture was reported; the layer shows empty.
    static_cast<void>(b.LoadLayer(args.string2, 0, nullptr, 100));
    PlaceAtQuarter(game, b, kAlignRight);
    FadeCharacter(game, b, true);
  }
  HideWindows(game);
  return EffectOn(game) ? kResultAnimation : kResultNext;
}

int CmdChrOut(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  for (CSceneObject* object : {ctx.a, ctx.b}) {
    if (!object) continue;
    FadeCharacter(ctx.game, *object, false);
    HideWindows(ctx.game);
  }
  return kResultAnimation;
}

}  // namespace scene_commands
