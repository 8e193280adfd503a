#include "platform/qt/QtHttpsPoster.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QTimer>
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
  // A redirect would carry the body to an address nobody configured.
  network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QtHttpsPoster::~QtHttpsPoster() {
  // Replies still running end with the manager; nobody is told then.
  observer_ = nullptr;
  network_.reset();
}

void QtHttpsPoster::post(const std::string& url, const std::map<std::string, std::string>& headers,
                         const std::string& body, int timeoutSeconds) {
  std::optional<QUrl> target = httpsURL(QString::fromStdString(url));
  if (!target) return;
  const int deadline = std::clamp(timeoutSeconds, 1, 86400) * 1000;
  QNetworkRequest request(*target);
  request.setSslConfiguration(ssl_);
  request.setTransferTimeout(deadline);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // Qt would otherwise send the user's languages and its own product name.
  request.setRawHeader("Accept-Language", kAcceptLanguage);
  request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUserAgent));
  for (const auto& [name, value] : headers)
    request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  QNetworkReply* reply = network_->post(request, QByteArray::fromStdString(body));
  // The HTTP thread learns the buffer size only once the request has started
  // there, and a POST starts on a later turn of the event loop: set only now,
  // the size is lost and the thread reads as much as the server sends. The
  // queued call runs after that start.
  reply->setReadBufferSize(kReplyLimitBytes);
  QMetaObject::invokeMethod(
      reply, [reply] { reply->setReadBufferSize(kReplyLimitBytes); }, Qt::QueuedConnection);

  // The transfer timeout only catches silence; this bounds the whole request,
  // the connection and the TLS handshake included.
  auto* timer = new QTimer(reply);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
  timer->start(deadline);

  auto received = std::make_shared<qint64>(0);
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, received] {
    // Nothing in a reply is used: it is only counted and dropped.
    *received += reply->skip(reply->bytesAvailable());
    if (*received > kReplyLimitBytes) reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 bytes, qint64 total) {
    if (bytes > kReplyLimitBytes || total > kReplyLimitBytes) reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, received] {
    Outcome outcome;
    outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    outcome.receivedBytes = *received;
    outcome.succeeded = reply->error() == QNetworkReply::NoError && outcome.status >= 200 && outcome.status < 300;
    reply->deleteLater();
    if (observer_) observer_(outcome);
  });
}

}  // namespace volmira::platform
