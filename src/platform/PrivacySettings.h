#pragma once
#include <memory>

#include "platform/Services.h"

namespace volmira::platform {

// Full Disk Access exists on macOS only; elsewhere nothing is offered.
std::shared_ptr<PrivacySettings> makeSystemPrivacySettings();

}  // namespace volmira::platform
