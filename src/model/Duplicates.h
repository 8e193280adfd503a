#pragma once
// The duplicate comparison over the whole current tree, on a worker.
#include "model/ModelFamily.h"
#include "model/ModelTypes.h"
#include "scan/StopFlag.h"

namespace volmira {

class Duplicates : ModelFamily {
 public:
  explicit Duplicates(BrowserModel& model);
  ~Duplicates();

  // Whether every duplicate group keeps a copy outside `items`.
  bool leavesCopies(const EntryList& items) const;

  // The operations below are entered through BrowserModel, whose header states their contracts.
  void start();
  void cancel();
  // At the start of a scan: stops the comparison; no groups, no progress, not duplicateScanning.
  void reset();

 private:
  StopFlagRef control_;
};

}  // namespace volmira
