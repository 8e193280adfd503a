#pragma once
// One System Data scan at a time on a worker; a newer scan always wins.
// Contracts as ModelFamily.h describes them.
#include <cstdint>

#include <vector>

#include "model/ModelFamily.h"
#include "scan/DiskScanner.h"
#include "scan/StopFlag.h"
#include "scan/SystemData.h"
#include "store/Uuid.h"

namespace volmira {

class ScanSession : public ModelFamily {
  Q_OBJECT

 public:
  explicit ScanSession(BrowserModel& model);
  ~ScanSession() override;

  // Ignored while busy; replaces a running scan. Resets the duplicates, sets scanning, scanned and status; its
  // end publishes the tree (no ticks, no query), suggestions, denied, unreadablePaths, growth alerts and a saved
  // snapshot. While an opened scan is shown, the live scan is shown again first (ScanFiles::backToThisMac).
  Q_INVOKABLE void scan(bool manualSnapshot = false);
  // Any time: stops the running scan, whose end keeps the tree and says "Scan cancelled".
  Q_INVOKABLE void cancel();
  // Starts the sharing check of the shown tree `root` (replacing one that
  // runs); `links` are the hard-linked names the scans met in it.
  void checkSharing(const Entry& root, std::vector<LinkedName> links);
  // The hard-linked names of the shown tree, for a partial rescan to keep.
  const std::vector<LinkedName>& linkedNames() const { return links_; }
  // Stops the running scan and drops its end unseen (an opened scan file replaces what it would show).
  void abandon();
  // Stops the sharing check of the shown tree, leaving the figures it published.
  void stopSharing();
  // The allocated bytes of `root` in the last scan, 0 when it was not scanned
  // (kUnclassifiedAssetsRoot: the unclassified macOS assets).
  int64_t systemRootBytes(const SystemRoot& root) const;

 private:
  StopFlagRef state_;
  // Identity of the latest scan; results of older scans are dropped.
  Uuid generation_;
  // The sharing check of the shown tree, stopped by a new scan or check.
  StopFlagRef sharingState_;
  std::vector<LinkedName> links_;
};

}  // namespace volmira
