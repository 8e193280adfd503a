#pragma once
// Search by name over the whole tree: debounced, off the main thread, cancellable.
#include "model/ModelFamily.h"
#include "scan/StopFlag.h"

namespace volmira {

class Search : ModelFamily {
 public:
  using ModelFamily::ModelFamily;
  ~Search();

  bool searching() const;
  // Runs on every change of the model's query.
  void update();

 private:
  StopFlagRef task_;
};

}  // namespace volmira
