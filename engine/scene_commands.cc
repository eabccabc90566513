/*
 * Turns script opcodes into changes on scene objects: their pictures and layers, position,
 * opacity, filters and motion. FindSceneCommand looks the opcode up in one constant table, and the
 * handler it finds works on the CommandContext, which carries up to two target objects and the
 * parsed arguments. An argument of -1 generally stands for "not given", and many handlers pick a
 * default, or act on the whole object instead of one layer, because of it. Movement handlers only
 * set up the motion on the object and return; they do not step it. The helpers at the top are also
 * declared for the fade and button handlers.
 */
#include "engine/scene_commands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/script_args.h"
#include "graphics/scene_object.h"

namespace scene_commands {

// ---- shared helpers ---------------------------------------------------------------

CRect BoxOf(const ScriptArgs& args) { return CRect(args.box[0], args.box[1], args.box[2], args.box[3]); }

// One half is enough: a pair of (5, -1) counts as given, and only (-1, -1) counts as absent.
bool HasPair(const ScriptArgs& args) { return args.pair1 != -1 || args.pair2 != -1; }

// The mark sits in the second half of the pair, which leaves pair1 free to carry the quarter
// number for PlaceAtQuarter.
bool IsAlignment(const ScriptArgs& args) { return args.pair2 == kAlignmentMark; }

bool EffectOn(const CGameSystem& game) { return game.SystemValue("effect") != 0; }

void HideWindows(CGameSystem& game) {
  game.ShowNameWindow(false);
  game.ShowMessageWindow(false);
}

// LocalBounds is taken twice because it depends on the layer offset: once before the change and
// once after. Without the first union the old place would keep stale pixels, without the second
// the new place would not be drawn. An object that is not seen collects no dirty area.
void SetLayerOffset(CSceneObject& object, CSurface& layer, int32_t x, int32_t y) {
  // The layer leaves its old place and takes a new one; both are redrawn.
  if (object.IsSeen()) object.dirty.Union(object.LocalBounds());
  layer.x = x;
  layer.y = y;
  if (object.IsSeen()) object.dirty.Union(object.LocalBounds());
}

// The offset is relative to the object, so the object's own x becomes the middle of the picture. A
// layer 300 wide gets x = -150; the halving is an integer division, so 301 also gives -150.
void CentreLayer0(CSceneObject& object) {
  CSurface& layer = object.Layer(0);
  SetLayerOffset(object, layer, -(layer.Width() / 2), 0);
}

// On a surface 800 wide, quarter 2 puts the object at 2 * 200 = 400, and a 300 wide layer then
// spans 250 to 550. The product is taken in 64 bits because the quarter comes straight from the
// script and is not range checked. Layer 0 must already hold its picture, since the centring reads
// its width.
void PlaceAtQuarter(CGameSystem& game, CSceneObject& object, int32_t quarter) {
  const int32_t width = game.backSurface ? game.backSurface->Width() : CGameSystem::kScreenWidth;
  object.MoveTo(static_cast<int32_t>(int64_t{width / 4} * quarter), 0);
  CentreLayer0(object);
}

// An empty name does nothing. Only the first two values decide which parameters are used: a box of
// {0, 0, 5, 9} takes the stored ones and ignores 5 and 9, while {0, 1, 5, 9} passes all four.
// Values are narrowed to a byte each. The object is redrawn only when Apply returns a positive
// result.
void ApplyNamedFilter(CGameSystem& game, CSceneObject& object, const char* name, const int32_t (&box)[4]) {
  if (!name || !name[0]) return;
  const uint8_t given[4] = {static_cast<uint8_t>(box[0]), static_cast<uint8_t>(box[1]),
                            static_cast<uint8_t>(box[2]), static_cast<uint8_t>(box[3])};
  const bool stored = box[0] == 0 && box[1] == 0;
  if (game.filters.Apply(name, object.Layer(0), stored ? nullptr : given) > 0) object.MarkDirty();
}

void FreezeScreen(CGameSystem& game, CSceneObject& object, int32_t divisor) {
  // The frame is composed before the object is reset, so whatever the object itself shows is still
  // part of the frozen picture. The reverse order would lose it.
  game.ComposeFrame();
  object.Reset(CSceneObject::kKindPlain);
  // Without a back surface the object has already been reset and stays that way.
  if (!game.backSurface) return;
  CSurface& back = *game.backSurface;
  // A divisor of 1, 0 or -1 (no value given) falls through to the full-size copy below. The
  // reduced picture goes in as image data instead, and this branch sets neither opacity nor
  // position itself.
  if (divisor > 1) {
    const std::vector<uint8_t> image = back.MakeThumbnail(divisor);
    // Without a thumbnail the layer stays empty.
    static_cast<void>(object.LoadLayerData(image.empty() ? nullptr : image.data(), image.size(), 0));
    return;
  }
  CSurface& layer = object.Layer(0);
  // The screen size is always within budget.
  static_cast<void>(layer.Create(back.Width(), back.Height()));
  layer.Fill(0);
  // Visibility has to be set after Create, which clears the surface's flags.
  layer.SetVisible(true);
  object.SetOpacity(255);
  // The black base must come before the drawing; filling afterwards would wipe out the copied
  // frame.
  layer.Fill(CSurface::kBlack);
  layer.Draw(back, 0, 0);
  object.MoveTo(0, 0);
}

namespace {

// The layer a command names with its value, `fallback` without one; null
// outside 0..3.
CSurface* LayerArg(CSceneObject& object, int32_t value, int32_t fallback) {
  return object.LayerAt(value == -1 ? fallback : value);
}

// ---- objects and images ---------------------------------------------------------------

int CmdInit(CommandContext& ctx) {
  // Resets one object or an inclusive range. With the first object 5 and a second of 8, objects 5
  // to 8 are reset. With a second of 3 the loop never runs, so not even object 5 is touched.
  if (!ctx.a) return kResultNext;
  const int32_t second = ctx.b ? ctx.b->id : ctx.args.target2;
  if (second == -1) {
    ctx.a->Reset(CSceneObject::kKindPlain);
    return kResultNext;
  }
  // Clamping to the object count bounds the loop when the script names a huge number.
  const int32_t last = std::min<int32_t>(second, CGameSystem::kObjectCount);
  for (int32_t n = ctx.a->id; n <= last; ++n)
    if (CSceneObject* object = ctx.game.ObjectAt(n)) object->Reset(CSceneObject::kKindPlain);
  return kResultNext;
}

// The objects the command names are the exceptions: up to two of them keep their state while the
// others are reset.
int CmdInitAll(CommandContext& ctx) {
  for (int32_t n = 1; n <= CGameSystem::kObjectCount; ++n) {
    CSceneObject* object = ctx.game.ObjectAt(n);
    if (object && object != ctx.a && object != ctx.b) object->Reset(CSceneObject::kKindPlain);
  }
  return kResultNext;
}

int CmdCreate(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  const CRect box = BoxOf(ctx.args);
  // The layer number is checked before anything is reset, so a bad number leaves the object as it
  // was. The pointer is used again after Reset below, so Reset must leave the layers where they
  // are.
  CSurface* layer = LayerArg(*ctx.a, ctx.args.value, 0);
  if (!layer) return kResultNext;
  // Only the form without a layer number clears the whole object; naming layer 0 explicitly keeps
  // the other layers.
  if (ctx.args.value == -1) ctx.a->Reset(CSceneObject::kKindPlain);
  // Creating a surface clears its flags; the new layer is meant to show.
  // A size past the budget leaves the layer empty; the command goes on.
  static_cast<void>(layer->Create(box.Width(), box.Height()));
  layer->SetVisible(true);
  layer->contentKind = CSurface::kContentPlain;
  return kResultNext;
}

// Without a layer number the picture replaces the whole object; with one, only that layer is reset
// and loaded, and the rest of the object stays.
int CmdRead(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  if (ctx.args.value == -1) {
    ctx.a->Reset(CSceneObject::kKindPlain);
    // A picture that cannot be read was reported by the loader; the layer
    // shows empty, as before.
    static_cast<void>(ctx.a->LoadLayer(ctx.args.string1, 0, nullptr, 100));
    return kResultNext;
  }
  CSurface* layer = ctx.a->LayerAt(ctx.args.value);
  if (!layer) return kResultNext;
  layer->Reset();
  layer->SetVisible(true);
  // An unreadable picture was reported; the layer shows empty.
  static_cast<void>(ctx.a->LoadLayer(ctx.args.string1, ctx.args.value, nullptr, 100));
  return kResultNext;
}

// The value holds the scale here, not a layer number as in READ, so the picture goes to layer 0 of
// a freshly reset object.
int CmdZoomRead(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  // Without a scale the picture is read as it is.
  const int32_t scale = ctx.args.value == -1 ? 100 : ctx.args.value;
  ctx.a->Reset(CSceneObject::kKindPlain);
  // An unreadable picture was reported; the layer shows empty.
  static_cast<void>(ctx.a->LoadLayer(ctx.args.string1, 0, nullptr, scale));
  return kResultNext;
}

int CmdShadow(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  if (CSurface* layer = LayerArg(*ctx.a, ctx.args.value, 0)) {
    layer->SetShadow(true);
    layer->MarkDirty();
  }
  return kResultNext;
}

// The alignment mark is tested first, so a layer number given along with it is ignored. Otherwise
// the pair moves the object when no layer is named, or shifts one layer inside it.
int CmdSetPos(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  if (IsAlignment(ctx.args)) {
    PlaceAtQuarter(ctx.game, *ctx.a, ctx.args.pair1);
  } else if (ctx.args.value == -1) {
    ctx.a->MoveTo(ctx.args.pair1, ctx.args.pair2);
  } else if (CSurface* layer = ctx.a->LayerAt(ctx.args.value)) {
    SetLayerOffset(*ctx.a, *layer, ctx.args.pair1, ctx.args.pair2);
  }
  return kResultNext;
}

// Serves three opcodes: DISPON gives 255, DISPOFF 0, and ALPHA its value, or 255 without one. The
// cast keeps the low eight bits, so ALPHA 256 ends up as 0.
int CmdOpacity(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  int32_t opacity = 255;
  if (ctx.args.opcode == op::DISPOFF) opacity = 0;
  if (ctx.args.opcode == op::ALPHA && ctx.args.value != -1) opacity = ctx.args.value;
  ctx.a->SetOpacity(static_cast<uint8_t>(opacity));
  return kResultNext;
}

// The first object changes its role between the two forms. With a file name it is the target and
// the picture is drawn into its layer; without one it is the source, and its layer 0 is drawn into
// a layer of the second object.
int CmdCopy(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  const int32_t layerNumber = ctx.args.value == -1 ? 0 : ctx.args.value;
  const int32_t x = ctx.args.pair1, y = ctx.args.pair2;
  if (ctx.args.string1[0]) {
    CSurface* into = ctx.a->LayerAt(layerNumber);
    if (!into) return kResultNext;
    // The picture is loaded into a temporary object and then drawn, so it lands on top of what the
    // target layer already holds instead of replacing it.
    CSceneObject source(0, ctx.a->Services());
    source.Reset(CSceneObject::kKindPlain);
    // An unreadable picture was reported; the layer shows empty.
    static_cast<void>(source.LoadLayer(ctx.args.string1, 0, ctx.args.string2, 100));
    source.SetOpacity(255);
    into->Draw(source.Layer(0), x, y);
    ctx.a->MarkDirty();
    return kResultNext;
  }
  if (!ctx.b) return kResultNext;
  CSurface* into = ctx.b->LayerAt(layerNumber);
  if (!into) return kResultNext;
  into->Draw(ctx.a->Layer(0), x, y);
  ctx.b->MarkDirty();
  return kResultNext;
}

int CmdCombine(CommandContext& ctx) {
  if (ctx.a) ctx.a->Flatten(0);
  return kResultNext;
}

int CmdClear(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  for (int n = 0; n < CSceneObject::kLayerCount; ++n) ctx.a->FillLayer(0, nullptr, n);
  return kResultNext;
}

// Unlike the other commands here that take an object, this one falls back to object 1 when none is
// given.
int CmdBgLock(CommandContext& ctx) {
  CSceneObject* object = ctx.a ? ctx.a : ctx.game.ObjectAt(1);
  if (object) FreezeScreen(ctx.game, *object, ctx.args.value);
  return kResultNext;
}

int CmdSaveScreen(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  std::vector<uint8_t>* slot = ctx.game.SavedScreen(ctx.args.value);
  if (!slot) return kResultNext;
  *slot = ctx.a->Layer(0).MakeThumbnail(1);
  return kResultNext;
}

// A slot number out of range returns before the reset and leaves the object alone, whereas a valid
// but empty slot still clears it.
int CmdLoadScreen(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  const std::vector<uint8_t>* slot = ctx.game.SavedScreen(ctx.args.value);
  if (!slot) return kResultNext;
  ctx.a->Reset(CSceneObject::kKindPlain);
  // An empty or broken slot picture leaves the layer empty.
  static_cast<void>(ctx.a->LoadLayerData(slot->empty() ? nullptr : slot->data(), slot->size(), 0));
  return kResultNext;
}

// The name is cut to kLabelSize - 1 bytes, which keeps room for the terminating NUL.
int CmdBind(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  const char* name = ctx.args.string1;
  const size_t length = strnlen(name, CSceneObject::kLabelSize - 1);
  std::memcpy(ctx.a->label, name, length);
  ctx.a->label[length] = '\0';
  return kResultNext;
}

// Gives an opcode an entry in the table without any effect, so that a lookup finds a handler and
// not null.
int CmdNothing(CommandContext&) { return kResultNext; }

// ---- filters -------------------------------------------------------------------------

int CmdInitFilter(CommandContext& ctx) {
  ctx.game.filters.Clear();
  return kResultNext;
}

int CmdAddFilter(CommandContext& ctx) {
  // A full table refuses the filter; the name then filters nothing.
  static_cast<void>(ctx.game.filters.Add(ctx.args.string2, ctx.args.value, ctx.args.box));
  return kResultNext;
}

// Without a name the value selects the filter directly and the box supplies its parameters; with a
// name the filter comes from the table that CmdAddFilter fills. The redraw is requested in both
// cases, even if the name matched nothing.
int CmdFilter(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  const int32_t(&p)[4] = ctx.args.box;
  if (!ctx.args.string2[0]) {
    ctx.a->Layer(0).ApplyFilter(ctx.args.value, static_cast<uint8_t>(p[0]), static_cast<uint8_t>(p[1]),
                                static_cast<uint8_t>(p[2]), static_cast<uint8_t>(p[3]));
  } else {
    ApplyNamedFilter(ctx.game, *ctx.a, ctx.args.string2, p);
  }
  ctx.a->MarkDirty();
  return kResultNext;
}

// ---- movement ------------------------------------------------------------------------

int CmdMovePos(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  CSceneObject& o = *ctx.a;
  const CSceneObject::MovePath path = o.Path();
  path.fromX = o.x;
  path.fromY = o.y;
  path.toX = ctx.args.pair1;
  path.toY = ctx.args.pair2;
  o.moveMode = CSceneObject::kMoveLinear;
  o.moveSpeed = static_cast<uint8_t>(ctx.args.value == -1 ? kMoveSpeed : ctx.args.value);
  // The mode, speed and counter fields are shared by the kinds of motion, so the counter must
  // start from zero or progress left by an earlier one would carry over.
  o.moveCounter = 0;
  return kResultNext;
}

int CmdAutoMove(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  CSceneObject& o = *ctx.a;
  const CSceneObject::DriftStep step = o.Drift();
  step.startX = o.x;
  step.startY = o.y;
  step.dx = ctx.args.pair1;
  step.dy = ctx.args.pair2;
  // The speed and counter are left as they were; only the mode is switched.
  o.moveMode = CSceneObject::kMoveDrift;
  return kResultNext;
}

int CmdRoll(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  CSceneObject& o = *ctx.a;
  o.MoveTo(ctx.args.pair1, ctx.args.pair2);
  const CSceneObject::ScrollBand band = o.Band();
  band.bottomEdge = ctx.args.box[0];
  band.bottomFull = ctx.args.box[1];
  band.topFull = ctx.args.box[2];
  band.topEdge = ctx.args.box[3];
  o.moveMode = CSceneObject::kMoveScroll;
  // There is no default as in MOVEPOS: a value of -1 is stored as 255.
  o.moveSpeed = static_cast<uint8_t>(ctx.args.value);
  o.moveCounter = 0;
  return kResultNext;
}

int CmdAnimation(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  ctx.a->moveMode = CSceneObject::kMoveAnimate;
  ctx.a->moveSpeed = 0;
  ctx.a->moveCounter = 0;
  return kResultNext;
}

int CmdStop(CommandContext& ctx) {
  if (ctx.a) ctx.a->StopMove();
  return kResultNext;
}

// One value serves as both count and amplitude, so 10 means a count of 10 at amplitude 10. Zero
// and negatives other than -1 start nothing, yet the result is still kResultAnimation.
int CmdShake(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  // Without a size the screen shakes as TATEYURE's default. A count of 0
  // would run for 65535 ticks while the script waits: nothing to shake.
  if (ctx.args.value == -1)
    ctx.a->StartShake(kShakeCount, kShakeAmplitude);
  else if (ctx.args.value > 0)
    ctx.a->StartShake(ctx.args.value, ctx.args.value);
  return kResultAnimation;
}

// Shakes objects 1 to 3 whatever object the command names. The message window is hidden only for
// the default shake; a script that gives its own pair keeps it on screen.
int CmdTateYure(CommandContext& ctx) {
  const bool given = HasPair(ctx.args);
  for (int32_t n = 1; n <= 3; ++n) {
    CSceneObject* object = ctx.game.ObjectAt(n);
    if (!object) continue;
    if (given)
      object->StartShake(ctx.args.pair1, ctx.args.pair2);
    else
      object->StartShake(kShakeCount, kShakeAmplitude);
  }
  if (!given) ctx.game.ShowMessageWindow(false);
  return kResultAnimation;
}

// Several opcodes share a handler, which then tells them apart by args.opcode, as CmdOpacity does.
// A new opcode needs an entry here to be found.
constexpr CommandEntry kSceneCommands[] = {
    {op::BIND, CmdBind},
    {op::CREATE, CmdCreate},
    {op::SHADOW, CmdShadow},
    {op::INIT, CmdInit},
    {op::INITALL, CmdInitAll},
    {op::CREATEBUTTON, CmdCreateButton},
    {op::BUTTONRANGE, CmdButtonRange},
    {op::CREATEBAR, CmdCreateBar},
    {op::SETBAR, CmdSetBar},
    {op::GETBAR, CmdGetBar},
    {op::SETBUTTON, CmdSetButton},
    {op::CHANGEBUTTON, CmdChangeButton},
    {op::FOCUSBUTTON, CmdFocusButton},
    {op::DISPON, CmdOpacity},
    {op::DISPOFF, CmdOpacity},
    {op::ALPHA, CmdOpacity},
    {op::READ, CmdRead},
    {op::ZOOMREAD, CmdZoomRead},
    {op::INITFILTER, CmdInitFilter},
    {op::FILTER, CmdFilter},
    {op::ADDFILTER, CmdAddFilter},
    {op::COPY, CmdCopy},
    {op::COMBINE, CmdCombine},
    {op::FILL, CmdFadeFamily},
    {op::CLEAR, CmdClear},
    {op::BLACK, CmdFadeFamily},
    {op::WHITE, CmdFadeFamily},
    {op::BGLOCK, CmdBgLock},
    {op::SAVESCREEN, CmdSaveScreen},
    {op::LOADSCREEN, CmdLoadScreen},
    {op::FADEOUT, CmdFadeFamily},
    {op::FADEIN, CmdFadeFamily},
    {op::FADEWAIT, CmdFadeFamily},
    {op::ANIMATION, CmdAnimation},
    {op::ROLL, CmdRoll},
    {op::SETPOS, CmdSetPos},
    {op::MOVEPOS, CmdMovePos},
    {op::AUTOMOVE, CmdAutoMove},
    {op::BLACKFADEIN, CmdFadeFamily},
    {op::BLACKFADEOUT, CmdFadeFamily},
    {op::WHITEFADEIN, CmdFadeFamily},
    {op::WHITEFADEOUT, CmdFadeFamily},
    {op::SHAKE, CmdShake},
    {op::TATEYURE, CmdTateYure},
    {op::ALLFADEOUT, CmdAllFadeOut},
    {op::EXFADEOUT, CmdExFadeOut},
    {op::EXFADE, CmdExFade},
    {op::BLUR, CmdBlur},
    {op::STOP, CmdStop},
    {op::CHANGE, CmdChange},
    {op::DISOLVE, CmdChange},
    {op::CROSS, CmdChange},
    {op::CHRIN, CmdChrIn},
    {op::CHROUT, CmdChrOut},
    {op::WINDOWS, CmdWindowPanel},
    {op::WINDOWL, CmdWindowPanel},
    {op::WINDOWSX, CmdWindowPanel},
    {op::WINDOWLX, CmdWindowPanel},
    {op::ALPHADISC, CmdNothing},
};

}  // namespace

// A linear search in which the first match wins, so a second entry for the same opcode would never
// be reached.
CommandHandler FindSceneCommand(int32_t opcode) {
  for (const CommandEntry& entry : kSceneCommands)
    if (entry.opcode == opcode) return entry.handler;
  return nullptr;
}

}  // namespace scene_commands

// The span points at a constant with static storage, so it stays valid for the whole run.
std::span<const CommandEntry> SceneCommands() { return scene_commands::kSceneCommands; }
