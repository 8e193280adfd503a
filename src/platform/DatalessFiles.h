#pragma once
// Files kept in iCloud only: a placeholder on disk (SF_DATALESS) whose content
// macOS downloads when it is read. Volmira reads none of them: a download
// could fill the very disk the user is trying to free.
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileError.h"

namespace volmira::platform {

// Turns off downloading such files for the whole process (macOS), after which
// a read of one fails instead. Nothing elsewhere; on failure the error, which
// the caller logs: everything else works as before.
FileResult refuseDatalessDownloads();

// The first file kept in iCloud only at or below `path` (links not
// followed, folders that cannot be listed passed over); nothing when none.
std::optional<std::string> firstDatalessBelow(const std::string& path);

// "<name> is kept in iCloud and is not on this Mac; Volmira does not download it."
std::string keptInCloudText(std::string_view name);

}  // namespace volmira::platform
