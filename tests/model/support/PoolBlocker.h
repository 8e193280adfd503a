#pragma once
// Occupies every worker of the shared pool until released, so that the
// next background step the model queues waits while a test changes the disk.
#include <future>

namespace volmira::testing {

class PoolBlocker {
 public:
  PoolBlocker();
  ~PoolBlocker() { release(); }
  PoolBlocker(const PoolBlocker&) = delete;
  PoolBlocker& operator=(const PoolBlocker&) = delete;
  void release();

 private:
  std::promise<void> gate_;
  bool released_ = false;
};

}  // namespace volmira::testing
