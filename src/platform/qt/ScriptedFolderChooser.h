#pragma once
// A folder chooser for tests: answers every request with a preset result.
#include "platform/Services.h"

namespace volmira::platform {

class ScriptedFolderChooser final : public FolderChooser {
 public:
  struct Request {
    std::string startDirectory;
    std::string prompt;
    bool allowFiles = false;
  };

  // `answer` nothing: every request is cancelled.
  explicit ScriptedFolderChooser(std::optional<std::string> answer = std::nullopt);

  void setAnswer(std::optional<std::string> answer);
  // Records the request and calls `done` with the answer before returning.
  void choose(const std::string& startDirectory, const std::string& prompt, bool allowFiles,
              std::function<void(std::optional<std::string>)> done) override;
  // Every request so far, oldest first.
  const std::vector<Request>& requests() const { return requests_; }

 private:
  std::optional<std::string> answer_;
  std::vector<Request> requests_;
};

}  // namespace volmira::platform
