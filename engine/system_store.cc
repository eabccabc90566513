/*
 * Sets or clears the skip flag and maps message numbers to read flags.
 */
#include "engine/system_store.h"

void CSystemStore::SetSkipFlag(bool on) {
  if (on) {
    SetFlag(kSkipFlag);
  } else {
    ResetFlag(kSkipFlag);
  }
}

int CSystemStore::ReadFlag(int32_t message) {
  if (message < 0 || message >= kReadFlagCount) return -1;
  return kReadFlagBase + message;
}
