// The persisted history: state file, snapshots, growth alerts, cleanup reports.
#include "analysis/CleanupReports.h"
#include "analysis/Growth.h"
#include "analysis/Snapshots.h"
#include "model/BrowserModel.h"
#include "model/FileBatch.h"
#include "platform/FileOperations.h"
#include "platform/Paths.h"
#include "platform/TrashLocations.h"
#include "policy/RemovalReview.h"
#include "store/OperationJournal.h"
#include "store/StateStore.h"

#include <algorithm>
#include <set>

namespace volmira {

void BrowserModel::setClock(std::function<Date()> clock) {
  assertMainThread();
  clock_ = std::move(clock);
}

namespace {

// Puts the journal's records that `operations` lacks in front of it, newest
// first, capped like every addition. True when anything was added.
bool mergeJournal(OperationList& operations, const std::vector<OperationRecord>& journaled) {
  std::set<std::string> known;
  for (const OperationRecord& record : operations) known.insert(record.id.text());
  OperationList added;
  for (auto record = journaled.rbegin(); record != journaled.rend(); ++record)
    if (known.insert(record->id.text()).second) added.push_back(*record);
  if (added.empty()) return false;
  added.insert(added.end(), operations.begin(), operations.end());
  if (added.size() > kMaximumOperations) added.resize(kMaximumOperations);
  operations = std::move(added);
  return true;
}

}  // namespace

const std::shared_ptr<OperationJournal>& BrowserModel::journal() {
  if (!journal_) journal_ = std::make_shared<OperationJournal>(stateFolderPath());
  return journal_;
}

std::shared_ptr<FileBatch> BrowserModel::beginFileBatch() {
  fileBatch_ = std::make_shared<FileBatch>();
  return fileBatch_;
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
  if (saved) {
    setSnapshots(std::move(saved->snapshots));
    setOperations(std::move(saved->operations));
    growthBaseline_ = std::move(saved->growthBaseline);
    setGrowthAlerts(saved->growthAlerts.value_or(GrowthAlertList{}));
    setCleanupReports(saved->cleanupReports.value_or(CleanupReportList{}));
  }
  foldJournal();
}

void BrowserModel::foldJournal() {
  OperationJournal::Contents contents = journal()->read();
  bool changed = !contents.staging.empty();
  // A temporary copy of a killed transfer: ours only by its exact name, in a
  // folder that may be edited; removeLeftoverCopy checks owner and links.
  for (const std::string& path : contents.staging) {
    const std::string folder = platform::parentPath(path);
    if (platform::isTemporaryCopyName(platform::lastPathComponent(path)) && editable(folder, true))
      platform::removeLeftoverCopy(path);
  }
  // A Trash killed between its two steps: the item either reached the Trash
  // without its record being written, or only its metadata did.
  for (const OperationJournal::Contents::Trashing& intent : contents.trashing) {
    for (const platform::TrashInfoEntry& entry : platform::trashInfoFor(intent.original, intent.since - 2)) {
      if (!entry.itemPresent) {
        changed |= platform::removeOrphanTrashInfo(entry);
        continue;
      }
      if (!entry.complete) continue;
      const auto recorded = [&](const OperationRecord& record) { return record.destination == entry.item; };
      if (FileIdentity::at(intent.original) || std::any_of(operations_.begin(), operations_.end(), recorded) ||
          std::any_of(contents.records.begin(), contents.records.end(), recorded))
        continue;
      contents.records.push_back(OperationRecord::make(OperationRecord::Kind::trash, intent.original, entry.item,
                                                       intent.bytes, FileIdentity::at(entry.item)));
    }
    changed = true;
  }
  OperationList operations = operations_;
  if (mergeJournal(operations, contents.records)) {
    setOperations(std::move(operations));
    changed = true;
  }
  if (changed) saveState();
}

void BrowserModel::finishFileBatch() {
  if (!fileBatch_) return;
  fileBatch_->stopAndWait(std::chrono::seconds(20));
  fileBatch_.reset();
  // The worker's results can no longer reach this model; its records are in the journal.
  OperationJournal::Contents contents = journal()->read();
  OperationList operations = operations_;
  if (!mergeJournal(operations, contents.records)) return;
  SavedState state{snapshots_, operations, growthBaseline_, growthAlerts_, cleanupReports_};
  if (!saveSavedState(state)) {
    journal()->absorbed(contents.records);
    journal()->compact();
  }
}

bool BrowserModel::saveState() {
  assertMainThread();
  SavedState state{snapshots_, operations_, growthBaseline_, growthAlerts_, cleanupReports_};
  if (std::optional<std::string> error = saveSavedState(state)) {
    notify(QStringLiteral("Could not save Volmira history. ") + QString::fromStdString(*error));
    return false;
  }
  // What the journal held for these records is in the state file now.
  journal()->absorbed(operations_);
  journal()->compact();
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
