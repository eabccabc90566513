/*
 * Merges the families' command lists into one array indexed by opcode, so dispatch is a bounds
 * check and one load. The array is built on the first lookup and not changed afterwards.
 */
#include "engine/command_table.h"

#include <array>
#include <cassert>

#include "engine/keywords.h"
#include "engine/script_args.h"

namespace {

int DoNothing(CommandContext&) { return kResultNext; }

using Table = std::array<CommandHandler, op::kOpcodeCount>;

Table BuildTable() {
  Table table{};
  for (std::span<const CommandEntry> family :
       {FlowCommands(), VariableCommands(), SceneCommands(), MessageCommands(), SystemModeCommands(),
        SoundCommands(), HostCommands(), SystemCommands()}) {
    for (const CommandEntry& e : family) {
      assert(e.opcode >= 0 && e.opcode < op::kOpcodeCount && e.handler);
      assert(!table[e.opcode] && "an opcode belongs to one family");
      // The range is tested again because asserts vanish under NDEBUG; in such a build a duplicate
      // opcode silently takes the later family's handler.
      if (e.opcode >= 0 && e.opcode < op::kOpcodeCount && e.handler) table[e.opcode] = e.handler;
    }
  }
  // Marks in the script, or kept for old scripts.
  for (int32_t opcode : {op::ENDIF, op::COMENT, op::DIALOG, op::BACKLOG, op::INITLOG_SHADOWED, op::AUTOREAD,
                         op::ALPHADISC}) {
    // This runs after the families are merged and fills only empty slots, so a real handler takes
    // precedence.
    if (!table[opcode]) table[opcode] = &DoNothing;
  }
  return table;
}

const Table& CommandTable() {
  static const Table table = BuildTable();
  return table;
}

}  // namespace

CommandHandler FindCommandHandler(int32_t opcode) {
  if (opcode < 0 || opcode >= op::kOpcodeCount) return nullptr;
  return CommandTable()[opcode];
}

int DispatchCommand(CommandContext& ctx) {
  CommandHandler handler = FindCommandHandler(ctx.args.opcode);
  return handler ? handler(ctx) : kResultNext;
}
