/*
 * Parses the trimmed text in strict mode, then tests scheme and host, returning nothing at the
 * first failed test.
 */
#include "platform/qt/HttpsUrl.h"

namespace volmira::platform {

std::optional<QUrl> httpsURL(const QString& text) {
  QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  if (url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty()) return std::nullopt;
  return url;
}

}  // namespace volmira::platform
