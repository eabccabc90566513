// The scene, image and effect commands: loading pictures into the scene
// objects, placing, fading, moving and shaking them, filters, buttons and
// bars, freezing and saving the screen, and the mask wipes. The table from
// opcode to handler is SceneCommands() (engine/command.h).
//
// A command that acts on an object and is given none does nothing and
// returns kResultNext. Layer numbers outside 0..3 and saved-screen slots
// outside 0..2 make the command do nothing.
#pragma once

#include <cstdint>

#include "engine/command.h"

#include "graphics/surface.h"

class CGameSystem;
class CSceneObject;
struct ScriptArgs;

namespace scene_commands {

// Fades run by this step when the effect switch is off.
constexpr int32_t kPlainFadeStep = 83;
// The usual fade step of the fade commands, and the cross-fade's default.
constexpr int32_t kFadeStep = 32;
constexpr int32_t kCrossFadeStep = 64;
// MOVEPOS without a speed arrives in this many ticks.
constexpr int32_t kMoveSpeed = 8;
// Shakes without a given size: count and amplitude.
constexpr int32_t kShakeCount = 6;
constexpr int32_t kShakeAmplitude = 12;
// The thumb length of CREATEBAR.
constexpr int32_t kBarThumb = 32;

// The handler of an opcode of this family, or null.
CommandHandler FindSceneCommand(int32_t opcode);

// The effect switch: the system variable "effect".
bool EffectOn(const CGameSystem& game);

// Places an object at a quarter of the screen width (1 left, 2 centre,
// 3 right) at y = 0 and centres its layer 0 on that point.
void PlaceAtQuarter(CGameSystem& game, CSceneObject& object, int32_t quarter);

// Freezes the screen into an object as BGLOCK does: the frame is composed
// and copied (reduced by `divisor` when it is above 1) into layer 0.
void FreezeScreen(CGameSystem& game, CSceneObject& object, int32_t divisor);

// The handlers, by file: objects, images, filters and movement here;
// fades and transitions in scene_commands_fade.cc; buttons and bars in
// scene_commands_button.cc.
int CmdFadeFamily(CommandContext& ctx);  // FILL .. WHITEFADEOUT, by opcode
int CmdAllFadeOut(CommandContext& ctx);
int CmdExFadeOut(CommandContext& ctx);
int CmdExFade(CommandContext& ctx);
int CmdBlur(CommandContext& ctx);
int CmdChange(CommandContext& ctx);  // CHANGE, DISOLVE, CROSS, by opcode
int CmdChrIn(CommandContext& ctx);
int CmdChrOut(CommandContext& ctx);

int CmdCreateButton(CommandContext& ctx);
int CmdSetButton(CommandContext& ctx);
int CmdChangeButton(CommandContext& ctx);
int CmdButtonRange(CommandContext& ctx);
int CmdFocusButton(CommandContext& ctx);
int CmdCreateBar(CommandContext& ctx);
int CmdSetBar(CommandContext& ctx);
int CmdGetBar(CommandContext& ctx);
int CmdWindowPanel(CommandContext& ctx);  // WINDOWS .. WINDOWLX, by opcode

// Shared by the files: the arguments read as the commands read them.
CRect BoxOf(const ScriptArgs& args);
bool HasPair(const ScriptArgs& args);
bool IsAlignment(const ScriptArgs& args);
// Layer 0's offset becomes (-(width / 2), 0), the object redrawn.
void CentreLayer0(CSceneObject& object);
// A layer's offset, with the old and the new place redrawn.
void SetLayerOffset(CSceneObject& object, CSurface& layer, int32_t x, int32_t y);
// Applies the named filter to layer 0: with the stored parameters when p1
// and p2 are both 0, else with the given ones.
void ApplyNamedFilter(CGameSystem& game, CSceneObject& object, const char* name, const int32_t (&box)[4]);
// Hides the name window and the message window.
void HideWindows(CGameSystem& game);

}  // namespace scene_commands
