// The system variable store: what outlives one game — the player's
// settings, the skip switch and the read flags of messages. The same design
// as the work memory with 32768 flags; its 7168-byte image is the system
// data file, byte for byte.
#pragma once

#include <cstdint>

#include "engine/variable_store.h"

class CSystemStore : public CVariableStore<32768> {
 public:
  // Skip mode is on while this flag is set.
  static constexpr int kSkipFlag = 90;
  // Message n has been read when flag kReadFlagBase + n is set.
  static constexpr int kReadFlagBase = 1000;
  static constexpr int32_t kReadFlagCount = kFlagCount - kReadFlagBase;

  using CVariableStore::CVariableStore;

  bool GetSkipFlag() const { return GetFlag(kSkipFlag); }
  void SetSkipFlag(bool on);

  // The read flag of a message number, or -1 when the number has none
  // (negative, or beyond the flag field): such a message never counts as
  // read and marking it changes nothing, so it cannot touch a setting flag.
  static int ReadFlag(int32_t message);
  bool GetReadFlag(int32_t message) const { return GetFlag(ReadFlag(message)); }
  void SetReadFlag(int32_t message) { SetFlag(ReadFlag(message)); }
};

static_assert(CSystemStore::kImageSize == 7168);
