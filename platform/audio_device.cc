#include "platform/platform.h"

#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace platform {

bool RaiseThreadPriority() {
  // Linux keeps a nice value per thread. Going below the current one needs a
  // privilege most users lack; then the thread just stays where it is.
  const pid_t tid = gettid();
  errno = 0;
  int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (current == -1 && errno != 0) return false;
  return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), current - 2) == 0;
}

}  // namespace platform
