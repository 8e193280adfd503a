#pragma once
// File URLs from and to local paths, byte for byte: a path that is not valid
// UTF-8 survives the trip because its bytes are percent-encoded, never decoded.
#include <QUrl>
#include <optional>
#include <string>

namespace volmira::platform {

// The file URL of an absolute path; an invalid QUrl for a relative or empty path.
QUrl fileUrlFromPath(const std::string& path);

// The local path of a file URL with no host (or "localhost"); nothing for other
// URLs, relative paths and paths containing a NUL byte.
std::optional<std::string> pathFromFileUrl(const QUrl& url);

}  // namespace volmira::platform
