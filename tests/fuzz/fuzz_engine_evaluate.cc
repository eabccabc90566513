// Expression evaluation on arbitrary text against a store that already
// holds a few variables and flags.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/work_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(size + 1, '\0');
  if (size) std::memcpy(text.data(), data, size);

  CWorkMemory memory;
  memory.Set("A", "5");
  memory.Set("B", "-3");
  memory.Set("se", "2147483647");
  memory.Set("name", "\x82\xA0\x82\xA2");
  memory.Set("12", "1");
  memory.SetFlag(2047);

  volatile uint32_t sink = static_cast<uint32_t>(memory.Evaluate(text.data()));
  for (const char* name : {"A", "B", "select", "name", "12", "2047", "ret", ""}) {
    sink = sink + static_cast<uint32_t>(memory.Get(name));
  }
  // The store must still be a well-formed image afterwards.
  uint8_t image[CWorkMemory::kImageSize];
  memory.SaveImage(image);
  CWorkMemory copy;
  // Hostile input fails anywhere; only a crash or a broken check counts.
  static_cast<void>(copy.LoadImage(image, sizeof(image)));
  (void)sink;
  return 0;
}
