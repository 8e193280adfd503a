#pragma once
// Validation of a configured web address.
#include <QString>
#include <QUrl>
#include <optional>

namespace volmira::platform {

// `text` without surrounding whitespace and line breaks, parsed strictly as a
// URL, when its scheme is "https" (any case) and it has a host; else nothing.
std::optional<QUrl> httpsURL(const QString& text);

}  // namespace volmira::platform
