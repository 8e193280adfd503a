#include "store/StateStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <vector>

#include "platform/FileOperations.h"
#include "platform/InstanceLock.h"
#include "platform/LinkRule.h"
#include "platform/Locations.h"
#include "scan/FileIdentity.h"
#include "store/StateCodec.h"

namespace volmira {

namespace {

platform::FileError stateError(int error) {
  if (error == ELOOP) return platform::FileError{error, kRefusedHistoryFolderText};
  return platform::systemError(error);
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Folders whose unreadable state file could not be kept aside: nothing may
// replace it while this process runs.
std::mutex lockedFoldersMutex;  // guards lockedFolders
std::set<std::string> lockedFolders;

bool folderLocked(const std::string& folder) {
  std::lock_guard lock(lockedFoldersMutex);
  return lockedFolders.count(folder) != 0;
}

void lockFolder(const std::string& folder) {
  std::lock_guard lock(lockedFoldersMutex);
  lockedFolders.insert(folder);
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The part of `folder` opened by path (the home folder, which may itself be a
// link, or the parent of a folder elsewhere), and the names below it.
struct FolderParts {
  std::string base;
  std::vector<std::string> names;
};

FolderParts splitFolder(const std::string& path) {
  const std::string folder = withoutTrailingSlashes(path);
  const std::string home = withoutTrailingSlashes(platform::homeDirectory());
  FolderParts parts;
  std::string rest;
  if (home.size() > 1 && folder.size() > home.size() + 1 && folder.compare(0, home.size(), home) == 0 &&
      folder[home.size()] == '/') {
    parts.base = home;
    rest = folder.substr(home.size() + 1);
  } else {
    const size_t slash = folder.find_last_of('/');
    parts.base = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    rest = slash == std::string::npos ? folder : folder.substr(slash + 1);
  }
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    std::string name = rest.substr(start, end - start);
    if (!name.empty() && name != ".") parts.names.push_back(std::move(name));
    start = end + 1;
  }
  return parts;
}

// mkdir -p for the base, following links as the user's own paths may.
platform::FileResult makeBaseFolders(const std::string& path) {
  for (size_t end = 1; end <= path.size(); ++end) {
    if (end != path.size() && path[end] != '/') continue;
    const std::string prefix = path.substr(0, end);
    if (mkdir(prefix.c_str(), 0700) == 0) continue;
    const int error = errno;
    struct stat status {};
    if (error == EEXIST && stat(prefix.c_str(), &status) == 0) {
      if (!S_ISDIR(status.st_mode)) return stateError(ENOTDIR);
      continue;
    }
    return stateError(error);
  }
  return std::nullopt;
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Reads an open regular file whole, at most kStateFileSizeLimit bytes; its
// content or the error: EINVAL for anything but a regular file, EFBIG for one
// over the limit.
platform::Result<std::string> readBounded(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return stateError(errno);
  if (!S_ISREG(status.st_mode)) return stateError(EINVAL);
  if (status.st_size > kStateFileSizeLimit) return stateError(EFBIG);
  std::string buffer;
  try {
    buffer.reserve(static_cast<size_t>(status.st_size));
    char chunk[65536];
    for (;;) {
      const ssize_t count = read(fd, chunk, sizeof chunk);
      if (count > 0) {
        // The file may have grown since fstat.
        if (static_cast<int64_t>(buffer.size()) + count > kStateFileSizeLimit) return stateError(EFBIG);
        buffer.append(chunk, static_cast<size_t>(count));
      } else if (count == 0) {
        break;
      } else if (errno != EINTR) {
        return stateError(errno);
      }
    }
  } catch (const std::bad_alloc&) {
    return stateError(ENOMEM);
  }
  return buffer;
}

StateOnDisk::Stamp stampOf(const struct stat& st) {
#if defined(__APPLE__)
  const timespec modified = st.st_mtimespec, changed = st.st_ctimespec;
#else
  const timespec modified = st.st_mtim, changed = st.st_ctim;
#endif
  const auto nanoseconds = [](const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
  return StateOnDisk::Stamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                            static_cast<int64_t>(st.st_size), nanoseconds(modified), nanoseconds(changed)};
}

// The state file's stamp now; nothing when there is none (or it cannot be seen).
std::optional<StateOnDisk::Stamp> stampAt(int folderFd) {
  struct stat st {};
  if (fstatat(folderFd, kStateFileName, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return stampOf(st);
}

// Opened without blocking so that a FIFO or device in the file's place
// cannot stall the start, and without following a link. `stamp` receives
// the stamp of the very file that was read.
platform::Result<std::string> readStateFileAt(int folderFd, std::optional<StateOnDisk::Stamp>* stamp = nullptr) {
  const int fd = openat(folderFd, kStateFileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return stateError(errno);
  struct stat st {};
  if (stamp && fstat(fd, &st) == 0) *stamp = stampOf(st);
  platform::Result<std::string> content = readBounded(fd);
  close(fd);
  return content;
}

std::string randomSuffix() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
  std::string suffix(6, 'A');
  for (char& c : suffix) c = kAlphabet[pick(generator)];
  return suffix;
}

// Temporary files are "." + the file name + "." + six random characters.
std::string temporaryPrefix() { return std::string(".") + kStateFileName + "."; }

bool isTemporaryName(const std::string& name) {
  const std::string prefix = temporaryPrefix();
  return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0;
}

// Removes the temporary files of saves that were killed before their rename.
// A save holds a lock on its temporary file until the rename, so a file whose
// lock can be taken belongs to no running save; those of a save under way in
// another process are left alone.
void removeAbandonedTemporaries(int folderFd) {
  const int listFd = openat(folderFd, ".", kFolderFlags);
  if (listFd < 0) return;
  DIR* dir = fdopendir(listFd);
  if (!dir) {
    close(listFd);
    return;
  }
  while (const dirent* item = readdir(dir)) {
    const std::string name = item->d_name;
    if (!isTemporaryName(name)) continue;
    const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    // Only the very file that was locked, even if another took its name since.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
      platform::removeCheckedEntry(folderFd, name, opened.st_dev, opened.st_ino);
    }
    close(fd);
  }
  closedir(dir);
}

// Writes `bytes` to a temporary file in the folder and renames it to the state
// file. On failure the temporary file is gone and the state file unchanged.
platform::FileResult replaceAtomically(int folderFd, const std::string& bytes) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = temporaryPrefix() + randomSuffix();
    fd = openat(folderFd, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return stateError(errno);
  }
  if (fd < 0) return stateError(EEXIST);
  // Held until the rename: marks the file as the temporary of a live save.
  flock(fd, LOCK_EX | LOCK_NB);
  int error = platform::errorCode(platform::writeAll(fd, bytes));
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (error == 0 && renameat(folderFd, temporary.c_str(), folderFd, kStateFileName) != 0) error = errno;
  // The data is on disk after fsync, so a failing close changes nothing.
  close(fd);
  if (error != 0) {
    unlinkat(folderFd, temporary.c_str(), 0);
    return stateError(error);
  }
  // Makes the rename itself durable. The new file is already in place, so a
  // file system that cannot sync folders is not a failed save.
  fsync(folderFd);
  removeAbandonedTemporaries(folderFd);
  return std::nullopt;
}

std::string keptAsideBaseName() {
  const std::time_t seconds = std::time(nullptr);
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H%M%S", &local);
  return std::string(kStateFileName) + ".unreadable-" + stamp;
}

// Renames the state file to a name no other file has. A hard link is made
// first because it fails rather than replaces; where links are not possible
// (a folder, a file system without them) the name is checked just before the
// rename instead. The new name, or the error.
platform::Result<std::string> keepAside(int folderFd) {
  const std::string base = keptAsideBaseName();
  for (int attempt = 1; attempt <= 1000; ++attempt) {
    const std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    if (linkat(folderFd, kStateFileName, folderFd, name.c_str(), 0) == 0) {
      // Both names now point to the old file; dropping the first cannot lose it.
      unlinkat(folderFd, kStateFileName, 0);
      return name;
    }
    if (errno == EEXIST) continue;
    if (errno == ENOENT) return stateError(ENOENT);
    struct stat status {};
    if (fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) continue;
    if (errno != ENOENT) return stateError(errno);
    if (renameat(folderFd, kStateFileName, folderFd, name.c_str()) != 0) return stateError(errno);
    return name;
  }
  return stateError(EEXIST);
}

}  // namespace

platform::Result<int> openStateFolder(const std::string& folder, bool create) {
  const FolderParts parts = splitFolder(folder);
  for (const std::string& name : parts.names) {
    if (name == "..") return stateError(EINVAL);
  }
  if (create) {
    if (platform::FileResult made = makeBaseFolders(parts.base)) return *made;
  }
  Descriptor current(open(parts.base.c_str(), kFolderFlags));
  if (current.get() < 0) return stateError(errno);
  for (const std::string& name : parts.names) {
    int next = platform::openOwnFolderAt(current.get(), name);
    if (next < 0 && errno == ENOENT && create) {
      if (mkdirat(current.get(), name.c_str(), 0700) != 0 && errno != EEXIST) return stateError(errno);
      next = platform::openOwnFolderAt(current.get(), name);
    }
    if (next < 0) return stateError(errno);
    current.reset(next);
  }
  return current.release();
}

std::optional<std::string> readStateDocument(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  platform::Result<std::string> content = readBounded(fd);
  close(fd);
  if (!content) return std::nullopt;
  return std::move(content.value());
}

std::string stateFolderPath() {
  const std::string home = platform::homeDirectory();
  return (home == "/" ? std::string() : home) + "/" + kStateFolderRelativePath;
}

std::string stateFilePath(const std::string& folder) { return folder + "/" + kStateFileName; }

std::optional<SavedState> loadSavedState() { return loadSavedState(stateFolderPath()); }

std::optional<SavedState> loadSavedState(const std::string& folder) {
  platform::Result<int> opened = openStateFolder(folder, false);
  if (!opened) return std::nullopt;
  Descriptor folderFd(opened.value());
  platform::Result<std::string> content = readStateFileAt(folderFd.get());
  if (!content) return std::nullopt;
  return decodeSavedState(content.value());
}

StateLoad loadStateFile(const std::string& folder) {
  StateLoad load;
  platform::Result<int> opened = openStateFolder(folder, false);
  if (!opened) {
    if (opened.error().code == ENOENT) return load;  // first start
    if (opened.error().code == ELOOP) {
      load.refused = true;
      return load;
    }
    // Whatever the folder holds cannot be seen, so nothing may replace it.
    load.unreadable = true;
    load.keepError = opened.error();
    lockFolder(folder);
    return load;
  }
  Descriptor folderFd(opened.value());
  platform::Result<std::string> content = readStateFileAt(folderFd.get(), &load.disk.stamp);
  if (!content && content.error().code == ENOENT) return load;
  if (content) {
    load.state = decodeSavedState(content.value());
    load.disk.state = load.state;
    if (load.state) return load;
  }
  // Kept aside below: the next save finds no file, or another one.
  load.disk = {};
  // Unreadable (even for a reason that may pass, such as EIO or EACCES) or
  // undecodable: renamed, so that the history it may hold survives the saves
  // of this run.
  load.unreadable = true;
  if (platform::Result<std::string> kept = keepAside(folderFd.get())) {
    fsync(folderFd.get());
    load.keptAs = withoutTrailingSlashes(folder) + "/" + kept.value();
  } else if (kept.error().code != ENOENT) {
    load.keepError = kept.error();
    lockFolder(folder);
  }
  return load;
}

platform::InstanceLock lockStateFolder(const std::string& folder, bool create) {
  if (holdsStateFolderLock(folder)) return platform::InstanceLock::held;
  platform::Result<int> opened = openStateFolder(folder, create);
  if (!opened) return platform::InstanceLock::unavailable;
  Descriptor folderFd(opened.value());
  return platform::lockForProcess(folderFd.get(), kStateLockFileName, "state:" + withoutTrailingSlashes(folder));
}

bool holdsStateFolderLock(const std::string& folder) {
  return platform::holdsLock("state:" + withoutTrailingSlashes(folder));
}

namespace {

template <typename Item>
bool holds(const std::vector<Item>& items, const Uuid& id) {
  return std::any_of(items.begin(), items.end(), [&](const Item& item) { return item.id == id; });
}

// One list: mine in its order, less what the other writer removed (unless
// `keep` says otherwise), with what it added put in by date (`newestFirst`
// or oldest first), and at most `limit` entries, the oldest dropped.
template <typename Item, typename Keep>
std::vector<Item> mergeList(const std::vector<Item>& mine, const std::vector<Item>* base, const std::vector<Item>& disk,
                            Keep keep, bool newestFirst, size_t limit) {
  std::vector<Item> merged;
  for (const Item& item : mine) {
    const bool removedThere = base && holds(*base, item.id) && !holds(disk, item.id);
    if (!removedThere || keep(item)) merged.push_back(item);
  }
  for (const Item& item : disk) {
    if (holds(mine, item.id) || (base && holds(*base, item.id))) continue;
    auto at = std::find_if(merged.begin(), merged.end(), [&](const Item& other) {
      return newestFirst ? other.date < item.date : other.date > item.date;
    });
    merged.insert(at, item);
  }
  if (merged.size() > limit) {
    if (newestFirst)
      merged.resize(limit);
    else
      merged.erase(merged.begin(), merged.end() - static_cast<std::ptrdiff_t>(limit));
  }
  return merged;
}

template <typename Item>
std::vector<Item> listOf(const std::optional<std::vector<Item>>& list) {
  return list.value_or(std::vector<Item>{});
}

}  // namespace

SavedState mergeSavedState(const SavedState& mine, const std::optional<SavedState>& base, const SavedState& disk) {
  const auto never = [](const auto&) { return false; };
  SavedState merged;
  // A record whose item is still where it says keeps its Undo, whatever the
  // other writer's list says.
  const auto inPlace = [](const OperationRecord& record) {
    std::optional<FileIdentity> now = FileIdentity::at(record.destination);
    return now && record.destinationIdentity == now;
  };
  merged.operations = mergeList(mine.operations, base ? &base->operations : nullptr, disk.operations, inPlace, true,
                                kMaximumOperations);
  merged.snapshots =
      mergeList(mine.snapshots, base ? &base->snapshots : nullptr, disk.snapshots, never, false, kMaximumSnapshots);
  const std::vector<GrowthAlert> baseAlerts = base ? listOf(base->growthAlerts) : std::vector<GrowthAlert>{};
  merged.growthAlerts = mergeList(listOf(mine.growthAlerts), base ? &baseAlerts : nullptr, listOf(disk.growthAlerts),
                                  never, true, kMaximumGrowthAlerts);
  const std::vector<CleanupReport> baseReports = base ? listOf(base->cleanupReports) : std::vector<CleanupReport>{};
  merged.cleanupReports = mergeList(listOf(mine.cleanupReports), base ? &baseReports : nullptr,
                                    listOf(disk.cleanupReports), never, true, kMaximumCleanupReports);
  merged.growthBaseline = mine.growthBaseline ? mine.growthBaseline : disk.growthBaseline;
  return merged;
}

platform::Result<SavedState> saveMergingState(const SavedState& state, const std::string& folder, StateOnDisk& known) {
  if (folderLocked(folder)) return platform::FileError{0, "The history file that could not be read is left in place"};
  platform::Result<int> opened = openStateFolder(folder, true);
  if (!opened) return opened.error();
  Descriptor folderFd(opened.value());
  // From the read to the rename, no other save of this folder runs.
  platform::FolderLock locked(folderFd.get());
  SavedState merged = state;
  std::string bytes;
  try {
    if (stampAt(folderFd.get()) != known.stamp) {
      // Another writer saved since: what it added is kept, not overwritten.
      platform::Result<std::string> content = readStateFileAt(folderFd.get());
      std::optional<SavedState> disk = content ? decodeSavedState(content.value()) : std::nullopt;
      if (disk) merged = mergeSavedState(state, known.state, *disk);
    }
    bytes = encodeSavedState(merged);
  } catch (const std::bad_alloc&) {
    return stateError(ENOMEM);
  }
  if (platform::FileResult error = replaceAtomically(folderFd.get(), bytes)) return *error;
  known.stamp = stampAt(folderFd.get());
  known.state = merged;
  return merged;
}

platform::FileResult saveSavedState(const SavedState& state) { return saveSavedState(state, stateFolderPath()); }

platform::FileResult saveSavedState(const SavedState& state, const std::string& folder) {
  if (folderLocked(folder)) return platform::FileError{0, "The history file that could not be read is left in place"};
  platform::Result<int> opened = openStateFolder(folder, true);
  if (!opened) return opened.error();
  Descriptor folderFd(opened.value());
  platform::FolderLock locked(folderFd.get());
  std::string bytes;
  try {
    bytes = encodeSavedState(state);
  } catch (const std::bad_alloc&) {
    return stateError(ENOMEM);
  }
  return replaceAtomically(folderFd.get(), bytes);
}

}  // namespace volmira
