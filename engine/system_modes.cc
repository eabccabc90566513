/*
 * Turns pointer and key events into button updates, work variables and an answer on whether the
 * script goes on. DispatchEvent picks the handler; each pointer handler first calls TakePointer,
 * which consumes the event, and all but cancel then pass the point to the objects of the button
 * range. A click or cancel may open a menu through OpenSystemScript, and while "mode" is not 0
 * clicks are left to the menu's script. Keyboard focus is kept as a rank among the active buttons,
 * not as an object number.
 */
#include "engine/system_modes.h"

#include "engine/command.h"
#include "engine/game_system.h"
#include "engine/message_text.h"
#include "engine/script.h"
#include "engine/sound_commands.h"
#include "engine/system_store.h"
#include "graphics/scene_object.h"

namespace {

constexpr int32_t kFirstChoice = 5;
constexpr int32_t kLastChoice = 8;
constexpr int kSoundEffectChannel = 2;

// Objects of the button range, topmost first.
template <typename Visit>
void ForEachInRange(CGameSystem& game, Visit visit) {
  // Numbers below 1 are never visited, which lets OnClick use 0 for "nothing clicked".
  for (int32_t n = game.buttonHigh; n >= game.buttonLow && n >= 1; --n) {
    if (CSceneObject* object = game.ObjectAt(n)) visit(n, *object);
  }
}

void TakePointer(CGameSystem& game) {
  game.hitMap.event = CHitMap::kEventNone;
  game.work.SetNumber("x", game.hitMap.x);
  game.work.SetNumber("y", game.hitMap.y);
}

bool IsActiveButtonAt(const CGameSystem& game, int32_t n) {
  const CSceneObject* object = game.ObjectAt(n);
  return object && object->IsActiveButton();
}

}  // namespace

bool OpenSystemScript(CGameSystem& game, const char* path) {
  if (game.services.systemScripts) return game.services.systemScripts->EnterSystemScript(path);
  // The story is settled before the menu comes up: the text is shown in full, the buttons are told
  // the pointer is away at (-1, -1), and skip mode ends.
  if (game.services.messages) game.services.messages->Update(true);
  ForEachInRange(game, [](int32_t, CSceneObject& object) { object.OnMouseMove(-1, -1); });
  if (game.services.store) game.services.store->SetSkipFlag(false);
  return CallSystemScript(game, path);
}

bool CallSystemScript(CGameSystem& game, const char* path) {
  // Kept for the way back: SYSTEMMODE repeats an interrupted choice even with auto-read on.
  game.interruptedCode = game.lastCode;
  game.work.SetNumber("mode", 1);
  if (game.script->CallScript(path)) return true;
  // No menu came up: the story goes on as it was, not in menu mode.
  game.work.SetNumber("mode", 0);
  return false;
}

void CloseSystemScript(CGameSystem& game) {
  if (game.services.systemScripts) {
    game.services.systemScripts->LeaveSystemScript();
    return;
  }
  // Outside a called script there is nothing to return from; the mode is reset
  // all the same.
  static_cast<void>(game.script->ReturnFromScript());
  game.work.SetNumber("mode", 0);
}

bool DispatchEvent(CGameSystem& game) {
  switch (game.hitMap.event) {
    case CHitMap::kEventMove: return OnMove(game);
    case CHitMap::kEventClick: return OnClick(game);
    case CHitMap::kEventCancel: return OnCancel(game);
    case CHitMap::kEventDrag: return OnDrag(game);
    case CHitMap::kEventDown: return OnPress(game);
    default: return false;
  }
}

bool OnMove(CGameSystem& game) {
  TakePointer(game);
  const int32_t x = game.hitMap.x, y = game.hitMap.y;
  ForEachInRange(game, [&](int32_t, CSceneObject& object) { object.OnMouseMove(x, y); });
  return false;
}

bool OnDrag(CGameSystem& game) {
  TakePointer(game);
  const int32_t x = game.hitMap.x, y = game.hitMap.y;
  const int32_t px = game.hitMap.pressX, py = game.hitMap.pressY;
  ForEachInRange(game, [&](int32_t, CSceneObject& object) {
    // Only objects under the press point follow the drag, so passing over other buttons does not
    // affect them.
    if (object.HitTest(px, py)) object.OnMouseMove(x, y);
  });
  return false;
}

bool OnPress(CGameSystem& game) {
  TakePointer(game);
  const int32_t x = game.hitMap.x, y = game.hitMap.y;
  game.hitMap.OnDown(x, y);
  bool taken = false;
  ForEachInRange(game, [&](int32_t n, CSceneObject& object) {
    // The first object from the top to accept the press takes it; those below get (-1, -1), so
    // overlapping buttons are not pressed together.
    if (taken) {
      object.OnButtonDown(-1, -1);
      return;
    }
    if (object.OnButtonDown(x, y) != -1) {
      game.work.SetNumber("hold", n);
      taken = true;
    }
  });
  return false;
}

