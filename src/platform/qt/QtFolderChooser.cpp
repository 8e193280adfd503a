/*
 * Calls a non-empty callback with nothing before returning; the other arguments are ignored and so
 * left unnamed.
 */
#include "platform/qt/QtFolderChooser.h"

namespace volmira::platform {

void QtFolderChooser::choose(const std::string& /*startDirectory*/, const std::string& /*prompt*/,
                             bool /*allowFiles*/, std::function<void(std::optional<std::string>)> done) {
  if (done) done(std::nullopt);
}

}  // namespace volmira::platform
