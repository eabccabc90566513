#include "app/system_scripts.h"

#include "app/save_slots.h"
#include "engine/game_system.h"
#include "engine/message_text.h"
#include "engine/script.h"
#include "engine/system_modes.h"
#include "engine/system_store.h"
#include "graphics/scene_object.h"

bool EnterSystemScript(CGameSystem& game, CSaveSlots& slots, const char* path) {
  // The message is completed first, so the thumbnail shows the whole text.
  if (game.services.messages) game.services.messages->Update(true);
  for (int n = game.buttonHigh; n >= game.buttonLow; --n) {
    if (CSceneObject* object = game.ObjectAt(n)) object->OnMouseMove(-1, -1);
  }
  if (game.services.store) game.services.store->SetSkipFlag(false);
  // Slot 0 always exists; a capture that fails has said why and leaves it
  // empty, and the menu opens all the same.
  static_cast<void>(slots.CaptureToSlot(0));
  return CallSystemScript(game, path);
}

void LeaveSystemScript(CGameSystem& game) {
  // Outside a called script there is nothing to return from; the mode is reset
  // all the same.
  static_cast<void>(game.script->ReturnFromScript());
  game.work.SetNumber("mode", 0);
}
