#pragma once
// Handing work back to the main thread from workers.
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <utility>

namespace volmira {

// Runs `work` on the main thread's event loop, later.
inline void postToMainThread(std::function<void()> work) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// Runs `work` on a background worker.
inline void runInBackground(std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }

// Runs `work(model)` on the main thread if the model still exists then.
template <typename Model, typename Work>
void postToModel(const QPointer<Model>& model, Work work) {
  postToMainThread([model, work = std::move(work)]() mutable {
    if (Model* alive = model.data()) work(*alive);
  });
}

}  // namespace volmira
