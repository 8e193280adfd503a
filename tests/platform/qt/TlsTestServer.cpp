#include "TlsTestServer.h"

#include <QHostAddress>
#include <QSslSocket>
#include <memory>

namespace volmira::testing {

TlsTestServer::TlsTestServer(QSslCertificate certificate, QSslKey key)
    : certificate_(std::move(certificate)), key_(std::move(key)) {}

bool TlsTestServer::start() { return listen(QHostAddress::LocalHost, 0); }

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
    QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    request.method = start.value(0);
    request.path = start.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer->size() < headEnd + 4 + length) return;
    request.body = buffer->mid(headEnd + 4, length);
    requests_.push_back(request);
    buffer->clear();
    socket->write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
  });
  socket->startServerEncryption();
}

}  // namespace volmira::testing
