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
  static Duplicates& duplicates(BrowserModel& model) { return model.duplicates_; }
  // The file operations' journal and their worker.
  static OperationLog& operationLog(BrowserModel& model) { return model.operationLog_; }
};

}  // namespace volmira
