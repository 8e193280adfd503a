#pragma once
// Test and screenshot access to the setters that only the model's own
// operations call in the application (busy, scanning, operations).
#include "model/BrowserModel.h"

namespace volmira::testing {

struct ModelAccess {
  VOLMIRA_MODEL_PROPERTIES(VOLMIRA_MODEL_PRIVATE_SETTER_ACCESS)
};

}  // namespace volmira::testing
