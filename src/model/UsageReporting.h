#pragma once
// The opt-in usage heartbeat and the update check.
// Contracts as ModelFamily.h describes them.
#include "model/ModelFamily.h"

class QTimer;

namespace volmira {

class UsageReporting : public ModelFamily {
  Q_OBJECT

 public:
  using ModelFamily::ModelFamily;

  // Once: a heartbeat now and then at every interval.
  Q_INVOKABLE void start();
  // Sends one heartbeat, only with consent, preferences, a poster and an https endpoint.
  void sendHeartbeat();
  // Sets analyticsConsent and its preference; on: a heartbeat; off: forgets the installation id.
  Q_INVOKABLE void setConsent(bool on);
  // Opens the download page; failing that, no ticks, page help and a notice.
  Q_INVOKABLE void checkForUpdates();

 private:
  QTimer* heartbeatTimer_ = nullptr;  // a child of the model
  bool started_ = false;
};

}  // namespace volmira
