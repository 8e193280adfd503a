#pragma once
// Full Disk Access before the first scan of a launch: one protected location
// the scan reads anyway is probed, and when the system refuses it the sheet
// asks the user to grant access (or to scan without it).
#include "model/ModelFamily.h"

namespace volmira {

class AccessCheck : ModelFamily {
 public:
  using ModelFamily::ModelFamily;

  // The operations below are entered through BrowserModel, whose header states their contracts.
  void firstScan();
  void openSettings();
  void scanAgain();
  void scanAnyway();
  void setDontAsk(bool on);

 private:
  bool asked_ = false;  // the probe ran in this launch
};

}  // namespace volmira