bool OnClick(CGameSystem& game) {
  TakePointer(game);
  const int32_t x = game.hitMap.x, y = game.hitMap.y;
  const int32_t px = game.hitMap.pressX, py = game.hitMap.pressY;
  game.work.SetNumber("time", static_cast<int32_t>(game.waitCounter));
  game.work.SetNumber("exec", 0);
  game.work.SetNumber("value", 0);
  int32_t clicked = 0;
  ForEachInRange(game, [&](int32_t n, CSceneObject& object) {
    // The press point decides, not the release point: pressing one button and releasing over
    // another does not click the second.
    if (clicked != 0 || !object.HitTest(px, py)) {
      object.OnButtonUp(-1, -1);
      return;
    }
    const int32_t result = object.OnButtonUp(x, y);
    // -1 means the object did not take the click, so the search goes on below it.
    if (result == -1) return;
    game.work.SetNumber("exec", n);
    // Only 2 and above are thumb positions: a bar released at 0 or 1
    // reports as a button does.
    game.work.SetNumber("value", result < 2 ? 1 : object.GetBarValue(result));
    clicked = n;
  });

  // In a menu every click lets the script go on, even a miss, which it sees as "exec" 0.
  if (game.Mode() != 0) return true;

  if (clicked != 0) {
    const CSceneObject* object = game.ObjectAt(clicked);
    if (object && object->label[0] != '\0') {
      // A menu that cannot be opened has said why; the story goes on.
      static_cast<void>(OpenSystemScript(game, object->label));
      return true;
    }
  }
  // Relies on the order of the result codes: at one below kResultClick a click does not move the
  // script on.
  if (game.lastCode < kResultClick) return false;
  if (game.lastCode == kResultClick || game.lastCode == kResultTimedClick) {
    // The first click shows the whole text, the next one goes on.
    IMessageText* messages = game.services.messages;
    if (messages && messages->TypingNow()) {
      messages->Update(true);
      return false;
    }
    return true;
  }
  if (game.lastCode == kResultChoice && clicked >= kFirstChoice && clicked <= kLastChoice) {
    if (game.services.sound) game.services.sound->PlaySound(kSoundEffectChannel, kChoiceSound, 0, 100);
    // All four choices are cleared, not just the picked one, and their fades are reset with them.
    for (int32_t n = kFirstChoice; n <= kLastChoice; ++n) {
      CSceneObject* choice = game.ObjectAt(n);
      if (!choice) continue;
      choice->SetOpacity(0);
      choice->ClearLayers();
      choice->fadeMode = CSceneObject::kFadeNormal;
      choice->fadeStep = 0;
    }
    // Answers count from 0: object 5 gives 0, object 8 gives 3.
    game.work.SetNumber("answer", clicked - kFirstChoice);
    return true;
  }
  return false;
}

// In mode kModeNoPaging the cancel code just written is replaced by 0, so a cancel looks like a
// click that hit nothing; other menus see kCmdCancel. In the story it opens the hide script, but
// only at a click, timed click or choice wait.
bool OnCancel(CGameSystem& game) {
  TakePointer(game);
  game.work.SetNumber("exec", kCmdCancel);
  const int32_t mode = game.Mode();
  if (mode == kModeNoPaging) {
    game.work.SetNumber("time", static_cast<int32_t>(game.waitCounter));
    game.work.SetNumber("exec", 0);
    game.work.SetNumber("value", 0);
    return true;
  }
  if (mode != 0) return true;
  if (game.lastCode == kResultClick || game.lastCode == kResultTimedClick ||
      game.lastCode == kResultChoice) {
    // A menu that cannot be opened has said why; the story goes on.
    static_cast<void>(OpenSystemScript(game, kShortHideScript));
    return true;
  }
  return false;
}

// "exec" is written in the story too, but only a menu's script goes on.
bool OnPage(CGameSystem& game, int32_t direction) {
  game.work.SetNumber("exec", direction < 0 ? kCmdUp : kCmdDown);
  return game.Mode() != 0;
}

bool FocusButton(CGameSystem& game, int32_t n) {
  CSceneObject* button = game.ObjectAt(n);
  if (!button || !button->IsShown() || !button->IsActiveButton()) return false;
  int32_t index = 0;
  // Counts the active buttons above n: with 8, 6 and 5 active, button 5 gets index 2.
  // FocusedButton has to count the same way.
  for (int32_t m = game.buttonHigh; m > n; --m) index += IsActiveButtonAt(game, m);
  game.focusIndex = static_cast<int8_t>(index);
  button->OnMouseMove(button->x, button->y);
  game.hitMap.event = CHitMap::kEventNone;
  game.hitMap.OnMove(button->x, button->y);
  game.work.SetNumber("x", button->x);
  game.work.SetNumber("y", button->y);
  return true;
}

// With index 2 and buttons 8, 6 and 5 active the walk ends at 5. If 8 turns inactive, only ranks 0
// and 1 are left and the result is -1, though the stored index stays.
int32_t FocusedButton(const CGameSystem& game) {
  if (game.focusIndex == -1) return -1;
  int32_t seen = 0;
  for (int32_t n = game.buttonHigh; n >= 1; --n) {
    if (!IsActiveButtonAt(game, n)) continue;
    if (seen == game.focusIndex) return n;
    ++seen;
  }
  return -1;
}

void ClearFocus(CGameSystem& game) { game.focusIndex = -1; }

// Both outputs are written in either case, so neither pointer may be null.
void ObjectPosition(const CGameSystem& game, int32_t n, int32_t* x, int32_t* y) {
  const CSceneObject* object = game.ObjectAt(n);
  *x = object ? object->x : 0;
  *y = object ? object->y : 0;
}
