// A system data image of any length and content, then the system commands
// with names and values cut from the same bytes. The store must stay a
// well-formed image that reloads to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/command.h"
#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/script_args.h"
#include "engine/system_variable_commands.h"
#include "engine/system_store.h"
#include "engine/work_memory.h"
#include "platform/byte_io.h"

namespace {

class CNullWriter : public ISystemDataWriter {
 public:
  bool SaveSystemData() override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CSystemStore store;
  store.Set("auto", "1");
  store.SetReadFlag(5);
  bool loaded = store.LoadImage(data, size);
  if (!loaded && (store.Get("auto") != 1 || !store.GetReadFlag(5))) std::abort();

  volatile uint32_t sink = 0;
  for (int i = 0; i < CSystemStore::kVariableCount; ++i) {
    if (strnlen(store.GetText(i), CSystemStore::kValueSize) >= CSystemStore::kValueSize) std::abort();
    if (strnlen(store.GetName(i), CSystemStore::kNameSize) >= CSystemStore::kNameSize) std::abort();
    sink = sink + static_cast<uint32_t>(store.Get(store.GetName(i)));
  }

  // What follows the image (or all of a short input) drives the commands:
  // each record is an opcode byte, a 32-bit value and a NUL-ended name.
  CNullWriter writer;
  GameServices services;
  services.store = &store;
  services.systemData = &writer;
  CGameSystem game(services);
  CWorkMemory& memory = game.work;
  CByteReader in(data, size);
  if (loaded) in.Skip(CSystemStore::kImageSize);
  while (in.remaining() >= 5) {
    ScriptArgs args;
    args.opcode = op::SYSSET + in.U8() % 3;
    args.value = in.I32();
    size_t n = 0;
    while (in.remaining() > 0) {
      char c = static_cast<char>(in.U8());
      if (c == '\0') break;
      if (n + 1 < sizeof(args.string2)) args.string2[n++] = c;
    }
    CommandContext ctx{game, args, nullptr, nullptr};
    for (const CommandEntry& e : SystemCommands())
      if (e.opcode == args.opcode) e.handler(ctx);
    sink = sink + static_cast<uint32_t>(memory.Get("ret"));
  }

  std::vector<uint8_t> image(CSystemStore::kImageSize);
  store.SaveImage(image.data());
  CSystemStore copy;
  if (!copy.LoadImage(image.data(), image.size())) std::abort();
  std::vector<uint8_t> again(CSystemStore::kImageSize);
  copy.SaveImage(again.data());
  if (image != again) std::abort();
  (void)sink;
  return 0;
}
