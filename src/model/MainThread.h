#pragma once
// Handing work back to the main thread from workers.
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/ThreadSafety.h"
#include "platform/WorkerPool.h"

namespace volmira {

namespace detail {

// Work handed to the main thread under a lock of our own. Qt's event queue
// does hand work over safely, but through locks that a thread sanitizer cannot
// see when Qt itself is not instrumented; with this lock the hand-over is
// visible. Every queued call runs exactly one item, in the order of the calls.
class HandOffQueue {
 public:
  // Queues `work` and, under the same lock, has `dispatch` arrange one runNext().
  template <typename Dispatch>
  void push(std::function<void()> work, Dispatch dispatch) {
    MutexLock guard(lock_);
    items_.push_back(std::move(work));
    dispatch();
  }
  void runNext() {
    std::function<void()> work;
    {
      MutexLock guard(lock_);
      if (items_.empty()) return;
      work = std::move(items_.front());
      items_.pop_front();
    }
    work();
  }

 private:
  Mutex lock_;
  std::deque<std::function<void()>> items_ GUARDED_BY(lock_);
};

inline HandOffQueue& mainThreadQueue() {
  // Never destroyed: workers that outlive main() may still post.
  static HandOffQueue* queue = new HandOffQueue;
  return *queue;
}

}  // namespace detail

// Runs `work` on the main thread's event loop, later.
inline void postToMainThread(std::function<void()> work) {
  detail::mainThreadQueue().push(std::move(work), [] {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(
          app, [] { detail::mainThreadQueue().runNext(); }, Qt::QueuedConnection);
    }
  });
}

// What the user is told when a background job could not start (no worker
// thread could be made) or ended by an exception (memory ran out).
inline constexpr const char* kBackgroundFailureNotice =
    "Volmira could not finish this task because the system is short of memory or threads. Try again later.";

namespace detail {
inline std::function<void()> onMainThread(std::function<void()> failed) {
  if (!failed) return {};
  return [failed = std::move(failed)] { postToMainThread(failed); };
}
}  // namespace detail

// Runs `work` on the shared worker pool ahead of utility work: what the user
// asked for and waits on (Trash, restore, transfers, inspection, search).
// `failed` runs later on the main thread instead of the job's own hand-back
// when the job cannot start or ends by an exception.
inline void runUserInitiated(std::function<void()> work, std::function<void()> failed = {}) {
  platform::WorkerPool::shared().submit(platform::WorkPriority::userInitiated, std::move(work),
                                        detail::onMainThread(std::move(failed)));
}

// Runs `work` on the shared worker pool after any user-initiated work
// (scans, duplicate comparisons); `failed` as for runUserInitiated.
inline void runUtility(std::function<void()> work, std::function<void()> failed = {}) {
  platform::WorkerPool::shared().submit(platform::WorkPriority::utility, std::move(work),
                                        detail::onMainThread(std::move(failed)));
}

// Waits until the shared pool has nothing queued or running; false after the timeout.
inline bool waitForBackgroundWork(int timeoutMilliseconds) {
  return platform::WorkerPool::shared().waitForIdle(timeoutMilliseconds);
}

// Stops a debug build where `owner` is used off the thread it lives on: the
// model and its families live on the main thread, and workers only get copies.
inline void assertOwnThread(const QObject& owner, const char* what) {
  Q_ASSERT_X(QThread::currentThread() == owner.thread(), what, "used off the main thread");
  (void)owner;
  (void)what;
}

// Runs `work(model)` on the main thread if the model still exists then.
template <typename Model, typename Work>
void postToModel(const QPointer<Model>& model, Work work) {
  postToMainThread([model, work = std::move(work)]() mutable {
    if (Model* alive = model.data()) work(*alive);
  });
}

}  // namespace volmira
