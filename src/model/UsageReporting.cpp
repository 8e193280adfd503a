// The opt-in usage heartbeat and the update check.
#include "model/UsageReporting.h"

#include <QPointer>
#include <QTimer>

#include "model/BrowserModel.h"
#include "model/Navigation.h"
#include "platform/qt/HttpsUrl.h"
#include "reporting/Heartbeat.h"
#include "store/PreferenceKeys.h"

namespace volmira {

void UsageReporting::start() {
  assertMainThread();
  // A repeated call ends here, so the object keeps one timer and sends one immediate heartbeat.
  if (started_) return;
  started_ = true;
  // Sent directly because a QTimer first fires after a full interval has passed.
  sendHeartbeat();
  heartbeatTimer_ = new QTimer(&model_);
  heartbeatTimer_->setInterval(kHeartbeatIntervalMilliseconds);
  // The tick only queues the call, which runs in a later pass of the event loop. The QPointer
  // turns null if the model is destroyed, and the inner lambda tests it before use.
  QPointer<BrowserModel> model(&model_);
  QObject::connect(heartbeatTimer_, &QTimer::timeout, &model_, [model] {
    QMetaObject::invokeMethod(
        model,
        [model] {
          if (model) model->usageReporting().sendHeartbeat();
        },
        Qt::QueuedConnection);
  });
  heartbeatTimer_->start();
}

void UsageReporting::sendHeartbeat() {
  assertMainThread();
  const platform::Services& services = model_.services();
  // Consent is read on each call: the timer keeps running without it, and its ticks end here.
  if (!model_.analyticsConsent() || !services.preferences || !services.httpsPoster) return;
  std::optional<QUrl> endpoint = platform::httpsURL(QString::fromStdString(services.configuration.usageEndpoint));
  // No identifier is created or stored until consent and the endpoint have both passed.
  if (!endpoint) return;
  // The stored identifier wins over a new random one. Writing it back keeps it the same across
  // heartbeats until setConsent(false) removes it.
  std::string identifier = services.preferences->text(kUsageInstallationIDKey).value_or(Uuid::random().text());
  services.preferences->setText(kUsageInstallationIDKey, identifier);
  QByteArray body = heartbeatBody(QString::fromStdString(identifier), bundleShortVersion());
  services.httpsPoster->post(endpoint->toString().toStdString(), {{"Content-Type", "application/json"}},
                             body.toStdString(), kHeartbeatTimeoutSeconds);
}

void UsageReporting::setConsent(bool on) {
  assertMainThread();
  const platform::Services& services = model_.services();
  // Comes before sendHeartbeat, which tests the model's consent and would otherwise return without
  // posting.
  model_.setAnalyticsConsent(on);
  if (services.preferences) services.preferences->setBoolean(kUsageConsentKey, on);
  if (on)
    sendHeartbeat();
  else if (services.preferences)
    services.preferences->remove(kUsageInstallationIDKey);
}

void UsageReporting::checkForUpdates() {
  assertMainThread();
  const platform::Services& services = model_.services();
  std::optional<QUrl> site = platform::httpsURL(QString::fromStdString(services.configuration.productWebSite));
  // Short-circuits from left to right, so the fallback below covers a missing address, a missing
  // opener and a failed open alike.
  if (site && services.urlOpener && services.urlOpener->open(downloadPage(*site).toString().toStdString())) return;
  // Without a support address the Help page has nobody to offer: say what is missing instead.
  if (services.configuration.supportEmail.empty()) {
    model_.notify(
        site ? QStringLiteral("Could not open the download page.")
             : QStringLiteral("This build has no download address configured, so it cannot check for updates."));
    return;
  }
  model_.navigation().clearSelection();
  model_.setPage(LensPage::help);
  model_.notify(QStringLiteral("Could not open the download page. Email support for the latest version."));
}

}  // namespace volmira
