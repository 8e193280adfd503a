// Search by name over the whole tree: debounced, off the main thread, cancellable.
#include <QTimer>

#include <algorithm>
#include <atomic>

#include "model/BrowserModel.h"
#include "model/MainThread.h"
#include "model/NameMatcher.h"
#include "model/SearchTree.h"

namespace volmira {

namespace {

constexpr int kDebounceMilliseconds = 250;

std::atomic<int64_t> traversals{0};

}  // namespace

int64_t searchTraversalsStarted() { return traversals.load(std::memory_order_relaxed); }

EntryList searchTree(const Entry& root, const std::string& needle, const ScanState& cancelled) {
  traversals.fetch_add(1, std::memory_order_relaxed);
  NameMatcher matcher(needle);
  EntryList results;
  std::vector<const Entry*> stack;
  for (const Entry& child : root.children()) stack.push_back(&child);
  while (!stack.empty()) {
    const Entry* entry = stack.back();
    stack.pop_back();
    if (cancelled.stopped()) return {};
    if (matcher.matches(entry->name())) results.push_back(*entry);
    for (const Entry& child : entry->children()) stack.push_back(&child);
  }
  std::stable_sort(results.begin(), results.end(),
                   [](const Entry& a, const Entry& b) { return a.bytes() > b.bytes(); });
  if (results.size() > kSearchResultLimit) results.resize(kSearchResultLimit);
  return results;
}

bool BrowserModel::searching() const { return !query_.trimmed().isEmpty(); }

void BrowserModel::updateSearch() {
  assertMainThread();
  if (searchTask_) searchTask_->stop();
  searchTask_.reset();
  setSearchResults({});
  const QString needle = query_.trimmed();
  if (needle.isEmpty() || trail_.empty()) return;
  Entry root = trail_.front();
  ScanStateRef task = std::make_shared<ScanState>();
  searchTask_ = task;
  QPointer<BrowserModel> model(this);
  QTimer::singleShot(kDebounceMilliseconds, this, [model, task, root, text = needle.toStdString()] {
    if (task->stopped()) return;
    runInBackground([model, task, root, text] {
      auto results = std::make_shared<EntryList>(searchTree(root, text, *task));
      postToModel(model, [task, results](BrowserModel& m) {
        if (task->stopped()) return;
        m.setSearchResults(std::move(*results));
      });
    });
  });
}

}  // namespace volmira
