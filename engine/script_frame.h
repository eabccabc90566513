// One entry of the script's stack of nested files. Save data keeps it as a
// fixed record of 30 little-endian 32-bit words (120 bytes), written and read
// field by field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_io.h"

struct ScriptFrame {
  static constexpr size_t kFileNameSize = 64;  // at most 63 bytes + NUL
  static constexpr int kCallStackSize = 8;
  static constexpr size_t kRecordSize = 120;

  int32_t reserved = -1;
  char fileName[kFileNameSize] = {};
  int32_t cursor = -1;       // current command, -1 = before the first
  uint32_t position = 0;     // offset of the current command in the text
  uint32_t size = 0;         // bytes of text, 0 after a failed load
  int32_t commandCount = 0;
  int32_t callStack[kCallStackSize] = {};
  int32_t callDepth = 0;

  void Write(CByteWriter& out) const {
    out.I32(reserved);
    out.Text(fileName, kFileNameSize);
    out.I32(cursor);
    out.U32(position);
    out.U32(size);
    out.I32(commandCount);
    for (int32_t entry : callStack) out.I32(entry);
    out.I32(callDepth);
  }

  // False on a short record; the name is always NUL-terminated afterwards.
  [[nodiscard]] bool Read(CByteReader& in) {
    reserved = in.I32();
    in.Text(fileName, kFileNameSize);
    cursor = in.I32();
    position = in.U32();
    size = in.U32();
    commandCount = in.I32();
    for (int32_t& entry : callStack) entry = in.I32();
    callDepth = in.I32();
    return in.ok();
  }
};
