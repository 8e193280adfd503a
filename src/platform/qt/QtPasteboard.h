#pragma once
// The system clipboard holding file URLs (text/uri-list).
#include <QObject>
#include <QPointer>
#include <cstdint>

#include "platform/Services.h"

class QMimeData;

namespace volmira::platform {

// Qt has no change count, so one is kept here: it grows once for each of our
// writes and once for every other change the clipboard reports (another
// application taking it, text copied anywhere). Echoes of our own write that
// arrive later are not counted, so the count read right after a write stays
// valid until someone else changes the clipboard.
// Needs a QGuiApplication; use on the main thread only.
class QtPasteboard final : public Pasteboard {
 public:
  QtPasteboard();
  ~QtPasteboard() override;

  bool writeFilePaths(const std::vector<std::string>& paths) override;
  bool writeText(const std::string& text) override;
  std::vector<std::string> readFilePaths() override;
  int64_t changeCount() override;

 private:
  // Puts `data` on the clipboard in place of what was there; true when it holds it.
  bool replaceWith(QMimeData* data);
  void clipboardChanged();

  QObject context_;  // owns the connection to the clipboard
  QPointer<QMimeData> written_;
  bool writing_ = false;
  int64_t count_ = 0;
};

}  // namespace volmira::platform
