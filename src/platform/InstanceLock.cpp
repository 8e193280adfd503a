#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace volmira::platform {

namespace {

std::mutex heldMutex;                 // guards held()
std::map<std::string, int>& held() {  // key -> descriptor holding the lock
  static std::map<std::string, int> locks;
  return locks;
}

}  // namespace

InstanceLock lockForProcess(int folder, const std::string& name, const std::string& key) {
  std::lock_guard guard(heldMutex);
  if (held().count(key)) return InstanceLock::held;
  // Read-only: flock needs no more, and an open writable file would keep its
  // file system from being remounted read-only.
  // A file removed or replaced between the open and the lock is not the one
  // the next process opens, so the lock must be on what the name leads to.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd =
        openat(folder, name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return InstanceLock::unavailable;
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      close(fd);
      return InstanceLock::unavailable;
    }
    int result;
    do {
      result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      const int error = errno;
      close(fd);
      return error == EWOULDBLOCK ? InstanceLock::taken : InstanceLock::unavailable;
    }
    struct stat named {};
    if (fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino) {
      held()[key] = fd;
      return InstanceLock::held;
    }
    close(fd);
  }
  return InstanceLock::unavailable;
}

bool holdsLock(const std::string& key) {
  std::lock_guard guard(heldMutex);
  return held().count(key) != 0;
}

FolderLock::FolderLock(int folder) : folder_(folder >= 0 ? fcntl(folder, F_DUPFD_CLOEXEC, 0) : -1) {
  if (folder_ < 0) return;
  int result;
  do {
    result = flock(folder_, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  locked_ = result == 0;
}

FolderLock::~FolderLock() {
  if (folder_ < 0) return;
  if (locked_) flock(folder_, LOCK_UN);
  close(folder_);
}

}  // namespace volmira::platform
