// The message, text and backlog commands: the message and name windows,
// messages and choices, the text styles of text objects, the backlog and
// the text register. Most of them hand their arguments to the message text
// controller or to the text operations of scene objects.
//
// The family's table is MessageCommands() (engine/command.h). The two
// window operations below are used by other families too; they are the
// same as CGameSystem::ShowMessageWindow and ShowNameWindow, which are
// defined with these commands.
#pragma once

#include <cstdint>

#include "engine/command.h"

class CGameSystem;

// The scene objects these commands work with.
namespace message_objects {
constexpr int32_t kFirstChoice = 5;  // SEL_1 .. SEL_4 are 5..8
constexpr int32_t kChoiceCount = 4;
constexpr int32_t kMessageWindow = 9;   // MESWIN
constexpr int32_t kNameWindow = 10;     // NAMEWIN
constexpr int32_t kWaitIcon = 12;       // WAITICON
constexpr int32_t kSkipButton = 19;     // SKIP
constexpr int32_t kAutoButton = 20;     // AUTOREAD
// The button bar of the message window: SAVE .. BACKLOG.
constexpr int32_t kFirstBarButton = 14;
constexpr int32_t kLastBarButton = 22;
}  // namespace message_objects

// Shows the message window (its translucent layer 0) and its button bar, or
// hides both with the wait icon, the name window and the choice buttons.
// Nothing outside normal play ("mode" 0). While the autopilot runs, showing
// hides.
void ShowMessageWindow(CGameSystem& game, bool show);
// The name window is shown when asked and the message on show has a
// speaker, hidden otherwise.
void ShowNameWindow(CGameSystem& game, bool show);

// Where QUESTION puts its choice buttons: x, the top one's y for `count`
// choices (1..4; others use the top of four), and the distance between them.
constexpr int32_t kChoiceX = 120;
constexpr int32_t kChoiceSpacing = 64;
int32_t ChoiceTop(int32_t count);

// The text colours a backlog entry is drawn in.
constexpr uint32_t kLogColourPlain = 0xFFFFFFFFu;     // no voice
constexpr uint32_t kLogColourMaleVoice = 0xFFFFC0C0u;
constexpr uint32_t kLogColourOtherVoice = 0xFFFFC0FFu;
