#pragma once
// Placeholder for the window's folder dialog.
#include "platform/Services.h"

namespace volmira::platform {

// Shows nothing and answers every request as cancelled, before returning.
// The main window replaces it with its QML dialog; until then choosing a
// folder does nothing.
class QtFolderChooser final : public FolderChooser {
 public:
  void choose(const std::string& startDirectory, const std::string& prompt, bool allowFiles,
              std::function<void(std::optional<std::string>)> done) override;
};

}  // namespace volmira::platform
