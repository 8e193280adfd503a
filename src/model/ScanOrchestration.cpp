// One System Data scan at a time on a worker; a newer scan always wins.
#include <algorithm>

#include "analysis/CleanupSuggestions.h"
#include "model/BrowserModel.h"
#include "model/MainThread.h"
#include "scan/DiskScanner.h"

namespace volmira {

namespace {

// Scans the System Data locations on a worker and publishes the finished tree on the main thread.
// scan stops the run before it and gives the new one its own generation and stop flag; the worker
// then posts counts and finally a ScanOutcome. Posted callbacks compare the generation, so a
// replaced run leaves the model alone. cancel only raises the flag, and the run's own end resets
// the scanning state.
struct ScanOutcome {
  Entry root;
  int64_t count = 0;
  int64_t denied = 0;
  std::vector<std::string> deniedPaths;
  bool failed = false;  // memory ran out
};

StringList uniqueSorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

}  // namespace

void BrowserModel::scan(bool manualSnapshot) {
  assertMainThread();
  if (busy_) return;
  duplicateControl_->stop();
  duplicateControl_ = std::make_shared<ScanState>();
  setDuplicateScanning(false);
  setDuplicateGroups({});
  setDuplicateProgress(QString());
  if (state_) state_->stop();
  generation_ = Uuid::random();
  // A new flag instead of a cleared one: the earlier worker still holds the old flag, which must
  // stay raised.
  state_ = std::make_shared<ScanState>();
  setScanning(true);
  setScanned(0);
  setStatus(QStringLiteral("Scanning System Data…"));

  QPointer<BrowserModel> model(this);
  const Uuid generation = generation_;
  ScanStateRef state = state_;
  runUtility([model, generation, state, manualSnapshot] {
    DiskScanner scanner(state, [model, generation, state](int64_t count, const std::string&) {
      postToModel(model, [generation, state, count](BrowserModel& m) {
        // Counts are posted, so one can arrive after a cancel or after a newer scan began; it is
        // dropped.
        if (m.generation_ == generation && m.scanning_ && !state->stopped()) m.setScanned(count);
      });
    });
    auto outcome = std::make_shared<ScanOutcome>();
    outcome->root = scanner.systemRoots();
    outcome->count = scanner.count();
    outcome->denied = scanner.denied();
    outcome->deniedPaths = scanner.deniedPaths();
    outcome->failed = scanner.failed();
    postToModel(model, [generation, state, outcome, manualSnapshot](BrowserModel& m) {
      // Tested before anything else, because clearing the scanning state here would end the
      // display of the newer scan.
      if (m.generation_ != generation) return;
      m.setScanning(false);
      m.setScanned(outcome->count);
      if (state->stopped()) {
        m.setStatus(QStringLiteral("Scan cancelled"));
        return;
      }
      if (outcome->failed) {
        // The previous tree stays; an incomplete one would distort growth and history.
        m.setStatus(QStringLiteral("Scan failed"));
        return;
      }
      m.setDenied(outcome->denied);
      m.setUnreadablePaths(uniqueSorted(std::move(outcome->deniedPaths)));
      m.setTrail({outcome->root});
      // Ticks, selection and query belong to the tree just replaced.
      m.setCheckedMap({});
      m.setSelected(std::nullopt);
      m.setQuery(QString());
      m.setSuggestions(cleanupSuggestions(outcome->root));
      m.trackGrowth(outcome->root);
      m.recordSnapshot(outcome->root, manualSnapshot);
      m.setStatus(QStringLiteral("Scan complete"));
    });
  });
}

void BrowserModel::cancel() {
  assertMainThread();
  if (state_) state_->stop();
}

}  // namespace volmira
