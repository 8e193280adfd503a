#pragma once
// What the model's operation families reach beyond the model's public
// surface: the setters of the properties that keep an invariant with work in
// flight (busy, scanning, operations) and the other families. Only the
// families' own .cpp files include this.
#include "model/BrowserModel.h"

namespace volmira {

struct ModelInternals {
  VOLMIRA_MODEL_PROPERTIES(VOLMIRA_MODEL_PRIVATE_SETTER_ACCESS)

  static History& history(BrowserModel& model) { return model.history_; }
  // A new scan stops the duplicate comparison and drops its results.
  static void resetDuplicates(BrowserModel& model) { model.resetDuplicates(); }
  // The file operations' journal, which the history saves and folds in at load.
  static const std::shared_ptr<OperationJournal>& journal(BrowserModel& model) { return model.journal(); }
  static void foldJournal(BrowserModel& model) { model.foldJournal(); }
};

}  // namespace volmira
