/*
 * Converts between absolute paths, taken as raw bytes, and file URLs. Both ways refuse relative
 * paths and embedded NUL bytes.
 */
#include "platform/qt/FileUrls.h"

#include <QByteArray>

namespace volmira::platform {

QUrl fileUrlFromPath(const std::string& path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return {};
  // QUrl::fromLocalFile(QFile::decodeName(...)) turns invalid UTF-8 into U+FFFD.
  QByteArray encoded = QByteArray::fromStdString(path).toPercentEncoding("/");
  return QUrl::fromEncoded("file://" + encoded, QUrl::StrictMode);
}

std::optional<std::string> pathFromFileUrl(const QUrl& url) {
  if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
  if (QString host = url.host(); !host.isEmpty() && host.compare("localhost", Qt::CaseInsensitive) != 0)
    return std::nullopt;
  // Taken fully encoded and decoded as bytes, so %FF comes back as that one byte.
  std::string path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toUtf8()).toStdString();
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

}  // namespace volmira::platform
