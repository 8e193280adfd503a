#include "platform/TrashLocations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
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

#if defined(__linux__)
// The mount a folder belongs to; bind mounts share a device but not a mount.
bool mountOf(const std::string& path, uint64_t& device, uint64_t& mount, bool& hasMount) {
  struct statx sx;
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_MNT_ID, &sx) != 0)
    return false;
  device = (uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
  hasMount = (sx.stx_mask & STATX_MNT_ID) != 0;
  mount = hasMount ? sx.stx_mnt_id : 0;
  return true;
}
#endif

// True when `top` is the top folder of a mounted volume: the root, or a folder
// on another volume than its parent. A volume keeps per-user Trash folders
// there and nowhere deeper.
bool isVolumeTop(const std::string& top) {
  if (top == "/") return true;
  if (top.empty() || top[0] != '/') return false;
  const std::string parent = parentPath(top);
#if defined(__linux__)
  uint64_t device = 0, mount = 0, parentDevice = 0, parentMount = 0;
  bool hasMount = false, parentHasMount = false;
  if (!mountOf(top, device, mount, hasMount) || !mountOf(parent, parentDevice, parentMount, parentHasMount))
    return false;
  return device != parentDevice || (hasMount && parentHasMount && mount != parentMount);
#else
  struct stat own, above;
  if (lstat(top.c_str(), &own) != 0 || lstat(parent.c_str(), &above) != 0) return false;
  return own.st_dev != above.st_dev;
#endif
}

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
  return lastPathComponent(folder) == uid && lastPathComponent(parentPath(folder)) == ".Trashes" &&
         isVolumeTop(parentPath(parentPath(folder))) && ownFolder(folder);
#else
  if (lastPathComponent(folder) != "files") return false;
  const std::string root = parentPath(folder);
  // Relative values are invalid for the base directories and are ignored.
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const std::string base =
      dataHome && dataHome[0] == '/' ? standardizedPath(dataHome) : appendingComponent(homeDirectory(), ".local/share");
  const std::string homeTrash = appendingComponent(base, "Trash");
  // The Trash records the home Trash by its path without links.
  if (root == homeTrash || root == resolvingSymlinks(homeTrash)) return true;
  // $topdir/.Trash-$uid or $topdir/.Trash/$uid, at the top of a mounted volume only.
  std::string top;
  if (lastPathComponent(root) == ".Trash-" + uid) {
    top = parentPath(root);
  } else if (lastPathComponent(root) == uid && lastPathComponent(parentPath(root)) == ".Trash") {
    // The shared folder counts only as the writer uses it: a real sticky folder.
    struct stat shared;
    if (lstat(parentPath(root).c_str(), &shared) != 0 || !S_ISDIR(shared.st_mode) || !(shared.st_mode & S_ISVTX))
      return false;
    top = parentPath(parentPath(root));
  } else {
    return false;
  }
  return isVolumeTop(top) && ownFolder(root) && ownFolder(folder);
#endif
}

}  // namespace volmira::platform
