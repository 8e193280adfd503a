#pragma once
// Re-reading one location and splicing it into the tree without a full scan.
#include <string>

namespace volmira {

class BrowserModel;

class Inspection {
 public:
  explicit Inspection(BrowserModel& model) : model_(model) {}
  Inspection(const Inspection&) = delete;
  Inspection& operator=(const Inspection&) = delete;

  void chooseFolder();
  void inspect(const std::string& path);

 private:
  BrowserModel& model_;
};

}  // namespace volmira
