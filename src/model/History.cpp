// The persisted history: state file, snapshots, growth alerts, cleanup reports.
#include "analysis/CleanupReports.h"
#include "analysis/Growth.h"
#include "analysis/Snapshots.h"
#include "model/BrowserModel.h"
#include "store/StateStore.h"

namespace volmira {

void BrowserModel::setClock(std::function<Date()> clock) {
  assertMainThread();
  clock_ = std::move(clock);
}

void BrowserModel::loadSavedState() {
  assertMainThread();
  StateLoad load = loadStateFile(stateFolderPath());
  if (load.keptAs) {
    notify(QStringLiteral("Volmira could not read its history, so it starts a new one. The old file was kept as ") +
           QString::fromStdString(*load.keptAs) + QStringLiteral("."));
  } else if (load.unreadable) {
    notify(QStringLiteral("Volmira could not read its history and leaves it untouched, so new history is not saved (") +
           QString::fromStdString(load.keepError.value_or(std::string())) + QStringLiteral(")."));
  }
  std::optional<SavedState>& saved = load.state;
  if (!saved) return;
  setSnapshots(std::move(saved->snapshots));
  setOperations(std::move(saved->operations));
  growthBaseline_ = std::move(saved->growthBaseline);
  setGrowthAlerts(saved->growthAlerts.value_or(GrowthAlertList{}));
  setCleanupReports(saved->cleanupReports.value_or(CleanupReportList{}));
}

bool BrowserModel::saveState() {
  assertMainThread();
  SavedState state{snapshots_, operations_, growthBaseline_, growthAlerts_, cleanupReports_};
  if (std::optional<std::string> error = saveSavedState(state)) {
    notify(QStringLiteral("Could not save Volmira history. ") + QString::fromStdString(*error));
    return false;
  }
  return true;
}

// Always runs right after trackGrowth at the end of a scan, so one write
// saves both the new growth baseline and the snapshot.
void BrowserModel::recordSnapshot(const Entry& root, bool manual) {
  SnapshotRecording recording = volmira::recordSnapshot(snapshots_, root, clock_(), manual);
  if (recording.recorded) setSnapshots(std::move(recording.snapshots));
  // A snapshot that could not be saved is not announced as saved; the
  // failure's notice stays.
  if (saveState() && recording.recorded && manual) notify(QStringLiteral("Snapshot saved."));
}

// Saved by recordSnapshot, which follows it.
void BrowserModel::trackGrowth(const Entry& root) {
  GrowthCheck check = volmira::trackGrowth(root, growthBaseline_, growthAlerts_, clock_());
  growthBaseline_ = std::move(check.baseline);
  setGrowthAlerts(std::move(check.alerts));
}

void BrowserModel::dismissGrowth(const GrowthAlert& alert) {
  assertMainThread();
  setGrowthAlerts(volmira::dismissGrowth(growthAlerts_, alert.id));
  saveState();
}

void BrowserModel::addCleanupReport(const EntryList& items,
                                    const std::vector<std::pair<std::string, std::string>>& moved,
                                    std::optional<int64_t> before) {
  ReportsUpdate update = volmira::addCleanupReport(cleanupReports_, items, moved, before, clock_());
  if (!update.changed) return;
  setCleanupReports(std::move(update.reports));
  saveState();
}

void BrowserModel::remeasure(const CleanupReport& report) {
  assertMainThread();
  ReportsUpdate update = volmira::remeasure(cleanupReports_, report.id, clock_());
  if (!update.changed) return;
  setCleanupReports(std::move(update.reports));
  saveState();
}

std::vector<AppStorageGroup> BrowserModel::appStorageGroups() const { return volmira::appStorageGroups(trail_); }

QString BrowserModel::likelyOwner(const Entry& entry) const {
  return QString::fromStdString(volmira::likelyOwner(appStorageGroups(), entry));
}

}  // namespace volmira
