#include "store/StateStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

#include "platform/Locations.h"
#include "store/StateCodec.h"

namespace volmira {

namespace {

std::string errorText(int error) { return std::strerror(error); }

// Reads a regular file whole. Opened without blocking so that a FIFO or
// device put in the file's place cannot stall the start.
std::optional<std::string> readRegularFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content;
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    std::string buffer;
    char chunk[65536];
    for (;;) {
      const ssize_t count = read(fd, chunk, sizeof chunk);
      if (count > 0) {
        buffer.append(chunk, static_cast<size_t>(count));
      } else if (count == 0) {
        content = std::move(buffer);
        break;
      } else if (errno != EINTR) {
        break;
      }
    }
  }
  close(fd);
  return content;
}

// mkdir -p; an existing directory at any level is fine. Returns 0 or an errno.
int makeFolders(const std::string& path) {
  for (size_t end = 1; end <= path.size(); ++end) {
    if (end != path.size() && path[end] != '/') continue;
    const std::string prefix = path.substr(0, end);
    if (mkdir(prefix.c_str(), 0755) == 0) continue;
    const int error = errno;
    struct stat status {};
    if (error == EEXIST && stat(prefix.c_str(), &status) == 0) {
      if (!S_ISDIR(status.st_mode)) return ENOTDIR;
      continue;
    }
    return error;
  }
  return 0;
}

// 0 or an errno.
int writeAll(int fd, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    written += static_cast<size_t>(count);
  }
  return 0;
}

// Temporary files are "." + the file name + "." + six random characters.
bool isTemporaryName(const std::string& name) {
  const std::string prefix = std::string(".") + kStateFileName + ".";
  return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0;
}

// Removes the temporary files of saves that were killed before their rename.
// A save holds a lock on its temporary file until the rename, so a file whose
// lock can be taken belongs to no running save; those of a save under way in
// another process are left alone.
void removeAbandonedTemporaries(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const int dirFd = dirfd(dir);
  while (const dirent* item = readdir(dir)) {
    const std::string name = item->d_name;
    if (!isTemporaryName(name)) continue;
    const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {}, named {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino) {
      unlinkat(dirFd, name.c_str(), 0);
    }
    close(fd);
  }
  closedir(dir);
}

// Writes `bytes` to a temporary file in `folder` and renames it to `target`.
// 0 or an errno; on failure the temporary file is gone and `target` unchanged.
int replaceAtomically(const std::string& folder, const std::string& target, const std::string& bytes) {
  std::string temporary = folder + "/." + kStateFileName + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  // Held until the rename: marks the file as the temporary of a live save.
  flock(fd, LOCK_EX | LOCK_NB);
  int error = writeAll(fd, bytes);
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  // The data is on disk after fsync, so a failing close changes nothing.
  close(fd);
  if (error != 0) {
    unlink(temporary.c_str());
    return error;
  }
  // Makes the rename itself durable. The new file is already in place, so a
  // file system that cannot sync folders is not a failed save.
  if (const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  removeAbandonedTemporaries(folder);
  return 0;
}

}  // namespace

std::string stateFolderPath() {
  const std::string home = platform::homeDirectory();
  return (home == "/" ? std::string() : home) + "/" + kStateFolderRelativePath;
}

std::string stateFilePath(const std::string& folder) { return folder + "/" + kStateFileName; }

std::optional<SavedState> loadSavedState() { return loadSavedState(stateFolderPath()); }

std::optional<SavedState> loadSavedState(const std::string& folder) {
  try {
    std::optional<std::string> content = readRegularFile(stateFilePath(folder));
    if (!content) return std::nullopt;
    return decodeSavedState(*content);
  } catch (const std::exception&) {
    return std::nullopt;  // out of memory for an absurd file: an empty history
  }
}

std::optional<std::string> saveSavedState(const SavedState& state) { return saveSavedState(state, stateFolderPath()); }

std::optional<std::string> saveSavedState(const SavedState& state, const std::string& folder) {
  if (const int error = makeFolders(folder); error != 0) return errorText(error);
  std::string bytes;
  try {
    bytes = encodeSavedState(state);
  } catch (const std::bad_alloc&) {
    return errorText(ENOMEM);
  }
  if (const int error = replaceAtomically(folder, stateFilePath(folder), bytes); error != 0) return errorText(error);
  return std::nullopt;
}

}  // namespace volmira
