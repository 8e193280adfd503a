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

  void start();
  void cancel();
  // A new scan stops the comparison and drops its results.
  void reset();

 private:
  StopFlagRef control_;
};

}  // namespace volmira
