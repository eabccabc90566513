/*
 * Turns key and pad button names into codes by matching a lower-cased copy. A key name is tried in
 * turn as a single character, a function key, a numpad digit, a table entry and a number, and the
 * first form that fits decides. Neither lookup keeps state between calls.
 */
#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

struct KeyName {
  const char* name;
  uint32_t code;
};

// Names as people write them; several spellings for the common keys.
constexpr KeyName kKeyNames[] = {
    {"backspace", VK_BACK}, {"back", VK_BACK},       {"tab", VK_TAB},
    {"return", VK_RETURN},  {"enter", VK_RETURN},    {"shift", VK_SHIFT},
    {"ctrl", VK_CONTROL},   {"control", VK_CONTROL}, {"alt", VK_MENU},
    {"pause", VK_PAUSE},    {"capslock", VK_CAPITAL}, {"escape", VK_ESCAPE},
    {"esc", VK_ESCAPE},     {"space", VK_SPACE},     {"pageup", VK_PRIOR},
    {"prior", VK_PRIOR},    {"pagedown", VK_NEXT},   {"next", VK_NEXT},
    {"end", VK_END},        {"home", VK_HOME},       {"left", VK_LEFT},
    {"up", VK_UP},          {"right", VK_RIGHT},     {"down", VK_DOWN},
    {"insert", VK_INSERT},  {"delete", VK_DELETE},   {"printscreen", VK_SNAPSHOT},
    {"numlock", VK_NUMLOCK}, {"scrolllock", VK_SCROLL},
};

}  // namespace

uint32_t VirtualKeyFromName(std::string_view name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.empty()) return 0;
  // A lone digit is the key of that name, so "8" gives 0x38; code 8 has to be written "0x8".
  if (lower.size() == 1) {
    char c = lower[0];
    if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 'A');
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c);
    return 0;
  }
  if (lower[0] == 'f' && lower.size() <= 3) {
    char* end = nullptr;
    long n = std::strtol(lower.c_str() + 1, &end, 10);
    // "f24" gives 0x70 + 23 = 0x87, while "f25" falls through the later forms and ends as 0.
    if (*end == '\0' && n >= 1 && n <= 24) return VK_F1 + static_cast<uint32_t>(n - 1);
  }
  if (lower.size() == 7 && lower.compare(0, 6, "numpad") == 0 && lower[6] >= '0' && lower[6] <= '9') {
    return VK_NUMPAD0 + static_cast<uint32_t>(lower[6] - '0');
  }
  for (const KeyName& k : kKeyNames) {
    if (lower == k.name) return k.code;
  }
  // A number: decimal or 0x hexadecimal, one byte.
  if (std::isdigit(static_cast<unsigned char>(lower[0]))) {
    char* end = nullptr;
    // Base 0 also reads a leading zero as octal: "010" gives 8, and "08" stops at the 8 and is
    // refused.
    unsigned long n = std::strtoul(lower.c_str(), &end, 0);
    if (*end == '\0' && n >= 1 && n <= 0xFE) return static_cast<uint32_t>(n);
  }
  return 0;
}

PadButton PadButtonFromName(std::string_view name) {
  // Must stay in the order of PadButton, since the index found is cast straight to the enum.
  static constexpr const char* kNames[kPadButtonCount] = {"a",  "b",  "x",    "y",     "back", "start", "lb",
                                                          "rb", "up", "down", "left",  "right", "lt",   "rt"};
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (uint32_t i = 0; i < kPadButtonCount; ++i)
    if (lower == kNames[i]) return static_cast<PadButton>(i);
  return kPadButtonCount;
}

}  // namespace platform
