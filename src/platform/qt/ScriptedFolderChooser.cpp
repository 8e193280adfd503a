/*
 * Answers each request at once with the stored answer, which can be changed between requests, and
 * records what was asked.
 */
#include "platform/qt/ScriptedFolderChooser.h"

#include <utility>

namespace volmira::platform {

ScriptedFolderChooser::ScriptedFolderChooser(std::optional<std::string> answer) : answer_(std::move(answer)) {}

void ScriptedFolderChooser::setAnswer(std::optional<std::string> answer) { answer_ = std::move(answer); }

void ScriptedFolderChooser::choose(const std::string& startDirectory, const std::string& prompt, bool allowFiles,
                                   std::function<void(std::optional<std::string>)> done) {
  // Recorded before the callback runs, so a callback that looks at requests() finds its own
  // request there.
  requests_.push_back({startDirectory, prompt, allowFiles});
  if (done) done(answer_);
}

}  // namespace volmira::platform
