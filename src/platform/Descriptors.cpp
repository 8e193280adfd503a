/*
 * Reads and raises the process's soft limit on open files, and tells descriptor shortage from
 * other errors. Both limit functions answer 256 when the limit cannot be read.
 */
#include "platform/Descriptors.h"

#include <sys/resource.h>

#include <cerrno>
#include <climits>

#if defined(__APPLE__)
#include <sys/syslimits.h>
#endif

namespace volmira::platform {

namespace {
// Also the cap on what is reported: 1024 stays 1024, while infinity or anything larger becomes
// 1048576.
constexpr long kUnlimited = 1L << 20;

long softLimitOf(const rlimit& limit) {
  return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > static_cast<rlim_t>(kUnlimited)
             ? kUnlimited
             : static_cast<long>(limit.rlim_cur);
}
}  // namespace

long raiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 256;
  rlim_t wanted = limit.rlim_max;
#if defined(__APPLE__)
  // setrlimit refuses a soft limit above OPEN_MAX, even when the hard limit is unlimited.
  if (wanted == RLIM_INFINITY || wanted > static_cast<rlim_t>(OPEN_MAX)) wanted = OPEN_MAX;
#endif
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    rlimit raised = limit;
    raised.rlim_cur = wanted;
    // `limit` changes only on success, so a refused raise reports the old limit still in force.
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return softLimitOf(limit);
}

long openFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 256;
  return softLimitOf(limit);
}

// EMFILE is this process's limit, ENFILE the system-wide one.
bool isOutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

}  // namespace volmira::platform
