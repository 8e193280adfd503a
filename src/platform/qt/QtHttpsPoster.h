#pragma once
// One HTTPS POST through QNetworkAccessManager whose outcome is ignored.
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <memory>

#include "platform/Services.h"

class QNetworkAccessManager;

namespace volmira::platform {

// Certificates are always verified. The system CAs are trusted, plus the PEM
// certificates of `extraCaFile` when it is not empty (Qt ignores
// SSL_CERT_FILE, so a private endpoint's CA comes in this way). URLs that are
// not https are dropped without a request. Create and use on the main thread.
class QtHttpsPoster final : public HttpsPoster {
 public:
  explicit QtHttpsPoster(const std::string& extraCaFile = {});
  ~QtHttpsPoster() override;

  // Starts the request and returns at once; `timeoutSeconds` bounds the whole
  // transfer (clamped to one second .. one day).
  void post(const std::string& url, const std::map<std::string, std::string>& headers, const std::string& body,
            int timeoutSeconds) override;

  // The TLS settings every request uses.
  QSslConfiguration sslConfiguration() const { return ssl_; }

 private:
  std::unique_ptr<QNetworkAccessManager> network_;
  QSslConfiguration ssl_;
};

}  // namespace volmira::platform
