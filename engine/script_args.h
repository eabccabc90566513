// The parsed arguments of one script command. Every field is reset to its
// default before each parse; a value that is not given reads as -1 and a
// text that is not given as the empty text.
#pragma once

#include <cstdint>

#include "engine/keywords.h"

struct ScriptArgs {
  static constexpr int kLabelSize = 32;     // at most 31 bytes + NUL
  static constexpr int kStringSize = 128;   // at most 127 bytes + NUL
  static constexpr int kTextSize = 1024;    // at most 1023 bytes + NUL
  static constexpr int32_t kUnknownOpcode = op::UNKNOWN;

  int32_t opcode = -1;
  int32_t target1 = -1;
  int32_t target2 = -1;
  int32_t value = -1;
  char label[kLabelSize] = {};
  char string1[kStringSize] = {};
  char string2[kStringSize] = {};
  char text[kTextSize] = {};
  int32_t pair1 = -1;
  int32_t pair2 = -1;
  int32_t box[4] = {0, 0, 0, 0};

  void Reset() {
    opcode = target1 = target2 = value = -1;
    label[0] = string1[0] = string2[0] = text[0] = '\0';
    pair1 = pair2 = -1;
    box[0] = box[1] = box[2] = box[3] = 0;
  }
};
