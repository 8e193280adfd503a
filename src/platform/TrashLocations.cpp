#include "platform/TrashLocations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>


#include "platform/Locations.h"
#include "platform/Paths.h"

namespace volmira::platform {

namespace {

// A real folder (not a link) owned by the current user.
bool ownFolder(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

bool usableName(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

}  // namespace

bool isInKnownTrash(const std::string& given) {
  if (given.empty() || given[0] != '/') return false;
  const std::string path = standardizedPath(given);
  if (!usableName(lastPathComponent(path))) return false;
  const std::string folder = parentPath(path);
  const std::string uid = std::to_string(geteuid());
#if defined(__APPLE__)
  const std::string home = homeDirectory();
  if (folder == appendingComponent(home, ".Trash") || folder == appendingComponent(resolvingSymlinks(home), ".Trash"))
    return ownFolder(folder);
  return lastPathComponent(folder) == uid && lastPathComponent(parentPath(folder)) == ".Trashes" && ownFolder(folder);
#else
  if (lastPathComponent(folder) != "files") return false;
  const std::string root = parentPath(folder);
  // Relative values are invalid for the base directories and are ignored.
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const std::string base = dataHome && dataHome[0] == '/' ? standardizedPath(dataHome)
                                                          : appendingComponent(homeDirectory(), ".local/share");
  const std::string homeTrash = appendingComponent(base, "Trash");
  // The Trash records the home Trash by its path without links.
  if (root == homeTrash || root == resolvingSymlinks(homeTrash)) return true;
  const bool volumeTrash = lastPathComponent(root) == ".Trash-" + uid ||
                           (lastPathComponent(root) == uid && lastPathComponent(parentPath(root)) == ".Trash");
  return volumeTrash && ownFolder(root) && ownFolder(folder);
#endif
}

}  // namespace volmira::platform
