#include "platform/FileOperations.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include "platform/FileStatus.h"
#include "platform/Paths.h"

#if defined(__linux__) && !defined(RENAME_NOREPLACE)
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace volmira::platform {

namespace {

using Failure = std::optional<std::string>;

std::string describe(std::string_view path, int error) {
  std::string_view name = lastPathComponent(path);
  return std::string(name.empty() ? path : name) + ": " + std::strerror(error);
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, so that a failing close (a late write error) can be reported.
  int close() {
    int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

int renameNoReplaceAt(int fromDir, const char* from, int toDir, const char* to) {
#if defined(__linux__)
  if (syscall(SYS_renameat2, fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
  return errno;
#elif defined(__APPLE__)
  if (renameatx_np(fromDir, from, toDir, to, RENAME_EXCL) == 0) return 0;
  return errno;
#else
  (void)fromDir, (void)from, (void)toDir, (void)to;
  return ENOTSUP;
#endif
}

// Owner first: changing the owner clears set-user-ID bits that the mode then restores.
// Not being allowed to give a file away is expected for ordinary users.
int applyOwnerAndMode(int fd, const struct stat& st) {
  if (fchown(fd, st.st_uid, st.st_gid) != 0 && errno != EPERM) return errno;
  if (fchmod(fd, st.st_mode & 07777) != 0) return errno;
  return 0;
}

int applyTimes(int fd, const struct stat& st) {
#if defined(__APPLE__)
  const timespec times[2] = {st.st_atimespec, st.st_mtimespec};
#else
  const timespec times[2] = {st.st_atim, st.st_mtim};
#endif
  return futimens(fd, times) == 0 ? 0 : errno;
}

int copyData(int in, int out) {
#if defined(__linux__)
  // copy_file_range lets the file system share or offload the data; it is
  // refused between some file systems, then plain reads and writes go on from
  // the same offsets.
  for (;;) {
    ssize_t copied = copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
    if (copied == 0) return 0;
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF ||
        errno == EPERM) {
      break;
    }
    return errno;
  }
#endif
  std::vector<char> buffer(size_t{1} << 20);
  for (;;) {
    ssize_t got = read(in, buffer.data(), buffer.size());
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    const char* cursor = buffer.data();
    while (got > 0) {
      ssize_t written = write(out, cursor, static_cast<size_t>(got));
      if (written < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      cursor += written;
      got -= written;
    }
  }
}

Failure copyEntry(int fromDir, const std::string& fromName, int toDir, const std::string& toName);

Failure copyRegular(int fromDir, const std::string& fromName, const struct stat& st, int toDir,
                    const std::string& toName) {
  Descriptor in(openat(fromDir, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!in.valid()) return describe(fromName, errno);
  struct stat opened;
  if (fstat(in.get(), &opened) != 0) return describe(fromName, errno);
  if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) return fromName + ": changed while being copied";
  Descriptor out(openat(toDir, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid()) return describe(toName, errno);
  if (int error = copyData(in.get(), out.get())) return describe(fromName, error);
  if (int error = applyOwnerAndMode(out.get(), opened)) return describe(toName, error);
  if (int error = applyTimes(out.get(), opened)) return describe(toName, error);
  if (int error = out.close()) return describe(toName, error);
  return std::nullopt;
}

Failure copyDirectory(int fromDir, const std::string& fromName, const struct stat& st, int toDir,
                      const std::string& toName) {
  Descriptor source(openat(fromDir, fromName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!source.valid()) return describe(fromName, errno);
  std::vector<std::string> names;
  if (int error = readDirectoryNames(source.get(), names)) return describe(fromName, error);
  // Owner-only while it fills; the source's mode is applied at the end, so a
  // read-only source folder can still receive its children.
  if (mkdirat(toDir, toName.c_str(), 0700) != 0) return describe(toName, errno);
  Descriptor target(openat(toDir, toName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!target.valid()) return describe(toName, errno);
  for (const std::string& name : names) {
    if (Failure failure = copyEntry(source.get(), name, target.get(), name)) return failure;
  }
  if (int error = applyOwnerAndMode(target.get(), st)) return describe(toName, error);
  // Last, because creating the children changed the folder's times.
  if (int error = applyTimes(target.get(), st)) return describe(toName, error);
  return std::nullopt;
}

// Owner, then mode (not for links, whose mode cannot be set), then times of an
// item that cannot be opened, set through its name in `toDir`.
Failure copyAttributesByName(const struct stat& st, int toDir, const std::string& toName, bool setMode) {
  if (fchownat(toDir, toName.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) != 0 && errno != EPERM) {
    return describe(toName, errno);
  }
  if (setMode && fchmodat(toDir, toName.c_str(), st.st_mode & 07777, 0) != 0) return describe(toName, errno);
#if defined(__APPLE__)
  const timespec times[2] = {st.st_atimespec, st.st_mtimespec};
#else
  const timespec times[2] = {st.st_atim, st.st_mtim};
#endif
  if (utimensat(toDir, toName.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return describe(toName, errno);
  return std::nullopt;
}

Failure copySymlink(int fromDir, const std::string& fromName, const struct stat& st, int toDir,
                    const std::string& toName) {
  std::vector<char> buffer(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 256);
  for (;;) {
    ssize_t length = readlinkat(fromDir, fromName.c_str(), buffer.data(), buffer.size());
    if (length < 0) return describe(fromName, errno);
    if (static_cast<size_t>(length) < buffer.size()) {
      buffer[static_cast<size_t>(length)] = 0;
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  if (symlinkat(buffer.data(), toDir, toName.c_str()) != 0) return describe(toName, errno);
  return copyAttributesByName(st, toDir, toName, false);
}

Failure copyFifo(const struct stat& st, int toDir, const std::string& toName) {
  if (mkfifoat(toDir, toName.c_str(), 0600) != 0) return describe(toName, errno);
  // Opening a FIFO would block, so its attributes are set by name.
  return copyAttributesByName(st, toDir, toName, true);
}

Failure copyEntry(int fromDir, const std::string& fromName, int toDir, const std::string& toName) {
  struct stat st;
  if (fstatat(fromDir, fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return describe(fromName, errno);
  switch (st.st_mode & S_IFMT) {
    case S_IFREG: return copyRegular(fromDir, fromName, st, toDir, toName);
    case S_IFDIR: return copyDirectory(fromDir, fromName, st, toDir, toName);
    case S_IFLNK: return copySymlink(fromDir, fromName, st, toDir, toName);
    case S_IFIFO: return copyFifo(st, toDir, toName);
    default: return fromName + ": device files and sockets cannot be copied";
  }
}

// Removes `name` in `dir` and everything below it, never following links.
// Stops at the first failure and returns its errno.
int removeTreeAt(int dir, const std::string& name) {
  struct stat st;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISDIR(st.st_mode)) {
    Descriptor folder(openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) return errno;
    std::vector<std::string> names;
    if (int error = readDirectoryNames(folder.get(), names)) return error;
    for (const std::string& child : names) {
      if (int error = removeTreeAt(folder.get(), child)) return error;
    }
    return unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
  }
  return unlinkat(dir, name.c_str(), 0) == 0 ? 0 : errno;
}

std::string temporaryName() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name = ".volmira-copy-";
  uint64_t value = generator();
  for (int i = 0; i < 16; ++i, value >>= 4) name += kDigits[value & 15];
  return name;
}

Failure copyIntoPlace(const std::string& source, const std::string& target) {
  struct stat st;
  if (lstat(target.c_str(), &st) == 0) return describe(target, EEXIST);
  if (lstat(source.c_str(), &st) != 0) return describe(source, errno);
  if (S_ISDIR(st.st_mode) && isSameOrInside(resolvingSymlinks(target), resolvingSymlinks(source))) {
    return describe(source, EINVAL);
  }
  std::string sourceName(lastPathComponent(source));
  std::string targetName(lastPathComponent(target));
  Descriptor sourceParent(open(parentPath(source).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!sourceParent.valid()) return describe(source, errno);
  Descriptor targetParent(open(parentPath(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!targetParent.valid()) return describe(target, errno);

  std::string temporary;
  for (int attempt = 0;; ++attempt) {
    temporary = temporaryName();
    struct stat existing;
    if (fstatat(targetParent.get(), temporary.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) break;
    if (attempt == 16) return describe(target, EEXIST);
  }
  if (Failure failure = copyEntry(sourceParent.get(), sourceName, targetParent.get(), temporary)) {
    removeTreeAt(targetParent.get(), temporary);
    // The temporary name means nothing to the reader; name the target instead.
    if (failure->starts_with(temporary)) failure->replace(0, temporary.size(), targetName);
    return failure;
  }
  if (int error = renameNoReplaceAt(targetParent.get(), temporary.c_str(), targetParent.get(), targetName.c_str())) {
    removeTreeAt(targetParent.get(), temporary);
    return describe(target, error);
  }
  return std::nullopt;
}

}  // namespace

namespace {

// The folder holding `path`, opened one component at a time without following
// any link: a folder on the way that is, or has just become, a link fails the
// open instead of leading elsewhere, and the rename then acts on the folder
// that was opened. Returns the descriptor or -1 with errno set; `leaf`
// receives the last component.
int openParentWithoutFollowing(const std::string& path, std::string& leaf) {
  const std::string absolute = absolutePath(path);
  leaf = std::string(lastPathComponent(absolute));
  const std::string folder = parentPath(absolute);
#if defined(O_PATH)
  constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif
  int fd = open("/", kFlags);
  size_t position = 1;
  while (fd >= 0 && position < folder.size()) {
    size_t slash = folder.find('/', position);
    if (slash == std::string::npos) slash = folder.size();
    const std::string component = folder.substr(position, slash - position);
    position = slash + 1;
    if (component.empty() || component == ".") continue;
    int next = openat(fd, component.c_str(), kFlags);
    const int saved = errno;
    close(fd);
    fd = next;
    errno = saved;
  }
  return fd;
}

}  // namespace

int renameWithoutReplacing(const std::string& source, const std::string& target) {
  std::string sourceLeaf;
  std::string targetLeaf;
  Descriptor sourceParent(openParentWithoutFollowing(source, sourceLeaf));
  if (!sourceParent.valid()) return errno;
  Descriptor targetParent(openParentWithoutFollowing(target, targetLeaf));
  if (!targetParent.valid()) return errno;
  return renameNoReplaceAt(sourceParent.get(), sourceLeaf.c_str(), targetParent.get(), targetLeaf.c_str());
}

std::optional<std::string> copyItem(const std::string& source, const std::string& target) {
  return copyIntoPlace(absolutePath(source), absolutePath(target));
}

std::optional<std::string> moveItem(const std::string& sourcePath, const std::string& targetPath) {
  const std::string source = absolutePath(sourcePath);
  const std::string target = absolutePath(targetPath);
  int error = renameWithoutReplacing(source, target);
  if (error == 0) return std::nullopt;
  if (error == EEXIST || error == ENOTEMPTY) return describe(target, EEXIST);
  if (error != EXDEV) return describe(source, error);

  // Across file systems. Check first that the source can be taken away, so a
  // full copy is not left behind next to an untouched original.
  const std::string sourceParent = parentPath(source);
  if (faccessat(AT_FDCWD, sourceParent.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return describe(source, errno);
  if (Failure failure = copyIntoPlace(source, target)) return failure;
  Descriptor parent(open(sourceParent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int removal = parent.valid() ? removeTreeAt(parent.get(), std::string(lastPathComponent(source))) : errno;
  if (removal != 0) {
    // The copy is complete and stays; the original is now partly gone.
    return std::string(lastPathComponent(source)) + ": copied, but the original could not be removed completely (" +
           std::strerror(removal) + ")";
  }
  return std::nullopt;
}

bool itemExists(const std::string& path) {
  FileStatus status;
  return statNoFollow(path, status) == 0;
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace volmira::platform
