#include "PoolBlocker.h"

#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

#include "model/MainThread.h"

namespace volmira::testing {

PoolBlocker::PoolBlocker() {
  const int workers = QThreadPool::globalInstance()->maxThreadCount();
  auto started = std::make_shared<std::atomic<int>>(0);
  std::shared_future<void> gate = gate_.get_future().share();
  // Through the model's own hand-off, whose lock a thread sanitizer can see.
  for (int i = 0; i < workers; ++i) {
    runInBackground([started, gate] {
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
