// The shape every script command handler has. Handlers are grouped by family
// in their own files (flow, variables, scene, message, system modes, sound,
// save, system); each family exposes a table from opcode to handler, and the
// game system dispatches through them.
#pragma once

#include <cstdint>
#include <span>

class CGameSystem;
class CSceneObject;
struct ScriptArgs;

// What a command tells the run loop to wait for.
enum ResultCode : int {
  kResultEnd = 0,        // no command could be read
  kResultNext = 1,       // go on with the next command
  kResultClick = 2,      // wait for a click
  kResultTimedClick = 3, // wait for the set time, or a click
  kResultChoice = 4,     // a choice is on show; only the choice handler resumes
  kResultAnimation = 5,  // wait until nothing is animating
  kResultTimed = 6,      // wait for the set time
  kResultMovie = 7,      // a movie or a started program runs; its end resumes
  kResultClose = 8,      // the program is closing
};

// One command being executed: the engine, its parsed arguments and the two
// objects resolved from the target groups (null when a target names none).
struct CommandContext {
  CGameSystem& game;
  const ScriptArgs& args;
  CSceneObject* a;
  CSceneObject* b;
};

using CommandHandler = int (*)(CommandContext& ctx);

struct CommandEntry {
  int32_t opcode;
  CommandHandler handler;
};

// The tables of the families, defined in their files. Every handler returns
// kResultNext to go on.
std::span<const CommandEntry> FlowCommands();
std::span<const CommandEntry> VariableCommands();
std::span<const CommandEntry> SceneCommands();
std::span<const CommandEntry> MessageCommands();
std::span<const CommandEntry> SystemModeCommands();
std::span<const CommandEntry> SoundCommands();
std::span<const CommandEntry> HostCommands();
std::span<const CommandEntry> SystemCommands();
