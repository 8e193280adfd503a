#pragma once
// Test and screenshot access to the setters that only the model's own
// operations call in the application (busy, scanning, operations).
#include "model/BrowserModel.h"

namespace volmira::testing {

struct ModelAccess {
  static void setBusy(BrowserModel& model, bool value) { model.setBusy(value); }
  static void setScanning(BrowserModel& model, bool value) { model.setScanning(value); }
  static void setOperations(BrowserModel& model, OperationList value) { model.setOperations(std::move(value)); }
};

}  // namespace volmira::testing
