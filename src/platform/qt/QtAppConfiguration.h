#pragma once
// The packager's settings: addresses and the extra CA file.
#include "platform/Services.h"

namespace volmira::platform {

// The defaults compiled in through the CMake cache variables
// VOLMIRA_USAGE_ENDPOINT, VOLMIRA_PRODUCT_WEBSITE and VOLMIRA_SUPPORT_EMAIL
// (all empty unless the packager sets them); no extra CA file.
AppConfiguration compiledAppConfiguration();

// `defaults` with every key present in the [Configuration] group of the
// settings file (usageEndpoint, productWebSite, supportEmail, extraCaFile)
// taking its place; a key present with an empty value clears the setting.
AppConfiguration loadAppConfiguration(const AppConfiguration& defaults = compiledAppConfiguration());

}  // namespace volmira::platform
