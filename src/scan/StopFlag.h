#pragma once
// The stop flag of one background job (scan, search, duplicate comparison,
// inspection), shared by the job, which polls it, and whoever may stop it.
#include <atomic>
#include <memory>
#include <mutex>

#include "platform/ThreadSafety.h"

namespace volmira {

class StopFlag {
 public:
  // Sets the flag for good; safe from any thread, any number of times.
  void stop();
  bool stopped() const { return cancelled_.load(std::memory_order_acquire); }

 private:
  Mutex lock_;  // serialises stop() calls
  // Written under lock_; read without it so that polling workers never contend.
  std::atomic<bool> cancelled_{false};
};

using StopFlagRef = std::shared_ptr<StopFlag>;

}  // namespace volmira
