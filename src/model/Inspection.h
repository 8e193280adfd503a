#pragma once
// Re-reading one location and splicing it into the tree without a full scan.
#include <string>

#include "model/ModelFamily.h"

namespace volmira {

class Inspection : ModelFamily {
 public:
  using ModelFamily::ModelFamily;

  // The operations below are entered through BrowserModel, whose header states their contracts.
  void chooseFolder();
  void inspect(const std::string& path);
};

}  // namespace volmira
