#pragma once
// One System Data scan at a time on a worker; a newer scan always wins.
#include <cstdint>

#include <vector>
#include "model/ModelFamily.h"

#include "scan/DiskScanner.h"
#include "scan/StopFlag.h"
#include "scan/SystemData.h"
#include "store/Uuid.h"

namespace volmira {

class ScanSession : ModelFamily {
 public:
  explicit ScanSession(BrowserModel& model);
  ~ScanSession();

  // The operations below are entered through BrowserModel, whose header states their contracts.
  void scan(bool manualSnapshot);
  void cancel();
  // Starts the sharing check of the shown tree `root` (replacing one that
  // runs); `links` are the hard-linked names the scans met in it.
  void checkSharing(const Entry& root, std::vector<LinkedName> links);
  // The hard-linked names of the shown tree, for a partial rescan to keep.
  const std::vector<LinkedName>& linkedNames() const { return links_; }
  // Stops the running scan and drops its end unseen (an opened scan file replaces what it would show).
  void abandon();
  // Stops the sharing check of the shown tree, leaving the figures it published.
  void stopSharing();
  // The allocated bytes of `root` in the last scan, 0 when it was not scanned.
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
