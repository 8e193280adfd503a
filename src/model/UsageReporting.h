#pragma once
// The opt-in usage heartbeat and the update check.
class QTimer;

namespace volmira {

class BrowserModel;

class UsageReporting {
 public:
  explicit UsageReporting(BrowserModel& model) : model_(model) {}
  UsageReporting(const UsageReporting&) = delete;
  UsageReporting& operator=(const UsageReporting&) = delete;

  void start();
  void sendHeartbeat();
  void setConsent(bool on);
  void checkForUpdates();

 private:
  BrowserModel& model_;
  QTimer* heartbeatTimer_ = nullptr;  // a child of the model
  bool started_ = false;
};

}  // namespace volmira
