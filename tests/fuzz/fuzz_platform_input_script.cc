// An input script from anywhere (a headless run's --input): parsed, then,
// when it parses, played by the headless platform into a window for a few
// hundred ticks, so every event reaches the window's queue, the text entry
// box or the name dialog as a player's would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/input_script.h"
#include "platform/platform.h"

namespace {

// Ticks of 40 ms of virtual time; events after them are not delivered.
constexpr int kTicks = 300;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<platform::InputEvent> events;
  std::string error;
  const bool parsed = platform::ParseInputScript(text, &events, &error);
  if (!parsed) {
    // A refusal names the line.
    if (error.rfind("line ", 0) != 0) std::abort();
    return 0;
  }
  for (size_t i = 1; i < events.size(); ++i)
    if (events[i].tick < events[i - 1].tick) std::abort();

  platform::HeadlessOptions options;
  options.inputScript = std::string(text);
  std::unique_ptr<platform::IPlatform> p = platform::CreateHeadlessPlatform(options, &error);
  if (!p) std::abort();
  if (!p->CreateMainWindow("fuzz", 800, 600, platform::kMainWindowStyle)) std::abort();
  platform::IMessageQueue& queue = p->Queue();
  for (int tick = 0; tick < kTicks; ++tick) {
    platform::Message m;
    while (queue.Get(&m, 40)) {
      if (m.message == platform::WM_QUIT) return 0;
    }
  }
  return 0;
}
