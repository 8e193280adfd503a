#pragma once
// Search by name over the whole tree: debounced, off the main thread, cancellable.
#include "scan/StopFlag.h"

namespace volmira {

class BrowserModel;

class Search {
 public:
  explicit Search(BrowserModel& model) : model_(model) {}
  ~Search();
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  bool searching() const;
  // Runs on every change of the model's query.
  void update();

 private:
  BrowserModel& model_;
  StopFlagRef task_;
};

}  // namespace volmira
