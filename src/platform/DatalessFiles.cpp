/*
 * Switches off downloads of cloud-only files for the process, and searches a tree for such a file
 * so that it can be named to the user. The search goes by status and directory names and opens no
 * file for its content.
 */
#include "platform/DatalessFiles.h"

#include <vector>

#include "platform/FileStatus.h"
#include "platform/Paths.h"

#if defined(__APPLE__)
#include <sys/resource.h>

#include <cerrno>

// Defined since the macOS 10.15 SDK; the values of <sys/resource.h>.
#ifndef IOPOL_TYPE_VFS_MATERIALIZE_DATALESS_FILES
#define IOPOL_TYPE_VFS_MATERIALIZE_DATALESS_FILES 3
#endif
#ifndef IOPOL_SCOPE_PROCESS
#define IOPOL_SCOPE_PROCESS 0
#endif
#ifndef IOPOL_MATERIALIZE_DATALESS_FILES_OFF
#define IOPOL_MATERIALIZE_DATALESS_FILES_OFF 1
#endif
#endif

namespace volmira::platform {

FileResult refuseDatalessDownloads() {
#if defined(__APPLE__)
  if (setiopolicy_np(IOPOL_TYPE_VFS_MATERIALIZE_DATALESS_FILES, IOPOL_SCOPE_PROCESS,
                     IOPOL_MATERIALIZE_DATALESS_FILES_OFF) != 0) {
    return systemError(errno);
  }
#endif
  return std::nullopt;
}

// Depth first with an explicit stack, so deep trees do not use up the call stack. The last name
// listed is visited first: with a and b in a folder, b's whole subtree is searched before a.
std::optional<std::string> firstDatalessBelow(const std::string& path) {
  std::vector<std::string> pending{path};
  while (!pending.empty()) {
    const std::string item = std::move(pending.back());
    pending.pop_back();
    FileStatus status;
    if (statNoFollow(item, status)) continue;
    // Tested before the folder check, so a dataless folder is itself the answer and is not listed.
    if (status.dataless()) return item;
    if (!status.isDirectory()) continue;
    std::vector<std::string> names;
    if (listDirectory(item, names)) continue;
    for (const std::string& name : names) pending.push_back(appendingComponent(item, name));
  }
  return std::nullopt;
}

std::string keptInCloudText(std::string_view name) {
  return std::string(name) + " is kept in iCloud and is not on this Mac; Volmira does not download it.";
}

}  // namespace volmira::platform
