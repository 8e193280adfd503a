/*
 * Reads file status and folder names straight from system calls and turns them into FileStatus and
 * name lists. Linux uses statx and getdents64; elsewhere, or with VOLMIRA_PORTABLE_LISTING,
 * fstatat, fstat and readdir do the work. The inner steps hand back plain errno values, which the
 * public functions other than statAt wrap as FileResult. Paths of PATH_MAX bytes or more are
 * reached through openParentOfLongPath and then a call relative to the parent it opened. The only
 * shared state is the map of injected flags, guarded by injectedLock and laid over each status
 * filled outside macOS.
 */
#include "platform/FileStatus.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#if defined(__linux__) && !defined(VOLMIRA_PORTABLE_LISTING)
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#endif

#include "platform/ThreadSafety.h"

namespace volmira::platform {

// The type is a number within S_IFMT, not a set of bits, so it is masked and compared: a link
// (0120000) also contains the bit of a regular file (0100000).
bool FileStatus::isDirectory() const { return (mode & S_IFMT) == S_IFDIR; }
bool FileStatus::isRegular() const { return (mode & S_IFMT) == S_IFREG; }
bool FileStatus::isSymlink() const { return (mode & S_IFMT) == S_IFLNK; }

namespace {

struct InjectedFlags {
  uint32_t flags = 0;
  bool purgeable = false;
};
// Spares status reads the mutex while nothing is injected. It is set with release only after the
// map has its entry, so a reader that sees true also finds the entry.
std::atomic<bool> flagsInjected{false};
Mutex injectedLock;
std::map<std::pair<int64_t, uint64_t>, InjectedFlags>& injected() REQUIRES(injectedLock) {
  static std::map<std::pair<int64_t, uint64_t>, InjectedFlags> map;
  return map;
}

[[maybe_unused]] void applyInjectedFlags(FileStatus& out) {
  if (!flagsInjected.load(std::memory_order_acquire)) return;
  MutexLock guard(injectedLock);
  auto found = injected().find({out.device, out.inode});
  if (found == injected().end()) return;
  out.flags = found->second.flags;
  out.purgeable = found->second.purgeable;
}

// POSIX status into ours; the few fields whose names differ on macOS.
[[maybe_unused]] void fillStatus(const struct stat& st, FileStatus& out) {
  out.device = static_cast<int64_t>(st.st_dev);
  out.inode = st.st_ino;
  out.linkCount = st.st_nlink;
  out.mode = st.st_mode;
  out.blocks = static_cast<int64_t>(st.st_blocks);
  out.size = static_cast<int64_t>(st.st_size);
#if defined(__APPLE__)
  out.modifiedSeconds = st.st_mtimespec.tv_sec;
  out.modifiedNanoseconds = st.st_mtimespec.tv_nsec;
  out.birthSeconds = st.st_birthtimespec.tv_sec;
  out.birthNanoseconds = st.st_birthtimespec.tv_nsec;
  out.flags = st.st_flags;
  out.purgeable = false;
#else
  out.modifiedSeconds = st.st_mtim.tv_sec;
  out.modifiedNanoseconds = st.st_mtim.tv_nsec;
  out.birthSeconds = 0;  // POSIX has no birth time
  out.birthNanoseconds = 0;
  out.flags = 0;
  out.purgeable = false;
  // Has to come last, since the zeroes assigned just above would otherwise wipe out the injected
  // values.
  applyInjectedFlags(out);
#endif
}

#if defined(__linux__) && !defined(VOLMIRA_PORTABLE_LISTING)
// Returns 0 or the errno itself, and leaves `out` untouched on failure. `extraFlags` lets
// statDescriptor ask about the descriptor instead of a name in it.
int statxAt(int dirfd, const char* name, FileStatus& out, int extraFlags = 0) {
  struct statx sx;
  if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | extraFlags, STATX_BASIC_STATS | STATX_BTIME, &sx) !=
      0) {
    return errno;
  }
  // statx splits the device number; joined again it equals st_dev, so it can be compared with
  // devices obtained from stat.
  out.device = static_cast<int64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
  out.inode = sx.stx_ino;
  out.linkCount = sx.stx_nlink;
  out.mode = sx.stx_mode;
  out.blocks = static_cast<int64_t>(sx.stx_blocks);
  out.size = static_cast<int64_t>(sx.stx_size);
  out.modifiedSeconds = sx.stx_mtime.tv_sec;
  out.modifiedNanoseconds = sx.stx_mtime.tv_nsec;
  if (sx.stx_mask & STATX_BTIME) {
    out.birthSeconds = sx.stx_btime.tv_sec;
    out.birthNanoseconds = sx.stx_btime.tv_nsec;
  } else {
    out.birthSeconds = 0;
    out.birthNanoseconds = 0;
  }
  out.flags = 0;
  out.purgeable = false;
  applyInjectedFlags(out);
  return 0;
}
#else
int statxAt(int dirfd, const char* name, FileStatus& out) {
  struct stat st;
  if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  fillStatus(st, out);
  return 0;
}
#endif

