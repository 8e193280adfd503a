#pragma once
// One HTTPS POST through QNetworkAccessManager whose outcome is ignored.
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QtGlobal>
#include <functional>
#include <memory>

#include "platform/Services.h"

class QNetworkAccessManager;

namespace volmira::platform {

// Certificates are always verified. The system CAs are trusted, plus the PEM
// certificates of `extraCaFile` when it is not empty (Qt ignores
// SSL_CERT_FILE, so a private endpoint's CA comes in this way). URLs that are
// not https are dropped without a request. Create and use on the main thread.
//
// Every request is bounded: it is aborted when its reply grows beyond
// kReplyLimitBytes or when `timeoutSeconds` have passed since it was started,
// whatever stage it is in (connecting, TLS handshake, sending or receiving).
// Redirects are not followed, and Qt's own identifying headers carry fixed
// values (see kAcceptLanguage and kUserAgent).
class QtHttpsPoster final : public HttpsPoster {
 public:
  static constexpr qint64 kReplyLimitBytes = 4096;
  static constexpr const char* kAcceptLanguage = "en";
  static constexpr const char* kUserAgent = "Volmira";

  // How a request ended, for tests; the application ignores it.
  struct Outcome {
    bool succeeded = false;    // a 2xx reply, received whole within the limits
    int status = 0;            // the HTTP status, 0 when none arrived
    qint64 receivedBytes = 0;  // reply body bytes taken from the connection
  };

  explicit QtHttpsPoster(const std::string& extraCaFile = {});
  ~QtHttpsPoster() override;

  // Starts the request and returns at once; `timeoutSeconds` (clamped to one
  // second .. one day) bounds the whole request from its start.
  void post(const std::string& url, const std::map<std::string, std::string>& headers, const std::string& body,
            int timeoutSeconds) override;

  // The TLS settings every request uses.
  QSslConfiguration sslConfiguration() const { return ssl_; }

  // Called on the main thread when each request has ended.
  void setOutcomeObserver(std::function<void(const Outcome&)> observer) { observer_ = std::move(observer); }

 private:
  std::unique_ptr<QNetworkAccessManager> network_;
  QSslConfiguration ssl_;
  std::function<void(const Outcome&)> observer_;
};

}  // namespace volmira::platform
