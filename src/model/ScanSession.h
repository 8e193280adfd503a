#pragma once
// One System Data scan at a time on a worker; a newer scan always wins.
#include <cstdint>

#include "model/ModelFamily.h"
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
  // Stops the running scan and drops its end unseen (an opened scan file replaces what it would show).
  void abandon();
  // The allocated bytes of `root` in the last scan, 0 when it was not scanned.
  int64_t systemRootBytes(const SystemRoot& root) const;

 private:
  StopFlagRef state_;
  // Identity of the latest scan; results of older scans are dropped.
  Uuid generation_;
};

}  // namespace volmira
