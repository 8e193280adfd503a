#pragma once
#include <memory>
#include <string>

#include "platform/Services.h"

namespace volmira::platform {

// Full Disk Access exists on macOS only; elsewhere nothing is offered.
std::shared_ptr<PrivacySettings> makeSystemPrivacySettings();

// The answer of a read that ended with `error` (0: read).
FullDiskAccess fullDiskAccessFrom(int error);
// Lists the folder at `path` once.
FullDiskAccess probeFullDiskAccessAt(const std::string& path);
// The user's Safari folder: protected without Full Disk Access, and below the
// Library that every scan reads.
std::string fullDiskAccessProbePath();

// Whether the sheet that asks for Full Disk Access comes before the first
// scan: only where the access exists, the probe was refused, the user did
// not ask to be left alone, and not twice in one launch.
bool fullDiskAccessSheetWanted(bool applies, FullDiskAccess answer, bool dontAsk, bool shownThisLaunch);

}  // namespace volmira::platform
