#pragma once
// Opening a URL with the desktop's default handler (the browser for https).
#include "platform/Services.h"

namespace volmira::platform {

// False when the text is not a valid URL or the desktop could not open it.
class QtUrlOpener final : public UrlOpener {
 public:
  bool open(const std::string& url) override;
};

}  // namespace volmira::platform
