// The opt-in usage heartbeat and the update check.
#include <QPointer>
#include <QTimer>

#include "model/BrowserModel.h"
#include "platform/qt/HttpsUrl.h"
#include "reporting/Heartbeat.h"
#include "store/PreferenceKeys.h"

namespace volmira {

void BrowserModel::startUsageReporting() {
  assertMainThread();
  if (usageReportingStarted_) return;
  usageReportingStarted_ = true;
  sendUsageHeartbeat();
  heartbeatTimer_ = new QTimer(this);
  heartbeatTimer_->setInterval(kHeartbeatIntervalMilliseconds);
  QPointer<BrowserModel> model(this);
  connect(heartbeatTimer_, &QTimer::timeout, this, [model] {
    QMetaObject::invokeMethod(
        model, [model] {
          if (model) model->sendUsageHeartbeat();
        },
        Qt::QueuedConnection);
  });
  heartbeatTimer_->start();
}

void BrowserModel::sendUsageHeartbeat() {
  assertMainThread();
  if (!analyticsConsent_ || !services_.preferences || !services_.httpsPoster) return;
  std::optional<QUrl> endpoint = platform::httpsURL(QString::fromStdString(services_.configuration.usageEndpoint));
  if (!endpoint) return;
  std::string identifier = services_.preferences->text(kUsageInstallationIDKey).value_or(Uuid::random().text());
  services_.preferences->setText(kUsageInstallationIDKey, identifier);
  QByteArray body = heartbeatBody(QString::fromStdString(identifier), bundleShortVersion());
  services_.httpsPoster->post(endpoint->toString().toStdString(), {{"Content-Type", "application/json"}},
                              body.toStdString(), kHeartbeatTimeoutSeconds);
}

void BrowserModel::setUsageConsent(bool on) {
  assertMainThread();
  setAnalyticsConsent(on);
  if (services_.preferences) services_.preferences->setBoolean(kUsageConsentKey, on);
  if (on) sendUsageHeartbeat();
  else if (services_.preferences) services_.preferences->remove(kUsageInstallationIDKey);
}

void BrowserModel::checkForUpdates() {
  assertMainThread();
  std::optional<QUrl> site = platform::httpsURL(QString::fromStdString(services_.configuration.productWebSite));
  if (site && services_.urlOpener && services_.urlOpener->open(downloadPage(*site).toString().toStdString())) return;
  clearSelection();
  setPage(LensPage::help);
  notify(QStringLiteral("Could not open the download page. Email support for the latest version."));
}

}  // namespace volmira
