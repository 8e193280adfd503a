#pragma once
// Every location the application uses is derived here.
#include <string>

namespace volmira::platform {

// Environment variable that moves the four system roots under another folder,
// so that tests and the demo never read the real system.
inline constexpr const char* kSystemRootVariable = "VOLMIRA_SYSTEM_ROOT";

// The current user's home directory ($HOME, else the password database) with
// its links resolved, worked out once per value; as given while it does not
// exist. Everything below it is named and checked by this real path.
std::string homeDirectory();
// $HOME (else the password database) exactly as given.
std::string homeDirectoryAsGiven();

// homeDirectory() + "/Library".
std::string userLibraryPath();

// `systemPath` ("/Library", "/private/var", ...) placed under the folder named
// by VOLMIRA_SYSTEM_ROOT (its links resolved) when that is set, else unchanged.
std::string systemLocation(const std::string& systemPath);

}  // namespace volmira::platform