// Opens the directory holding the last component of an over-long `path` by
// walking it in pieces shorter than PATH_MAX. On success `leaf` points at the
// last component inside `path`.
int openParentOfLongPath(const std::string& path, const char*& leaf) {
  size_t lastSlash = path.find_last_of('/');
  // Without a slash the parent is the current folder. AT_FDCWD is no real descriptor, so callers
  // must compare against it before closing.
  if (lastSlash == std::string::npos) {
    leaf = path.c_str();
    return AT_FDCWD;
  }
  // Points into `path`, so it is valid only as long as that string. After a trailing slash it is
  // empty, and callers use "." instead.
  leaf = path.c_str() + lastSlash + 1;
  int fd = AT_FDCWD;
  size_t pos = 0;
  if (path[0] == '/') {
    fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd == -1) return -1;
    pos = 1;
  }
  // Open the parent in pieces of whole components, each shorter than PATH_MAX.
  while (pos < lastSlash) {
    size_t end = pos;
    // Adds whole components while the piece stays below PATH_MAX - 1 bytes. With PATH_MAX 4096 and
    // 200-byte names, slashes fall at 201, 402 and so on: the one at 4020 gives a piece of 4019
    // bytes, the one at 4221 would give 4220, so the piece ends at 4020 and the next starts at
    // 4021. The first component is taken whatever its length, so the walk cannot stall.
    while (end < lastSlash) {
      size_t next = path.find('/', end + 1);
      if (next == std::string::npos || next > lastSlash) next = lastSlash;
      if (end > pos && next - pos >= PATH_MAX - 1) break;
      end = next;
    }
    std::string piece = path.substr(pos, end - pos);
    int opened = openat(fd, piece.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Kept because close may overwrite errno. Closing the previous folder at each step means at
    // most two are open at once.
    int saved = errno;
    if (fd != AT_FDCWD) close(fd);
    if (opened == -1) {
      errno = saved;
      return -1;
    }
    fd = opened;
    pos = end + 1;
  }
  return fd;
}

}  // namespace

int statAt(int dirfd, const char* name, FileStatus& out) { return statxAt(dirfd, name, out); }

FileResult statDescriptor(int fd, FileStatus& out) {
#if defined(__linux__) && !defined(VOLMIRA_PORTABLE_LISTING)
  // With AT_EMPTY_PATH and an empty name, statx describes `fd` itself.
  return asResult(statxAt(fd, "", out, AT_EMPTY_PATH));
#else
  struct stat st;
  if (fstat(fd, &st) != 0) return systemError(errno);
  fillStatus(st, out);
  return {};
#endif
}

int openDirectoryBelow(int dirfd, const std::string& relative) {
  constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = -1;
  size_t pos = 0;
  while (pos <= relative.size()) {
    size_t slash = relative.find('/', pos);
    if (slash == std::string::npos) slash = relative.size();
    if (slash > pos) {
      const std::string name = relative.substr(pos, slash - pos);
      // O_NOFOLLOW covers only the last component of a path, so each name is opened by its own
      // call. Empty components are skipped: "a//b/" opens a, then b.
      int next = openat(fd == -1 ? dirfd : fd, name.c_str(), flags);
      int saved = errno;
      if (fd != -1) close(fd);
      if (next == -1) {
        errno = saved;
        return -1;
      }
      fd = next;
    }
    pos = slash + 1;
  }
  // Nothing was opened when `relative` is empty or only slashes. Opening "." gives a separate
  // descriptor, so closing the result leaves `dirfd` open.
  return fd == -1 ? openat(dirfd, ".", flags) : fd;
}

FileResult statNoFollow(const std::string& path, FileStatus& out) {
  if (path.empty()) return systemError(ENOENT);
  if (path.size() < PATH_MAX) return asResult(statxAt(AT_FDCWD, path.c_str(), out));
  const char* leaf = nullptr;
  int dirfd = openParentOfLongPath(path, leaf);
  if (dirfd == -1) return systemError(errno);
  int result = statxAt(dirfd, *leaf ? leaf : ".", out);
  if (dirfd != AT_FDCWD) close(dirfd);
  return asResult(result);
}

