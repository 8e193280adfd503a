#include "ui/SingleWindow.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWindow>

#include "store/StateStore.h"

namespace volmira::ui {

namespace {

constexpr char kRaise[] = "raise\n";
constexpr int kHandOffMilliseconds = 3000;

}  // namespace

SingleWindow::SingleWindow(QObject* parent) : QObject(parent) {}

SingleWindow::~SingleWindow() = default;

QString SingleWindow::socketName(const std::string& stateFolder) {
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(stateFolder), QCryptographicHash::Sha256).toHex().left(16);
  const QString name = QStringLiteral("volmira-%1-%2").arg(geteuid()).arg(QString::fromLatin1(digest));
  // The runtime folder is the user's own (0700); a socket path must stay short.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && runtime.startsWith(QLatin1Char('/')) && QFileInfo(runtime).isDir() &&
      runtime.size() + name.size() < 100)
    return runtime + QLatin1Char('/') + name;
  return name;
}

SingleWindow::Start SingleWindow::start(const std::string& stateFolder) {
  const platform::InstanceLock lock = lockStateFolder(stateFolder, true);
  const QString name = socketName(stateFolder);
  if (lock == platform::InstanceLock::taken) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (socket.waitForConnected(kHandOffMilliseconds)) {
      socket.write(kRaise);
      // The first window answers once it has heard, so the request is not lost with this process.
      if (socket.waitForBytesWritten(kHandOffMilliseconds) && socket.waitForReadyRead(kHandOffMilliseconds))
        return Start::handedOver;
    }
    return Start::alreadyOpen;
  }
  // Without a folder to lock (it is refused or cannot be made) the window
  // still opens; its history is then neither read nor settled.
  if (lock != platform::InstanceLock::held) return Start::first;
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket left by a window that was killed; the lock says none runs.
  QLocalServer::removeServer(name);
  if (!server_->listen(name)) return Start::first;
  connect(server_.get(), &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        // One request line; anything else, or more than a line, is not ours.
        if (!peer->canReadLine()) {
          if (peer->bytesAvailable() > 64) peer->abort();
          return;
        }
        if (peer->readLine(64) != kRaise) {
          peer->abort();
          return;
        }
        raise();
        peer->write("ok\n");
        peer->flush();
      });
    }
  });
  return Start::first;
}

void SingleWindow::raise() {
  if (!window_) return;
  if (window_->windowState() & Qt::WindowMinimized) window_->setWindowState(Qt::WindowNoState);
  window_->show();
  window_->raise();
  window_->requestActivate();
}

}  // namespace volmira::ui
