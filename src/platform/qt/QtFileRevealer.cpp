/*
 * Shows a path's item in the desktop's file manager. The path is checked and turned into a file
 * URL first; then macOS runs a program and reports its result, while other systems send a D-Bus
 * message and return before the answer arrives. There the folder opener takes over both when the
 * bus is not connected and when the call later fails.
 */
#include "platform/qt/QtFileRevealer.h"

#include <QDesktopServices>
#include <QUrl>

#include "platform/qt/FileUrls.h"

#include "platform/CommandOutput.h"

#if !defined(__APPLE__)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace volmira::platform {

bool revealWithOpen(const std::string& path,
                    const std::function<bool(const std::string&, const std::vector<std::string>&)>& run) {
  // Only absolute paths: nothing `open` could read as an option.
  if (path.empty() || path[0] != '/') return false;
  return run("/usr/bin/open", {"-R", path});
}

QtFileRevealer::QtFileRevealer(std::function<bool(const QString& url)> openFolder, QString busName)
    : openFolder_(std::move(openFolder)), busName_(std::move(busName)) {
  // Calling an empty std::function throws, so a default is put in here and reveal can call
  // openFolder_ unchecked.
  if (!openFolder_) openFolder_ = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
}

bool QtFileRevealer::reveal(const std::string& path) {
  // Only absolute paths: nothing the file manager or `open` could read as an option.
  if (path.empty() || path[0] != '/') return false;
  const QUrl url = fileUrlFromPath(path);
  if (!url.isValid()) return false;
#if defined(__APPLE__)
  return revealWithOpen(path, [](const std::string& program, const std::vector<std::string>& arguments) {
    return commandOutput(program, arguments).has_value();
  });
#else
  // The length is at least 1 so that an item directly under the root keeps its slash: "/a" has its
  // last slash at 0 and gives "/", while "/a/b" gives "/a".
  const std::string parent = path.substr(0, std::max<size_t>(1, path.find_last_of('/')));
  const QString folderUrl = fileUrlFromPath(parent).toString(QUrl::FullyEncoded);
  QDBusConnection bus = busName_.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(busName_);
  if (!bus.isConnected()) return openFolder_(folderUrl);
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
  // Asynchronous, so that a slow or absent file manager never holds the window.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
  // The callback holds copies of the opener and the folder URL, not this object, so it still works
  // after the revealer is gone. The watcher has no parent and must delete itself.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [open = openFolder_, folderUrl](auto* done) {
    if (done->isError()) open(folderUrl);
    done->deleteLater();
  });
  // True means only that the call was sent; a later failure goes to the fallback, not to the
  // caller.
  return true;
#endif
}

}  // namespace volmira::platform
