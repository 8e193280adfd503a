#pragma once
// Handing work back to the main thread from workers.
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace volmira {

namespace detail {

// Work handed between threads under a lock of our own. Qt's event queue and
// thread pool do hand work over safely, but through locks that a thread
// sanitizer cannot see when Qt itself is not instrumented; with this lock the
// hand-over is visible. Every queued call or pool job runs exactly one item,
// and items are queued in the order of those calls.
class HandOffQueue {
 public:
  // Queues `work` and, under the same lock, has `dispatch` arrange one runNext().
  template <typename Dispatch>
  void push(std::function<void()> work, Dispatch dispatch) {
    std::lock_guard guard(lock_);
    items_.push_back(std::move(work));
    dispatch();
  }
  void runNext() {
    std::function<void()> work;
    {
      std::lock_guard guard(lock_);
      if (items_.empty()) return;
      work = std::move(items_.front());
      items_.pop_front();
    }
    work();
  }

 private:
  std::mutex lock_;
  std::deque<std::function<void()>> items_;
};

inline HandOffQueue& mainThreadQueue() {
  static HandOffQueue queue;
  return queue;
}

inline HandOffQueue& backgroundQueue() {
  static HandOffQueue queue;
  return queue;
}

}  // namespace detail

// Runs `work` on the main thread's event loop, later.
inline void postToMainThread(std::function<void()> work) {
  detail::mainThreadQueue().push(std::move(work), [] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { detail::mainThreadQueue().runNext(); }, Qt::QueuedConnection);
  });
}

// Runs `work` on a background worker.
inline void runInBackground(std::function<void()> work) {
  detail::backgroundQueue().push(std::move(work), [] {
    QThreadPool::globalInstance()->start([] { detail::backgroundQueue().runNext(); });
  });
}

// Runs `work(model)` on the main thread if the model still exists then.
template <typename Model, typename Work>
void postToModel(const QPointer<Model>& model, Work work) {
  postToMainThread([model, work = std::move(work)]() mutable {
    if (Model* alive = model.data()) work(*alive);
  });
}

}  // namespace volmira
