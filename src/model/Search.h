#pragma once
// Search by name over the whole tree: debounced, off the main thread, cancellable.
#include "model/ModelFamily.h"
#include "scan/StopFlag.h"

namespace volmira {

class Search : ModelFamily {
 public:
  using ModelFamily::ModelFamily;
  ~Search();

  // Whether the query holds more than blanks.
  bool searching() const;
  // The operations below are entered through BrowserModel, whose header states their contracts.
  void update();

 private:
  StopFlagRef task_;
};

}  // namespace volmira
