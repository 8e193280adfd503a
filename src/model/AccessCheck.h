#pragma once
// Full Disk Access before the first scan of a launch: one protected location
// the scan reads anyway is probed, and when the system refuses it the sheet
// asks the user to grant access (or to scan without it).
// Contracts as ModelFamily.h describes them.
#include "model/ModelFamily.h"

namespace volmira {

class AccessCheck : public ModelFamily {
  Q_OBJECT

 public:
  using ModelFamily::ModelFamily;

  // Once per launch, where Full Disk Access applies and its preference does not say no: probes one protected
  // location; refused (EPERM): showFullDiskAccess and no scan; else, and on every later call, a scan.
  Q_INVOKABLE void firstScan();
  // Any time: opens the Full Disk Access pane of Privacy Settings; sets fullDiskAccessSettingsOpened.
  Q_INVOKABLE void openSettings();
  // Probes again: still refused sets fullDiskAccessStillRefused; else hides the sheet and scans.
  Q_INVOKABLE void scanAgain();
  // Hides the sheet and scans.
  Q_INVOKABLE void scanAnyway();
  // Any time: stores whether the sheet may come again (a preference).
  Q_INVOKABLE void setDontAsk(bool on);

 private:
  bool asked_ = false;  // the probe ran in this launch
};

}  // namespace volmira
