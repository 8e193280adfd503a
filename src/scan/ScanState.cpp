#include "scan/ScanState.h"

namespace volmira {

void ScanState::stop() {
  std::lock_guard guard(lock_);
  cancelled_.store(true, std::memory_order_release);
}

}  // namespace volmira
