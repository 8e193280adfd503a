// The persisted history: state file, snapshots, growth alerts, cleanup reports.
#include "model/History.h"

#include "analysis/CleanupReports.h"
#include "analysis/Growth.h"
#include "analysis/Snapshots.h"
#include "model/ModelInternals.h"
#include "model/OperationLog.h"
#include "store/StateStore.h"

namespace volmira {

void History::tellRefusedFolder() {
  // Loading and every failed save can come here, and the flag lets only the first one notify.
  if (refusedFolderTold_) return;
  refusedFolderTold_ = true;
  model_.notify(QStringLiteral("Volmira neither reads nor saves its history, because its folder is a link that "
                               "does not lead to a folder of your own that only you can change (") +
                QString::fromStdString(stateFolderPath()) + QStringLiteral(")."));
}

void History::loadSavedState() {
  assertMainThread();
  StateLoad load = loadStateFile(stateFolderPath());
  // At most one of these notices appears, and a refused folder takes precedence over the other
  // two.
  if (load.refused) {
    tellRefusedFolder();
  } else if (load.keptAs) {
    model_.notify(QStringLiteral("Volmira could not read its history, so it starts a new one. "
                                 "The old file was kept as ") +
                  QString::fromStdString(*load.keptAs) + QStringLiteral("."));
  } else if (load.unreadable) {
    model_.notify(QStringLiteral("Volmira could not read its history and leaves it untouched, "
                                 "so new history is not saved (") +
                  QString::fromStdString(!load.keepError.ok() ? load.keepError.error().text : std::string()) +
                  QStringLiteral(")."));
  }
  // Taken over on every path, also when no state was read, and before the saveState() below, which
  // merges against it.
  disk_ = load.disk;
  std::optional<SavedState>& saved = load.state;
  if (saved) {
    model_.setSnapshots(std::move(saved->snapshots));
    ModelInternals::setOperations(model_, std::move(saved->operations));
    growthBaseline_ = std::move(saved->growthBaseline);
    // Alerts and reports may be absent from a state that was read; they then become empty lists.
    model_.setGrowthAlerts(saved->growthAlerts.value_or(GrowthAlertList{}));
    model_.setCleanupReports(saved->cleanupReports.value_or(CleanupReportList{}));
  }
  // The journal is folded into a copy, so the model changes and the file is written only when
  // fold() reports a change.
  OperationList operations = model_.operations();
  if (ModelInternals::operationLog(model_).fold(operations)) {
    ModelInternals::setOperations(model_, std::move(operations));
    saveState();
  }
}

// Unlike saveState(), this neither updates the model nor notifies about a failure. The finished
// operations replace those in a copy of the state, and that copy is written.
void History::finishFileOperations() {
  OperationLog& log = ModelInternals::operationLog(model_);
  std::optional<OperationList> operations = log.finishBatch(model_.operations());
  if (!operations) return;
  SavedState state = savedState();
  state.operations = std::move(*operations);
  platform::Result<SavedState> written = saveMergingState(state, stateFolderPath(), disk_);
  // The journal is told only after a successful write, and gets the merged operations as written,
  // which may differ from the ones passed in.
  if (written.ok()) log.saved(written.value().operations);
}

// Each list is compared first, so a save that merged nothing in sets nothing in the model. Alerts
// and reports missing from the written state leave the model's own in place.
void History::adopt(const SavedState& written) {
  if (written.operations != model_.operations()) ModelInternals::setOperations(model_, written.operations);
  if (written.snapshots != model_.snapshots()) model_.setSnapshots(written.snapshots);
  if (written.growthAlerts && *written.growthAlerts != model_.growthAlerts())
    model_.setGrowthAlerts(*written.growthAlerts);
  if (written.cleanupReports && *written.cleanupReports != model_.cleanupReports())
    model_.setCleanupReports(*written.cleanupReports);
  // A baseline already held here wins over the one in the file; the written one only fills a gap.
  if (!growthBaseline_) growthBaseline_ = written.growthBaseline;
}

SavedState History::savedState() const {
  // The values are matched by position, so their order must follow that of SavedState.
  return SavedState{model_.snapshots(), model_.operations(), growthBaseline_, model_.growthAlerts(),
                    model_.cleanupReports()};
}

bool History::saveState() {
  assertMainThread();
  // disk_ goes in along with the state, so the merge can tell what changed since this model last
  // read or wrote the file.
  platform::Result<SavedState> written = saveMergingState(savedState(), stateFolderPath(), disk_);
  if (!written.ok()) {
    const platform::FileError& error = written.error();
    // This failure is told once for the life of the model, while other errors notify on each
    // failed save.
    if (error.kind == platform::FileError::Kind::refusedFolder) {
      tellRefusedFolder();
      return false;
    }
    model_.notify(QStringLiteral("Could not save Volmira history. ") + QString::fromStdString(error.text));
    return false;
  }
  // Another process's records, saved meanwhile, are kept and shown.
  adopt(written.value());
  // What the journal held for these records is in the state file now.
  ModelInternals::operationLog(model_).saved(model_.operations());
  return true;
}

// Always runs right after trackGrowth at the end of a scan, so one write
// saves both the new growth baseline and the snapshot.
void History::recordSnapshot(const Entry& root, bool manual) {
  // The qualifier is needed: inside the class the plain name finds the member function, not the
  // free one.
  SnapshotRecording recording = volmira::recordSnapshot(model_.snapshots(), root, clock_(), manual);
  // The save below runs even when no snapshot was recorded, because the baseline and alerts from
  // trackGrowth still have to reach the file. It also stands first in its condition, so it is
  // never skipped.
  if (recording.recorded) model_.setSnapshots(std::move(recording.snapshots));
  // A snapshot that could not be saved is not announced as saved; the
  // failure's notice stays.
  if (saveState() && recording.recorded && manual) model_.notify(QStringLiteral("Snapshot saved."));
}

// Saved by recordSnapshot, which follows it.
void History::trackGrowth(const Entry& root) {
  GrowthCheck check = volmira::trackGrowth(root, growthBaseline_, model_.growthAlerts(), clock_());
  // Replaced only after the check has used the old baseline, so the next scan is measured against
  // the new one.
  growthBaseline_ = std::move(check.baseline);
  model_.setGrowthAlerts(std::move(check.alerts));
}

void History::dismissGrowth(const GrowthAlert& alert) {
  assertMainThread();
  // The alert is found by its id, so a caller's older copy of it will do.
  model_.setGrowthAlerts(volmira::dismissGrowth(model_.growthAlerts(), alert.id));
  saveState();
}

void History::addCleanupReport(const EntryList& items, const std::vector<std::pair<std::string, std::string>>& moved,
                               std::optional<int64_t> before) {
  // The estimate is what the items free at least; figures not known yet promise nothing.
  const BrowserModel& model = model_;
  auto freedOf = [&model](const Entry& item) {
    const std::optional<Freeable> figures = model.freeableOf(item);
    // An item known to free at least 300 bytes counts as 300; one without figures counts as 0.
    return figures ? figures->atLeast : int64_t{0};
  };
  ReportsUpdate update = volmira::addCleanupReport(model_.cleanupReports(), items, moved, before, clock_(), freedOf);
  // Without a change there is neither a new list nor a write.
  if (!update.changed) return;
  model_.setCleanupReports(std::move(update.reports));
  saveState();
}

void History::remeasure(const CleanupReport& report) {
  assertMainThread();
  // Only the id is taken from the caller's copy; the reports worked on are the model's current
  // ones.
  ReportsUpdate update = volmira::remeasure(model_.cleanupReports(), report.id, clock_());
  if (update.changed) {
    model_.setCleanupReports(std::move(update.reports));
    saveState();
  }
  // Runs whether or not the report changed.
  model_.measureFreeSpace();
}

// Computed afresh from the trail on each call, so the groups follow the current tree;
// likelyOwner() pays for this every time too.
std::vector<AppStorageGroup> History::appStorageGroups() const { return volmira::appStorageGroups(model_.trail()); }

QString History::likelyOwner(const Entry& entry) const {
  return QString::fromStdString(volmira::likelyOwner(appStorageGroups(), entry));
}

}  // namespace volmira
