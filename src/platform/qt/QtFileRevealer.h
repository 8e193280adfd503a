#pragma once
// Reveal in Finder: the item shown selected in the desktop's file manager. On
// macOS `open -R`; elsewhere the file manager's standard D-Bus interface
// (org.freedesktop.FileManager1 ShowItems), or, when no file manager answers
// there, the enclosing folder opened with the desktop's default handler.
#include <QString>

#include <functional>

#include "platform/Services.h"

namespace volmira::platform {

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
