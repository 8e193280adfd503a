#include "scan/StopFlag.h"

namespace volmira {

void StopFlag::stop() {
  MutexLock guard(lock_);
  cancelled_.store(true, std::memory_order_release);
}

}  // namespace volmira
