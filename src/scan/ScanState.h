#pragma once
// Cancellation flag shared by one scan, comparison or inspection and whoever may cancel it.
#include <atomic>
#include <memory>
#include <mutex>

namespace volmira {

class ScanState {
 public:
  // Sets the flag for good; safe from any thread, any number of times.
  void stop();
  bool stopped() const { return cancelled_.load(std::memory_order_acquire); }

 private:
  std::mutex lock_;
  // Written under lock_; read without it so that polling workers never contend.
  std::atomic<bool> cancelled_{false};
};

using ScanStateRef = std::shared_ptr<ScanState>;

}  // namespace volmira
