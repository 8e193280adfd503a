#pragma once
// Reveal in Finder: the item shown selected in the desktop's file manager. On
// macOS `open -R`; elsewhere the file manager's standard D-Bus interface
// (org.freedesktop.FileManager1 ShowItems), or, when no file manager answers
// there, the enclosing folder opened with the desktop's default handler.
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "platform/Services.h"

namespace volmira::platform {

// The Finder's way: `open -R path`, run by `run` (program, arguments) with a
// fixed argument list; false for a path that is not absolute or a failed run.
bool revealWithOpen(const std::string& path,
                    const std::function<bool(const std::string&, const std::vector<std::string>&)>& run);

class QtFileRevealer final : public FileRevealer {
 public:
  // `openFolder` opens a folder's file URL (the fallback); `busName` names a
  // connection made with QDBusConnection (empty: the session bus).
  explicit QtFileRevealer(std::function<bool(const QString& url)> openFolder = {}, QString busName = {});
  bool reveal(const std::string& path) override;

 private:
  std::function<bool(const QString& url)> openFolder_;
  QString busName_;
};

}  // namespace volmira::platform
