// Helpers for the games that use the shell's commands: the shell's side of
// the engine as the test sees it, the text entry box inside it, and the
// engine's text fields.
#pragma once

#include <string>

#include "app/edit_box.h"
#include "app/host_services.h"
#include "engine/game_system.h"
#include "engine/message_text.h"
#include "tests/e2e/game_harness.h"

namespace shelltest {

inline CHostServices* ShellOf(const TickView& v) {
  return v.game ? dynamic_cast<CHostServices*>(v.game->services.host) : nullptr;
}

inline CEditBox* EditBoxOf(const TickView& v) {
  CHostServices* shell = ShellOf(v);
  return shell ? shell->Parts().editBox : nullptr;
}

// The message on show, "" without one.
inline std::string MessageOnShow(const TickView& v) {
  if (!v.game || !v.game->services.messages) return "";
  const char* text = v.game->services.messages->GetText(-1);
  return text ? text : "";
}

inline std::string ObjectText(const TickView& v, int n) {
  CSceneObject* o = v.game ? v.game->ObjectAt(n) : nullptr;
  return o && o->text.Text() ? o->text.Text() : "";
}

inline uint32_t Rgb(uint32_t pixel) { return pixel & 0xFFFFFFu; }

}  // namespace shelltest
