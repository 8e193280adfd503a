#include "platform/qt/QtHttpsPoster.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <algorithm>

#include "platform/qt/HttpsUrl.h"

namespace volmira::platform {

QtHttpsPoster::QtHttpsPoster(const std::string& extraCaFile)
    : network_(std::make_unique<QNetworkAccessManager>()), ssl_(QSslConfiguration::defaultConfiguration()) {
  ssl_.setPeerVerifyMode(QSslSocket::VerifyPeer);
  if (!extraCaFile.empty()) {
    QList<QSslCertificate> extra = QSslCertificate::fromPath(QString::fromStdString(extraCaFile), QSsl::Pem,
                                                             QSslCertificate::PatternSyntax::FixedString);
    // Setting a list turns off Qt's on-demand loading of system roots, so the
    // system's certificates are listed explicitly.
    if (!extra.isEmpty()) ssl_.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
  }
}

QtHttpsPoster::~QtHttpsPoster() = default;

void QtHttpsPoster::post(const std::string& url, const std::map<std::string, std::string>& headers,
                         const std::string& body, int timeoutSeconds) {
  std::optional<QUrl> target = httpsURL(QString::fromStdString(url));
  if (!target) return;
  QNetworkRequest request(*target);
  request.setSslConfiguration(ssl_);
  request.setTransferTimeout(std::clamp(timeoutSeconds, 1, 86400) * 1000);
  for (const auto& [name, value] : headers)
    request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  QNetworkReply* reply = network_->post(request, QByteArray::fromStdString(body));
  QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

}  // namespace volmira::platform
