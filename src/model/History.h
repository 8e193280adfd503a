#pragma once
// The persisted history: state file, snapshots, growth alerts, cleanup reports,
// and the app storage groups the growth alerts are counted by.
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

class History : ModelFamily {
 public:
  using ModelFamily::ModelFamily;

  // The sizes the next scan's growth is measured against; none before the first scan.
  const std::optional<GrowthBaseline>& growthBaseline() const { return growthBaseline_; }
  // What dates snapshots, baselines, alerts and reports from now on.
  void setClock(std::function<Date()> clock) { clock_ = std::move(clock); }
  // The app storage groups of the current tree.
  std::vector<AppStorageGroup> appStorageGroups() const;
  // "<app> (inferred)" for the app group holding the entry or an ancestor, else "Unknown".
  QString likelyOwner(const Entry& entry) const;

  // The operations below are entered through BrowserModel, whose header states their contracts.
  void loadSavedState();
  // What the state file holds, assembled from the model: the one place that knows its parts.
  SavedState savedState() const;
  bool saveState();
  // At the model's destruction: waits for the running file operation and
  // saves what its journal holds (no notice: nobody would see it).
  void finishFileOperations();
  // The end of a scan, trackGrowth first: updates the baseline and growthAlerts, unsaved.
  void trackGrowth(const Entry& root);
  // Then: adds a snapshot when due (manual: always) to snapshots and saves both; a saved manual one says so.
  void recordSnapshot(const Entry& root, bool manual);
  void dismissGrowth(const GrowthAlert& alert);
  // The end of a Trash that moved something: a report of the freed space in cleanupReports, saved.
  void addCleanupReport(const EntryList& items, const std::vector<std::pair<std::string, std::string>>& moved,
                        std::optional<int64_t> before);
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
