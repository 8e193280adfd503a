#pragma once
// How many CPUs this process may run on: the one thread-count policy every parallel job starts from.

namespace volmira::platform {

// The CPUs available to this process (its affinity mask on Linux, the online CPUs elsewhere); at least 1.
int usableCpus();

}  // namespace volmira::platform
