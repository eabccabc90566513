// The dispatch table as a whole: every opcode of the command names is
// carried out by some family, and the few that do nothing by design are the
// only ones left without a family.
#include "engine/command_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/script_args.h"

namespace {

bool InFamily(std::span<const CommandEntry> family, int32_t opcode) {
  for (const CommandEntry& e : family) {
    if (e.opcode == opcode && e.handler) return true;
  }
  return false;
}

const char* NameOf(int32_t opcode) {
  for (const Keyword* k = GetKeywordTable(KeywordTable::Commands); k->name; ++k) {
    if (k->number == opcode) return k->name;
  }
  return "?";
}

TEST(CommandTableTest, EveryOpcodeHasItsHandler) {
  // Commands that only mark a place in the script or are kept for old
  // scripts: they do nothing.
  const std::set<int32_t> doNothing = {op::ENDIF,    op::COMENT, op::DIALOG,   op::BACKLOG,
                                       op::INITLOG_SHADOWED, op::CALC, op::AUTOREAD, op::ALPHADISC};
  CGameSystem game;
  for (int32_t opcode = 0; opcode < op::kOpcodeCount; ++opcode) {
    SCOPED_TRACE(std::to_string(opcode) + " " + NameOf(opcode));
    EXPECT_NE(FindCommandHandler(opcode), nullptr);
    ScriptArgs args;
    args.opcode = opcode;
    CommandContext ctx{game, args, nullptr, nullptr};
    const bool sound = opcode >= op::SOUNDPLAY && opcode <= op::VOICEVOLUME;
    // The sound family holds exactly its own range.
    EXPECT_EQ(InFamily(SoundCommands(), opcode), sound);
    int families = 0;
    for (std::span<const CommandEntry> family :
         {FlowCommands(), VariableCommands(), SceneCommands(), MessageCommands(), SystemModeCommands(),
          SoundCommands(), HostCommands(), SystemCommands()}) {
      families += InFamily(family, opcode);
    }
    // Every command goes on the same way, whatever its family, when there is
    // nothing for it to work on.
    if (sound || opcode == op::SYSSET || opcode == op::SETFLAG) {
      EXPECT_EQ(DispatchCommand(ctx), kResultNext);
    }
    if (doNothing.count(opcode)) {
      // A family may list them, as long as the run just goes on.
      EXPECT_LE(families, 1);
      EXPECT_EQ(DispatchCommand(ctx), kResultNext);
    } else {
      EXPECT_EQ(families, 1) << "carried out by " << families << " families";
    }
  }
  EXPECT_EQ(FindCommandHandler(-1), nullptr);
  EXPECT_EQ(FindCommandHandler(op::kOpcodeCount), nullptr);
}

}  // namespace
