#pragma once
// Keyboard modifiers and the focused text field, as Qt sees them.
#include "platform/Services.h"

namespace volmira::platform {

// Needs a QGuiApplication; use on the main thread only.
class QtInputState final : public InputState {
 public:
  // Qt reports the Command key as Control on macOS, so Control is asked for.
  bool commandKeyHeld() override;
  // The focus object counts as a text field when it accepts input-method
  // input (Qt::ImEnabled, as QML TextInput and TextEdit do) or offers
  // cut(), copy() and paste(); the method named `command` is invoked on it.
  // Commands other than "cut", "copy" and "paste" return false.
  bool forwardEditCommandToTextField(const std::string& command) override;
};

}  // namespace volmira::platform
