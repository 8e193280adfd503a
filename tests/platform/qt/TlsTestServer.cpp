/*
 * Makes throw-away certificates with the openssl command and serves fixed kinds of HTTPS replies
 * on the loopback address, counting what each connection does. An accepted descriptor becomes a
 * socket whose signals drive the rest: bytes are buffered until a whole request is there, the
 * request is recorded, and the selected answer goes out. The counters are shared by all
 * connections of a server. The silent server accepts and counts connections but starts no
 * handshake.
 */
#include "TlsTestServer.h"

#include <QFile>
#include <QHostAddress>
#include <QSslSocket>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "TestSupport.h"

namespace volmira::testing {

namespace {
// With prompt = no the subject comes from the dn section, so openssl does not wait for input on a
// terminal.
constexpr const char* kOpensslConfig =
    "[req]\n"
    "distinguished_name = dn\n"
    "prompt = no\n"
    "x509_extensions = v3_ca\n"
    "[dn]\n"
    "CN = Volmira Test CA\n"
    "[v3_ca]\n"
    "basicConstraints = critical,CA:TRUE\n"
    "keyUsage = critical,keyCertSign,cRLSign\n"
    "subjectKeyIdentifier = hash\n";

// A numeric host is matched against an IP entry and a name against a DNS entry, so both ways of
// addressing the server are listed.
constexpr const char* kServerExtensions =
    "basicConstraints = CA:FALSE\n"
    "keyUsage = digitalSignature,keyEncipherment\n"
    "extendedKeyUsage = serverAuth\n"
    "subjectAltName = IP:127.0.0.1,DNS:localhost\n";

}  // namespace

std::optional<TestCertificates> makeTestCertificates(const std::string& folder, std::string& why) {
  const char* configured = std::getenv("VOLMIRA_TEST_OPENSSL");
  // CMake marks a failed program search with a value ending in NOTFOUND; that, an empty value and
  // an unset variable fall back to openssl on the PATH.
  std::string openssl =
      configured && *configured && !std::string(configured).ends_with("NOTFOUND") ? configured : "openssl";
  if (runCommand(shellQuoted(openssl) + " version >/dev/null 2>&1").status != 0) {
    why = "the openssl command is needed to make test certificates";
    return std::nullopt;
  }
  writeFile(folder + "/openssl.cnf", kOpensslConfig);
  writeFile(folder + "/server.ext", kServerExtensions);
  const std::string run = "cd " + shellQuoted(folder) + " && " + shellQuoted(openssl);
  // The order matters: the last step signs the second step's server.csr with the CA key and
  // certificate from the first. -nodes leaves the keys unencrypted, so no passphrase is asked for.
  const std::string steps[] = {
      run + " req -config openssl.cnf -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2",
      run +
          " req -config openssl.cnf -new -newkey rsa:2048 -nodes -keyout server.key -out server.csr"
          " -subj /CN=127.0.0.1",
      run +
          " x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2"
          " -extfile server.ext",
  };
  for (const std::string& step : steps) {
    // Error output is merged in so that the reason handed back contains openssl's own message.
    CommandResult result = runCommand(step + " 2>&1");
    if (result.status != 0) {
      why = step + " failed: " + result.output;
      return std::nullopt;
    }
  }
  QFile certificate(QString::fromStdString(folder + "/server.pem"));
  QFile key(QString::fromStdString(folder + "/server.key"));
  if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
    why = "the test certificate files cannot be read";
    return std::nullopt;
  }
  return TestCertificates{folder + "/ca.pem", QSslCertificate(certificate.readAll(), QSsl::Pem),
                          QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem)};
}

TlsTestServer::TlsTestServer(QSslCertificate certificate, QSslKey key)
    : certificate_(std::move(certificate)), key_(std::move(key)) {}

bool TlsTestServer::start() { return listen(QHostAddress::LocalHost, 0); }

void TlsTestServer::answer(QSslSocket* socket) {
  switch (answer_) {
    case Answer::noContent:
      socket->write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      socket->disconnectFromHost();
      return;
    case Answer::redirect:
      socket->write("HTTP/1.1 302 Found\r\nLocation: " + location_ +
                    "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      socket->disconnectFromHost();
      return;
    case Answer::stream:
    case Answer::trickle:
      break;
  }
  // A body without a length, ended only by closing, which never happens.
  socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
  connect(socket, &QSslSocket::encryptedBytesWritten, this, [this](qint64 bytes) { bytesSent_ += bytes; });
  if (answer_ == Answer::stream) {
    // Tops the unsent data up to 256 KiB, which is four chunks from an empty queue, and runs again
    // whenever bytes go out. The pace therefore follows the client and the queue stays bounded.
    auto refill = [socket] {
      static const QByteArray chunk(64 * 1024, 'x');
      while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024)
        socket->write(chunk);
    };
    connect(socket, &QSslSocket::encryptedBytesWritten, socket, refill);
    refill();
  } else {
    // As a child of the socket, the timer ends with it.
    auto* timer = new QTimer(socket);
    connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
    timer->start(300);
  }
}

void SilentTcpServer::incomingConnection(qintptr descriptor) {
  auto* socket = new QTcpSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    return;
  }
  ++connections_;
  connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
    ++closed_;
    // The socket is still emitting its signal here, so deletion waits for the event loop.
    socket->deleteLater();
  });
}

void TlsTestServer::incomingConnection(qintptr descriptor) {
  auto* socket = new QSslSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    return;
  }
  ++connections_;
  socket->setLocalCertificate(certificate_);
  socket->setPrivateKey(key_);
  socket->setPeerVerifyMode(QSslSocket::VerifyNone);
  // The readyRead handler holds this buffer, which gives each connection its own and keeps partial
  // requests between signals.
  auto buffer = std::make_shared<QByteArray>();
  connect(socket, &QSslSocket::encrypted, this, [this] { ++encrypted_; });
  connect(socket, &QSslSocket::disconnected, this, [this, socket] {
    ++closed_;
    socket->deleteLater();
  });
  connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
    QByteArray chunk = socket->readAll();
    bytesReceived_ += chunk.size();
    buffer->append(chunk);
    qsizetype headEnd = buffer->indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    QList<QByteArray> lines = buffer->left(headEnd).split('\n');
    Request request;
    // value() yields an empty array for a missing element, so a short request line leaves fields
    // empty instead of reading out of range.
    QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    request.method = start.value(0);
    request.path = start.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      qsizetype colon = lines[i].indexOf(':');
      if (colon > 0)
        request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the blank line's "\r\n\r\n": a head of 100 bytes with a content length of 20 is
    // complete at 124 bytes.
    if (buffer->size() < headEnd + 4 + length) return;
    request.body = buffer->mid(headEnd + 4, length);
    requests_.push_back(request);
    buffer->clear();
    answer(socket);
  });
  // Encryption starts last, when all handlers are connected, so none of the signals is missed.
  socket->startServerEncryption();
}

}  // namespace volmira::testing
