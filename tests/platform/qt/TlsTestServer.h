#pragma once
// A minimal HTTPS/1.1 server on 127.0.0.1 that records what clients send.
#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <optional>
#include <string>
#include <vector>

class QSslSocket;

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

  // What the server answers to a whole request.
  enum class Answer {
    noContent,  // 204, then it closes
    stream,     // 200 with a body that never ends, as fast as the client takes it
    trickle,    // 200 with a body of one byte every 300 ms, never ending
    redirect,   // 302 to `location`
  };

  TlsTestServer(QSslCertificate certificate, QSslKey key);
  // Listens on an ephemeral port of 127.0.0.1.
  bool start();
  void setAnswer(Answer answer, QByteArray location = {}) {
    answer_ = answer;
    location_ = std::move(location);
  }

  const QSslCertificate& certificate() const { return certificate_; }
  const QSslKey& key() const { return key_; }
  const std::vector<Request>& requests() const { return requests_; }
  int connections() const { return connections_; }
  int encrypted() const { return encrypted_; }
  int closed() const { return closed_; }
  // Bytes received after the TLS session was set up, over all connections.
  qint64 bytesReceived() const { return bytesReceived_; }
  // Reply bytes the client's side of the connection has taken.
  qint64 bytesSent() const { return bytesSent_; }

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  void answer(QSslSocket* socket);

  QSslCertificate certificate_;
  QSslKey key_;
  std::vector<Request> requests_;
  int connections_ = 0;
  int encrypted_ = 0;
  int closed_ = 0;
  qint64 bytesReceived_ = 0;
  qint64 bytesSent_ = 0;
  Answer answer_ = Answer::noContent;
  QByteArray location_;
};

// Accepts TCP connections on 127.0.0.1 and never sends a byte, so a TLS
// handshake never completes.
class SilentTcpServer : public QTcpServer {
 public:
  bool start() { return listen(QHostAddress::LocalHost, 0); }
  int connections() const { return connections_; }
  int closed() const { return closed_; }

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  int connections_ = 0;
  int closed_ = 0;
};

}  // namespace volmira::testing
