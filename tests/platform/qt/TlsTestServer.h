#pragma once
// A minimal HTTPS/1.1 server on 127.0.0.1 that records what clients send.
#include <QByteArray>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <vector>

namespace volmira::testing {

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
