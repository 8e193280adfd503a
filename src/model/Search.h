#pragma once
// Search by name over the whole tree: debounced, off the main thread, cancellable.
// Contracts as ModelFamily.h describes them.
#include "model/ModelFamily.h"
#include "scan/StopFlag.h"

namespace volmira {

class Search : public ModelFamily {
  Q_OBJECT

 public:
  using ModelFamily::ModelFamily;
  ~Search() override;

  // Whether the query holds more than blanks.
  bool searching() const;
  // Runs on every change of `query`: stops the running search and clears searchResults; with a query and a
  // tree, searches 250 ms later on a worker and sets searchResults.
  void update();

 private:
  StopFlagRef task_;
};

}  // namespace volmira
