/*
 * Counts the CPUs this process may use, trying the affinity mask on Linux, then the online CPUs,
 * then the hardware count, and settles for 1.
 */
#include "platform/Cpus.h"

#include <unistd.h>

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace volmira::platform {

int usableCpus() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
#endif
  // Linux also gets here when sched_getaffinity fails, as it does when the kernel's mask is wider
  // than cpu_set_t.
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (online > 0) return static_cast<int>(online);
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int>(hardware) : 1;
}

}  // namespace volmira::platform
