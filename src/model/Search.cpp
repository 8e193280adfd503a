// Search by name over the whole tree: debounced, off the main thread, cancellable.
#include "model/Search.h"

#include <QTimer>

#include "analysis/SearchTree.h"
#include "model/BrowserModel.h"
#include "model/MainThread.h"

namespace volmira {

namespace {
// Turns a change of the query into one delayed search. The timer, the worker and the posted result
// share one stop flag, so the next update can end a search at whichever of these stages it has
// reached.
constexpr int kDebounceMilliseconds = 250;
}  // namespace

Search::~Search() {
  if (task_) task_->stop();
}

bool Search::searching() const { return !model_.query().trimmed().isEmpty(); }

void Search::update() {
  assertMainThread();
  if (task_) task_->stop();
  task_.reset();
  model_.setSearchResults({});
  const QString needle = model_.query().trimmed();
  if (needle.isEmpty() || model_.trail().empty()) return;
  Entry root = model_.trail().front();
  StopFlagRef task = std::make_shared<StopFlag>();
  task_ = task;
  QPointer<BrowserModel> model(&model_);
  QTimer::singleShot(kDebounceMilliseconds, &model_, [model, task, root, text = needle.toStdString()] {
    // Typing again within 250 ms stops this task, so only the last query of a burst reaches a
    // worker.
    if (task->stopped()) return;
    runUserInitiated([model, task, root, text] {
      auto results = std::make_shared<EntryList>(searchTree(root, text, *task));
      postToModel(model, [task, results](BrowserModel& m) {
        if (task->stopped()) return;
        m.setSearchResults(std::move(*results));
      });
    });
  });
}

}  // namespace volmira
