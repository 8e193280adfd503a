#pragma once
// The persisted history: state file, snapshots, growth alerts, cleanup reports,
// and the app storage groups the growth alerts are counted by.
// Contracts as ModelFamily.h describes them.
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/AppStorage.h"
#include "model/ModelFamily.h"
#include "model/ModelTypes.h"
#include "scan/Date.h"
#include "store/StateStore.h"

namespace volmira {

class History : public ModelFamily {
  Q_OBJECT

 public:
  using ModelFamily::ModelFamily;

  // The sizes the next scan's growth is measured against; none before the first scan.
  const std::optional<GrowthBaseline>& growthBaseline() const { return growthBaseline_; }
  // What dates snapshots, baselines, alerts and reports from now on; tests set their own.
  void setClock(std::function<Date()> clock) {
    assertMainThread();
    clock_ = std::move(clock);
  }
  // The app storage groups of the current tree.
  std::vector<AppStorageGroup> appStorageGroups() const;
  // "<app> (inferred)" for the app group holding the entry or an ancestor, else "Unknown".
  QString likelyOwner(const Entry& entry) const;

  // Runs at the model's construction: reads snapshots, operations, growth alerts and reports, folds in the
  // journal; notifies when unreadable.
  void loadSavedState();
  // What the state file holds, assembled from the model: the one place that knows its parts.
  SavedState savedState() const;
  // Any time: writes the state file; on failure notifies and returns false.
  bool saveState();
  // At the model's destruction: waits for the running file operation and
  // saves what its journal holds (no notice: nobody would see it).
  void finishFileOperations();
  // The end of a scan, trackGrowth first: updates the baseline and growthAlerts, unsaved.
  void trackGrowth(const Entry& root);
  // Then: adds a snapshot when due (manual: always) to snapshots and saves both; a saved manual one says so.
  void recordSnapshot(const Entry& root, bool manual);
  // Any time: drops the alert from growthAlerts and saves.
  void dismissGrowth(const GrowthAlert& alert);
  // The end of a Trash that moved something: a report of the freed space in cleanupReports, saved.
  void addCleanupReport(const EntryList& items, const std::vector<std::pair<std::string, std::string>>& moved,
                        std::optional<int64_t> before);
  // Any time: measures the free space for the report again; updates cleanupReports and saves when it changed;
  // then measures the home volume's free space for purgeableBytes (BrowserModel::measureFreeSpace).
  void remeasure(const CleanupReport& report);

 private:
  std::optional<GrowthBaseline> growthBaseline_;
  std::function<Date()> clock_ = [] { return now(); };
  // The user was told that the history folder is a link not followed; later
  // saves that fail for that reason say nothing more.
  bool refusedFolderTold_ = false;
  // The state file as this model last read or wrote it: a save merges what
  // another process saved since instead of overwriting it.
  StateOnDisk disk_;
  void tellRefusedFolder();
  // Takes the lists of what was written, when the merge changed them.
  void adopt(const SavedState& written);
};

}  // namespace volmira
