// How the programs velmora starts (the desktop's opener, speech) begin:
// with no signal blocked and the dispositions a program expects, not the
// ones this process set for itself (SIGXFSZ ignored, the close signals
// caught).
#pragma once

#include <signal.h>
#include <spawn.h>

namespace platform {

inline void InitChildAttributes(posix_spawnattr_t* attr) {
  posix_spawnattr_init(attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD, SIGXFSZ}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(attr, &none);
  posix_spawnattr_setsigdefault(attr, &defaults);
  posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

}  // namespace platform
