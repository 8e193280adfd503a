#pragma once
// Re-reading one location and splicing it into the tree without a full scan.
// Contracts as ModelFamily.h describes them; an opened scan refuses both with a notice.
#include <string>

#include "model/ModelFamily.h"

namespace volmira {

class Inspection : public ModelFamily {
  Q_OBJECT

 public:
  using ModelFamily::ModelFamily;

  // Any time: asks the folder chooser; the chosen folder goes to inspect().
  Q_INVOKABLE void chooseFolder();
  // Needs idle() and a tree; outside the scanned folders: a notice; the home Library: a scan. Else busy while a
  // worker rescans it; its end publishes the spliced tree (no ticks, no query), unreadablePaths, denied, status.
  void inspect(const std::string& path);
};

}  // namespace volmira
