/*
 * Parses strictly and requires a scheme, so relative text such as "docs/a" is refused before the
 * desktop is asked.
 */
#include "platform/qt/QtUrlOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace volmira::platform {

bool QtUrlOpener::open(const std::string& url) {
  QUrl target(QString::fromStdString(url), QUrl::StrictMode);
  if (!target.isValid() || target.scheme().isEmpty()) return false;
  return QDesktopServices::openUrl(target);
}

}  // namespace volmira::platform