int openDirectory(const std::string& path) {
  constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  if (path.size() < PATH_MAX) return open(path.c_str(), flags);
  const char* leaf = nullptr;
  int dirfd = openParentOfLongPath(path, leaf);
  if (dirfd == -1) return -1;
  int fd = openat(dirfd, *leaf ? leaf : ".", flags);
  int saved = errno;
  if (dirfd != AT_FDCWD) close(dirfd);
  errno = saved;
  return fd;
}

FileResult readDirectoryNames(int dirfd, std::vector<std::string>& names) {
  names.clear();
  // closedir also closes the descriptor it was given, so it gets a duplicate and the caller's
  // stays open.
  int dup = fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
  if (dup == -1) return systemError(errno);
  DIR* dir = fdopendir(dup);
  if (!dir) {
    int saved = errno;
    close(dup);
    return systemError(saved);
  }
  // The duplicate shares its read position with `dirfd`; after an earlier listing it would stand
  // at the end and yield no names.
  rewinddir(dir);
  int result = 0;
  for (;;) {
    // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    dirent* item = readdir(dir);
    if (!item) {
      result = errno;
      break;
    }
    const char* n = item->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    names.emplace_back(n);
  }
  closedir(dir);
  return asResult(result);
}

#if defined(__linux__) && !defined(VOLMIRA_PORTABLE_LISTING)
namespace {
// getdents64 straight into a stack buffer, from where `dirfd` stands: no DIR
// allocation per directory.
FileResult readNamesFromHere(int dirfd, NameList& names) {
  alignas(8) char buffer[32768];
  for (;;) {
    long n = syscall(SYS_getdents64, dirfd, buffer, sizeof buffer);
    if (n < 0) return systemError(errno);
    if (n == 0) return {};
    for (long offset = 0; offset < n;) {
      // The kernel's record layout; `name` stands for a tail of varying length, so the loop
      // advances by `length`, never by sizeof. The name starts at byte 19: "abc" with its NUL ends
      // at 23, and padding to a multiple of 8 makes `length` 24.
      struct Record {
        uint64_t inode;
        int64_t next;
        unsigned short length;
        unsigned char type;
        char name[1];
      };
      const auto* record = reinterpret_cast<const Record*>(buffer + offset);
      offset += record->length;
      const char* name = record->name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      // The offset is taken before the bytes are appended: "a" and "bc" give starts 0 and 2 in 5
      // bytes. Offsets have 32 bits, so the names of one listing must stay below 4 GiB.
      names.starts.push_back(static_cast<uint32_t>(names.bytes.size()));
      names.bytes.insert(names.bytes.end(), name, name + std::strlen(name) + 1);
    }
  }
}
}  // namespace
#endif

FileResult readDirectoryNames(int dirfd, NameList& names) {
  names.clear();
#if defined(__linux__) && !defined(VOLMIRA_PORTABLE_LISTING)
  if (lseek(dirfd, 0, SEEK_SET) == -1) return systemError(errno);
  return readNamesFromHere(dirfd, names);
#else
  std::vector<std::string> list;
  FileResult result = readDirectoryNames(dirfd, list);
  // Runs after an error too: names read before it are kept, as on the getdents64 path.
  for (const std::string& name : list) {
    names.starts.push_back(static_cast<uint32_t>(names.bytes.size()));
    names.bytes.insert(names.bytes.end(), name.c_str(), name.c_str() + name.size() + 1);
  }
  return result;
#endif
}

FileResult readNewDirectoryNames(int dirfd, NameList& names) {
#if defined(__linux__) && !defined(VOLMIRA_PORTABLE_LISTING)
  names.clear();
  return readNamesFromHere(dirfd, names);
#else
  return readDirectoryNames(dirfd, names);
#endif
}

FileResult listDirectory(const std::string& path, std::vector<std::string>& names) {
  int fd = openDirectory(path);
  if (fd == -1) return systemError(errno);
  FileResult result = readDirectoryNames(fd, names);
  close(fd);
  return result;
}

}  // namespace volmira::platform

namespace volmira::platform::testing {

void setFileFlags(int64_t device, uint64_t inode, uint32_t flags, bool purgeable) {
  MutexLock guard(injectedLock);
  // Setting the same object again replaces its earlier flags.
  injected()[{device, inode}] = InjectedFlags{flags, purgeable};
  flagsInjected.store(true, std::memory_order_release);
}

void clearFileFlags() {
  MutexLock guard(injectedLock);
  // A reader that saw the switch still on waits for the lock, finds an empty map and leaves its
  // status unchanged.
  injected().clear();
  flagsInjected.store(false, std::memory_order_release);
}

}  // namespace volmira::platform::testing
