#pragma once
// What the model's operation families reach beyond the model's public
// surface: the setters of the properties that keep an invariant with work in
// flight (busy, scanning, operations) and the other families. Only the
// families' own .cpp files include this.
#include "model/BrowserModel.h"

namespace volmira {

struct ModelInternals {
  static void setBusy(BrowserModel& model, bool value) { model.setBusy(value); }
  static void setScanning(BrowserModel& model, bool value) { model.setScanning(value); }
  static void setOperations(BrowserModel& model, OperationList value) { model.setOperations(std::move(value)); }

  // The one writer of a new tree.
  static Navigation& navigation(BrowserModel& model) { return model.navigation_; }
  static History& history(BrowserModel& model) { return model.history_; }
  static Duplicates& duplicates(BrowserModel& model) { return model.duplicates_; }
  // The file operations' journal and their worker.
  static OperationLog& operationLog(BrowserModel& model) { return model.operationLog_; }
};

}  // namespace volmira
