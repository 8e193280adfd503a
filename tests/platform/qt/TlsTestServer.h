#pragma once
// A minimal HTTPS/1.1 server on 127.0.0.1 that records what clients send.
#include <QByteArray>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <optional>
#include <string>
#include <vector>

namespace volmira::testing {

// A throw-away CA and a server certificate for 127.0.0.1 signed by it, made
// with the openssl command in `folder`.
struct TestCertificates {
  std::string caFile;  // PEM of the CA, for the client to trust
  QSslCertificate server;
  QSslKey key;
};
// Nothing, with the reason in `why`, when the openssl command is missing or fails.
std::optional<TestCertificates> makeTestCertificates(const std::string& folder, std::string& why);

class TlsTestServer : public QTcpServer {
 public:
  struct Request {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
  };

  TlsTestServer(QSslCertificate certificate, QSslKey key);
  // Listens on an ephemeral port of 127.0.0.1.
  bool start();

  const std::vector<Request>& requests() const { return requests_; }
  int connections() const { return connections_; }
  int encrypted() const { return encrypted_; }
  int closed() const { return closed_; }
  // Bytes received after the TLS session was set up, over all connections.
  qint64 bytesReceived() const { return bytesReceived_; }

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  QSslCertificate certificate_;
  QSslKey key_;
  std::vector<Request> requests_;
  int connections_ = 0;
  int encrypted_ = 0;
  int closed_ = 0;
  qint64 bytesReceived_ = 0;
};

}  // namespace volmira::testing
