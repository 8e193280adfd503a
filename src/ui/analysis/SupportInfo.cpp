#include "ui/analysis/SupportInfo.h"

#include "platform/qt/HttpsUrl.h"

namespace volmira::ui {

QString SupportInfo::supportEmail() const {
  return model() ? QString::fromStdString(model()->services().configuration.supportEmail).trimmed() : QString();
}

QUrl SupportInfo::mailtoUrl() const {
  QString address = supportEmail();
  if (address.isEmpty()) return QUrl();
  // The address is a path of the mailto URL; anything that could add headers
  // or a second recipient is percent-encoded by QUrl.
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(address);
  return url;
}

bool SupportInfo::usageConnected() const {
  return model() &&
         platform::httpsURL(QString::fromStdString(model()->services().configuration.usageEndpoint)).has_value();
}

}  // namespace volmira::ui
