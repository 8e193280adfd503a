#pragma once
// The opt-in usage heartbeat and the update check.
#include "model/ModelFamily.h"

class QTimer;

namespace volmira {

class UsageReporting : ModelFamily {
 public:
  using ModelFamily::ModelFamily;

  // The operations below are entered through BrowserModel, whose header states their contracts.
  void start();
  void sendHeartbeat();
  void setConsent(bool on);
  void checkForUpdates();

 private:
  QTimer* heartbeatTimer_ = nullptr;  // a child of the model
  bool started_ = false;
};

}  // namespace volmira
