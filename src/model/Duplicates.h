#pragma once
// The duplicate comparison over the whole current tree, on a worker.
#include "model/ModelTypes.h"
#include "scan/StopFlag.h"

namespace volmira {

class BrowserModel;

class Duplicates {
 public:
  explicit Duplicates(BrowserModel& model);
  ~Duplicates();
  Duplicates(const Duplicates&) = delete;
  Duplicates& operator=(const Duplicates&) = delete;

  // Whether every duplicate group keeps a copy outside `items`.
  bool leavesCopies(const EntryList& items) const;

  void start();
  void cancel();
  // A new scan stops the comparison and drops its results.
  void reset();

 private:
  BrowserModel& model_;
  StopFlagRef control_;
};

}  // namespace volmira
