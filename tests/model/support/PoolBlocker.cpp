#include "PoolBlocker.h"

#include <QThread>

#include <atomic>
#include <memory>

#include "model/MainThread.h"
#include "platform/WorkerPool.h"

namespace volmira::testing {

PoolBlocker::PoolBlocker() {
  const int workers = platform::WorkerPool::shared().threadCount();
  auto started = std::make_shared<std::atomic<int>>(0);
  std::shared_future<void> gate = gate_.get_future().share();
  // Ahead of every other job, so that work of either priority waits behind it.
  for (int i = 0; i < workers; ++i) {
    runUserInitiated([started, gate] {
      ++*started;
      gate.wait();
    });
  }
  while (*started < workers) QThread::msleep(1);
}

void PoolBlocker::release() {
  if (released_) return;
  released_ = true;
  gate_.set_value();
}

}  // namespace volmira::testing
