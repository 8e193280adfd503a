/*
 * Judges Full Disk Access by listing one folder and looking at the error. probeFullDiskAccessAt
 * passes the error code to fullDiskAccessFrom, and fullDiskAccessSheetWanted weighs the resulting
 * answer against the user's choice and this launch. Where the access does not apply, the probe
 * answers absent without reading the disk.
 */
#include "platform/PrivacySettings.h"

#include <cerrno>
#include <vector>

#include "platform/FileStatus.h"
#include "platform/Locations.h"
#include "platform/Paths.h"

namespace volmira::platform {

namespace {

class SystemPrivacySettings final : public PrivacySettings {
 public:
  bool fullDiskAccessApplies() override {
#if defined(__APPLE__)
    return true;
#else
    return false;
#endif
  }
  FullDiskAccess probeFullDiskAccess() override {
    if (!fullDiskAccessApplies()) return FullDiskAccess::absent;
    return probeFullDiskAccessAt(fullDiskAccessProbePath());
  }
};

}  // namespace

std::shared_ptr<PrivacySettings> makeSystemPrivacySettings() { return std::make_shared<SystemPrivacySettings>(); }

FullDiskAccess fullDiskAccessFrom(int error) {
  if (error == 0) return FullDiskAccess::granted;
  // EACCES is the file's own permissions, which Full Disk Access does not change.
  return error == EPERM ? FullDiskAccess::refused : FullDiskAccess::absent;
}

FullDiskAccess probeFullDiskAccessAt(const std::string& path) {
  std::vector<std::string> names;
  return fullDiskAccessFrom(errorCode(listDirectory(path, names)));
}

std::string fullDiskAccessProbePath() { return appendingComponent(userLibraryPath(), "Safari"); }

bool fullDiskAccessSheetWanted(bool applies, FullDiskAccess answer, bool dontAsk, bool shownThisLaunch) {
  return applies && answer == FullDiskAccess::refused && !dontAsk && !shownThisLaunch;
}

}  // namespace volmira::platform
