#include "platform/LinkRule.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace volmira::platform {

bool hasLinkBelow(const std::string& path, const std::string& base) {
  if (path.size() <= base.size() + 1) return false;
  for (size_t slash = path.find('/', base.size() + 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    struct stat st;
    if (prefix.size() >= PATH_MAX || lstat(prefix.c_str(), &st) != 0) return false;  // nothing further exists
    if (S_ISLNK(st.st_mode)) return true;
    if (slash == std::string::npos) return false;
  }
}

bool isOwnPrivateFolder(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int openOwnFolderAt(int parent, const std::string& name) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  const int fd = openat(parent, name.c_str(), kFlags | O_NOFOLLOW);
  if (fd >= 0) return fd;
  const int error = errno;
  struct stat link {};
  if ((error != ELOOP && error != ENOTDIR) || fstatat(parent, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
    errno = error;
    return -1;
  }
  if (!S_ISLNK(link.st_mode)) {
    errno = ENOTDIR;
    return -1;
  }
  if (link.st_uid != geteuid()) {
    errno = ELOOP;
    return -1;
  }
  // What is checked is the folder actually opened, so a link changed after
  // the check above still leads only to a folder of the user's own.
  // A link that dangles or leads nowhere readable is no folder of the user's either.
  const int target = openat(parent, name.c_str(), kFlags);
  if (target < 0) {
    errno = ELOOP;
    return -1;
  }
  if (!isOwnPrivateFolder(target)) {
    close(target);
    errno = ELOOP;
    return -1;
  }
  return target;
}

}  // namespace volmira::platform
