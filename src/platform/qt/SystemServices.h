#pragma once
// The services of the running application.
#include "platform/Services.h"

namespace volmira::platform {

// Every service backed by the system, and the packager's configuration
// (loadAppConfiguration). Needs a QGuiApplication; call on the main thread.
// The folder chooser is the window's own (ui/QmlFolderChooser); without a
// window there is none.
Services makeSystemServices();

}  // namespace volmira::platform
