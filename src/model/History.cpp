// The persisted history: state file, snapshots, growth alerts, cleanup reports.
#include "model/History.h"

#include "analysis/CleanupReports.h"
#include "analysis/Growth.h"
#include "analysis/Snapshots.h"
#include "model/FileBatch.h"
#include "model/ModelInternals.h"
#include "platform/FileOperations.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "policy/RemovalReview.h"
#include "store/OperationJournal.h"
#include "store/StateStore.h"

#include <algorithm>
#include <set>

namespace volmira {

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

// The journal of the file operations and the worker they run on. They belong
// with Trash and transfers and move into those families' class with them.

const std::shared_ptr<OperationJournal>& BrowserModel::journal() {
  if (!journal_) journal_ = std::make_shared<OperationJournal>(stateFolderPath());
  return journal_;
}

std::shared_ptr<FileBatch> BrowserModel::beginFileBatch() {
  fileBatch_ = std::make_shared<FileBatch>();
  return fileBatch_;
}

void History::loadSavedState() {
  StateLoad load = loadStateFile(stateFolderPath());
  if (load.keptAs) {
    model_.notify(QStringLiteral("Volmira could not read its history, so it starts a new one. "
                                 "The old file was kept as ") +
                  QString::fromStdString(*load.keptAs) + QStringLiteral("."));
  } else if (load.unreadable) {
    model_.notify(QStringLiteral("Volmira could not read its history and leaves it untouched, "
                                 "so new history is not saved (") +
                  QString::fromStdString(load.keepError.value_or(std::string())) + QStringLiteral(")."));
  }
  std::optional<SavedState>& saved = load.state;
  if (saved) {
    model_.setSnapshots(std::move(saved->snapshots));
    ModelInternals::setOperations(model_, std::move(saved->operations));
    growthBaseline_ = std::move(saved->growthBaseline);
    model_.setGrowthAlerts(saved->growthAlerts.value_or(GrowthAlertList{}));
    model_.setCleanupReports(saved->cleanupReports.value_or(CleanupReportList{}));
  }
  ModelInternals::foldJournal(model_);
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
    const platform::InterruptedTrash left = platform::settleInterruptedTrash(intent.info, intent.text);
    changed = true;
    if (!left.item) continue;
    const auto recorded = [&](const OperationRecord& record) { return record.destination == *left.item; };
    if (FileIdentity::at(intent.original) || std::any_of(operations_.begin(), operations_.end(), recorded) ||
        std::any_of(contents.records.begin(), contents.records.end(), recorded))
      continue;
    contents.records.push_back(OperationRecord::make(OperationRecord::Kind::trash, intent.original, *left.item,
                                                     intent.bytes, FileIdentity::at(*left.item)));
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
  SavedState state{snapshots_, operations, growthBaseline(), growthAlerts_, cleanupReports_};
  if (!saveSavedState(state)) {
    journal()->absorbed(contents.records);
    journal()->compact();
  }
}

bool History::saveState() {
  SavedState state{model_.snapshots(), model_.operations(), growthBaseline_, model_.growthAlerts(),
                   model_.cleanupReports()};
  if (std::optional<std::string> error = saveSavedState(state)) {
    model_.notify(QStringLiteral("Could not save Volmira history. ") + QString::fromStdString(*error));
    return false;
  }
  // What the journal held for these records is in the state file now.
  ModelInternals::journal(model_)->absorbed(model_.operations());
  ModelInternals::journal(model_)->compact();
  return true;
}

// Always runs right after trackGrowth at the end of a scan, so one write
// saves both the new growth baseline and the snapshot.
void History::recordSnapshot(const Entry& root, bool manual) {
  SnapshotRecording recording = volmira::recordSnapshot(model_.snapshots(), root, clock_(), manual);
  if (recording.recorded) model_.setSnapshots(std::move(recording.snapshots));
  // A snapshot that could not be saved is not announced as saved; the
  // failure's notice stays.
  if (saveState() && recording.recorded && manual) model_.notify(QStringLiteral("Snapshot saved."));
}

// Saved by recordSnapshot, which follows it.
void History::trackGrowth(const Entry& root) {
  GrowthCheck check = volmira::trackGrowth(root, growthBaseline_, model_.growthAlerts(), clock_());
  growthBaseline_ = std::move(check.baseline);
  model_.setGrowthAlerts(std::move(check.alerts));
}

void History::dismissGrowth(const GrowthAlert& alert) {
  model_.setGrowthAlerts(volmira::dismissGrowth(model_.growthAlerts(), alert.id));
  saveState();
}

void History::addCleanupReport(const EntryList& items, const std::vector<std::pair<std::string, std::string>>& moved,
                               std::optional<int64_t> before) {
  ReportsUpdate update = volmira::addCleanupReport(model_.cleanupReports(), items, moved, before, clock_());
  if (!update.changed) return;
  model_.setCleanupReports(std::move(update.reports));
  saveState();
}

void History::remeasure(const CleanupReport& report) {
  ReportsUpdate update = volmira::remeasure(model_.cleanupReports(), report.id, clock_());
  if (!update.changed) return;
  model_.setCleanupReports(std::move(update.reports));
  saveState();
}

std::vector<AppStorageGroup> History::appStorageGroups() const { return volmira::appStorageGroups(model_.trail()); }

QString History::likelyOwner(const Entry& entry) const {
  return QString::fromStdString(volmira::likelyOwner(appStorageGroups(), entry));
}

}  // namespace volmira
