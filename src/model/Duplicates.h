#pragma once
// The duplicate comparison over the whole current tree, on a worker.
// Contracts as ModelFamily.h describes them.
#include "model/ModelFamily.h"
#include "model/ModelTypes.h"
#include "scan/StopFlag.h"

namespace volmira {

class Duplicates : public ModelFamily {
  Q_OBJECT

 public:
  explicit Duplicates(BrowserModel& model);
  ~Duplicates() override;

  // Whether every duplicate group keeps a copy outside `items`.
  bool leavesCopies(const EntryList& items) const;

  // Needs a tree and idle(), and a live scan (an opened one: a notice); ignored while a comparison runs. Sets
  // duplicateScanning and duplicateProgress; its end duplicateGroups.
  Q_INVOKABLE void start();
  // Any time: stops the comparison, whose end says so in duplicateProgress.
  Q_INVOKABLE void cancel();
  // At the start of a scan: stops the comparison; no groups, no progress, not duplicateScanning.
  void reset();

 private:
  StopFlagRef control_;
};

}  // namespace volmira
