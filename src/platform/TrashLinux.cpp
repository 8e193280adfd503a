#include "platform/Trash.h"

#include "platform/FileOperations.h"

#if defined(__linux__)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string_view>

#include "platform/Locations.h"
#include "platform/Paths.h"
#include "platform/TrashLocations.h"

namespace volmira::platform {

namespace {

FileError describe(std::string_view name, int error) {
  return FileError{error, std::string(name) + ": " + std::strerror(error)};
}

// Two paths are on one volume when a rename between them can work: same
// device and, where the kernel tells, the same mount (bind mounts share a device).
struct Volume {
  uint64_t device = 0;
  uint64_t mount = 0;
  bool hasMount = false;
  bool operator==(const Volume& other) const {
    return device == other.device && (!hasMount || !other.hasMount || mount == other.mount);
  }
};

int volumeOf(const std::string& path, Volume& out) {
  struct statx sx;
  if (statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_MNT_ID, &sx) != 0) return errno;
  out.device = (uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
  out.hasMount = (sx.stx_mask & STATX_MNT_ID) != 0;
  out.mount = out.hasMount ? sx.stx_mnt_id : 0;
  return 0;
}

// The volume a path would be created on: that of its nearest existing ancestor.
int volumeOfNearestExisting(std::string path, Volume& out) {
  for (;;) {
    int error = volumeOf(path, out);
    if (error != ENOENT || path == "/") return error;
    path = parentPath(path);
  }
}

std::string homeTrashPath() {
  // Relative values are invalid for the base directories and are ignored.
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  std::string base =
      dataHome && dataHome[0] == '/' ? standardizedPath(dataHome) : appendingComponent(homeDirectory(), ".local/share");
  return appendingComponent(base, "Trash");
}

// Creates `path` and its missing parents, owner-only, like a data folder.
int makeDirectories(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT) return errno;
  if (path != "/") {
    if (int error = makeDirectories(parentPath(path))) return error;
  }
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

// A folder made (or found) by us inside a shared top directory: it must be a
// real directory owned by the user, never a link placed there by someone else.
int ensurePrivateDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (st.st_uid != getuid()) return EACCES;
  return 0;
}

struct TrashFolder {
  std::string root;          // holds files/ and info/
  std::string topDirectory;  // empty for the home trash, whose Path= values are absolute
};

int prepareFolder(const TrashFolder& folder, const Volume& itemVolume, bool shared) {
  for (const char* sub : {"files", "info"}) {
    std::string path = appendingComponent(folder.root, sub);
    int error = shared ? ensurePrivateDirectory(path) : makeDirectories(path);
    if (error) return error;
    Volume volume;
    if (int statError = volumeOf(path, volume)) return statError;
    if (!(volume == itemVolume)) return EXDEV;
  }
  return 0;
}

// The highest ancestor of the real folder `directory` on the same volume.
std::string topDirectoryOf(const std::string& directory, const Volume& volume) {
  std::string current = directory;
  while (current != "/") {
    std::string parent = parentPath(current);
    Volume parentVolume;
    if (volumeOf(parent, parentVolume) != 0 || !(parentVolume == volume)) break;
    current = parent;
  }
  return current;
}

// The per-volume trash, or the errno of why none can be used.
int volumeTrash(const std::string& top, const Volume& itemVolume, TrashFolder& out) {
  const std::string uid = std::to_string(getuid());
  // An administrator's shared .Trash counts only when it is a real sticky folder.
  std::string shared = appendingComponent(top, ".Trash");
  struct stat st;
  if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    TrashFolder candidate{appendingComponent(shared, uid), top};
    if (ensurePrivateDirectory(candidate.root) == 0 && prepareFolder(candidate, itemVolume, true) == 0) {
      out = candidate;
      return 0;
    }
  }
  TrashFolder own{appendingComponent(top, ".Trash-" + uid), top};
  if (int error = ensurePrivateDirectory(own.root)) return error;
  if (int error = prepareFolder(own, itemVolume, true)) return error;
  out = own;
  return 0;
}

// Path escaping of URIs: letters, digits, "-_.!~*'()" and "/" stay; every other
// byte, including "%" and each byte of non-ASCII names, becomes %XX.
std::string percentEncoded(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (unsigned char c : path) {
    bool literal = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   std::string_view("-_.!~*'()/").find(static_cast<char>(c)) != std::string_view::npos;
    if (literal) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string deletionDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

constexpr std::string_view kInfoSuffix = ".trashinfo";

// The `attempt`-th candidate name in files/ for `name`; short enough that the
// info file's name fits the file system's limit.
std::string candidateName(const std::string& name, int attempt) {
  std::string stem = name;
  std::string extension;
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0 && dot + 1 < name.size() && name.size() - dot <= 32) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  std::string number = attempt > 1 ? "." + std::to_string(attempt) : "";
  size_t limit = NAME_MAX - kInfoSuffix.size();
  size_t fixed = number.size() + extension.size();
  if (stem.size() + fixed > limit) {
    size_t cut = limit - fixed;
    // Cut between characters, not inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  return stem + number + extension;
}

constexpr int kMaximumAttempts = 100000;

class FreedesktopTrash final : public TrashService {
 public:
  void moveToTrash(std::vector<std::string> paths, std::function<void(TrashResult)> completion) override {
    moveToTrashNoting(std::move(paths), nullptr, std::move(completion));
  }

  void moveToTrashNoting(std::vector<std::string> paths, MetadataNotice notice,
                         std::function<void(TrashResult)> completion) override {
    TrashResult result;
    try {
      for (const std::string& path : paths) {
        std::string trashed;
        std::string original = standardizedPath(absolutePath(path));
        if (FileResult error = trashOne(original, notice, trashed); !error.ok()) {
          if (result.error.ok()) result.error = std::move(error);
        } else {
          result.moved.emplace_back(original, trashed);
        }
      }
    } catch (const std::exception& exception) {
      if (result.error.ok()) result.error = FileError{0, exception.what()};
    }
    completion(std::move(result));
  }

  FileResult restore(const std::string& trashedPath, const std::string& originalPath) override {
    const std::string trashed = standardizedPath(absolutePath(trashedPath));
    if (FileResult error = moveItem(trashed, standardizedPath(absolutePath(originalPath))); !error.ok()) {
      return error;
    }
    // The item is back; a leftover info file would only show a stale entry, so
    // failing to remove it does not turn the restore into a failure.
    std::string files = parentPath(trashed);
    if (lastPathComponent(files) == "files") {
      std::string info = appendingComponent(appendingComponent(parentPath(files), "info"),
                                            std::string(lastPathComponent(trashed)) + std::string(kInfoSuffix));
      removeOwnFile(info);
    }
    return {};
  }

 private:
  static FileResult trashOne(const std::string& original, const MetadataNotice& notice, std::string& trashed) {
    std::string name(lastPathComponent(original));
    if (original == "/" || name.empty() || name == "." || name == "..") return describe(original, EINVAL);
    struct stat st;
    if (lstat(original.c_str(), &st) != 0) return describe(name, errno);

    // The folder as given: the move opens it without following links, so a
    // folder swapped for a link since the caller checked the path cannot
    // redirect it. The item itself, when a link, is moved as the link.
    const std::string parent = parentPath(original);
    const std::string item = original;
    Volume itemVolume;
    if (int error = volumeOf(parent, itemVolume)) return describe(name, error);

    TrashFolder folder;
    const std::string home = homeTrashPath();
    Volume homeVolume;
    if (volumeOfNearestExisting(home, homeVolume) == 0 && homeVolume == itemVolume) {
      if (S_ISDIR(st.st_mode) && isSameOrInside(resolvingSymlinks(home), item)) {
        return FileError{EINVAL, name + ": it contains the Trash"};
      }
      folder.root = home;
      if (int error = prepareFolder(folder, itemVolume, false)) return describe(name, error);
      // The Trash's own path without links, as the move into it requires.
      folder.root = resolvingSymlinks(folder.root);
    } else {
      std::string top = topDirectoryOf(parent, itemVolume);
      if (int error = volumeTrash(top, itemVolume, folder)) {
        return FileError{error, name + ": no usable Trash on its volume (" + std::strerror(error) + ")"};
      }
      if (S_ISDIR(st.st_mode) && isSameOrInside(folder.root, item))
        return FileError{EINVAL, name + ": it contains the Trash"};
    }

    std::string recordedPath = item;
    if (!folder.topDirectory.empty()) {
      recordedPath = folder.topDirectory == "/" ? item.substr(1) : item.substr(folder.topDirectory.size() + 1);
    }
    const std::string info =
        "[Trash Info]\nPath=" + percentEncoded(recordedPath) + "\nDeletionDate=" + deletionDate() + "\n";
    const std::string infoFolder = appendingComponent(folder.root, "info");
    const std::string filesFolder = appendingComponent(folder.root, "files");

    for (int attempt = 1; attempt <= kMaximumAttempts; ++attempt) {
      std::string candidate = candidateName(name, attempt);
      // Creating the info file exclusively reserves the name against other
      // programs trashing at the same time.
      std::string infoPath = appendingComponent(infoFolder, candidate + std::string(kInfoSuffix));
      if (notice && !notice(original, infoPath, info))
        return FileError{0, name + ": its Trash metadata could not be noted"};
      int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return describe(name, errno);
      }
      // Removed again only while it is the file made here.
      struct stat made {};
      int error = fstat(fd, &made) == 0 ? writeAll(fd, info).code() : errno;
      if (close(fd) != 0 && error == 0) error = errno;
      if (error) {
        removeIfSame(infoPath, made.st_dev, made.st_ino);
        return describe(name, error);
      }
      std::string target = appendingComponent(filesFolder, candidate);
      error = renameWithoutReplacing(item, target).code();
      if (error == 0) {
        trashed = target;
        return {};
      }
      removeIfSame(infoPath, made.st_dev, made.st_ino);
      // A leftover in files/ without its info file: take the next name.
      if (error == EEXIST) continue;
      return describe(name, error);
    }
    return describe(name, EEXIST);
  }
};

}  // namespace

std::unique_ptr<TrashService> makeSystemTrash() { return std::make_unique<FreedesktopTrash>(); }

InterruptedTrash settleInterruptedTrash(const std::string& info, const std::string& text) {
  InterruptedTrash outcome;
  const std::string infoFolder = parentPath(info);
  const std::string infoName(lastPathComponent(info));
  if (info.empty() || info[0] != '/' || !infoName.ends_with(kInfoSuffix) || infoName.size() == kInfoSuffix.size() ||
      lastPathComponent(infoFolder) != "info") {
    return outcome;
  }
  const std::string itemName = infoName.substr(0, infoName.size() - kInfoSuffix.size());
  const std::string item = appendingComponent(appendingComponent(parentPath(infoFolder), "files"), itemName);
  if (!isInKnownTrash(item)) return outcome;
  const int folder = open(infoFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return outcome;
  const int fd = openat(folder, infoName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  std::string content;
  bool regular = false;
  struct stat metadata {};
  if (fd >= 0) {
    struct stat& st = metadata;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        static_cast<uint64_t>(st.st_size) <= text.size()) {
      regular = true;
      char buffer[4096];
      for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
          content.append(buffer, static_cast<size_t>(got));
          if (content.size() > text.size()) break;
        } else if (got == 0 || errno != EINTR) {
          regular = got == 0;
          break;
        }
      }
    }
    close(fd);
  }
  // Ours: what was being written, possibly cut short (down to nothing) by the kill.
  if (regular && content.size() <= text.size() && text.compare(0, content.size(), content) == 0) {
    struct stat st;
    if (lstat(item.c_str(), &st) == 0) {
      // The item moves only once its metadata is whole.
      if (content == text) outcome.item = item;
    } else if (errno == ENOENT) {
      // Only the very file that was read, even if another took its name since.
      outcome.removedMetadata = removeCheckedEntry(folder, infoName, metadata.st_dev, metadata.st_ino).ok();
    }
  }
  close(folder);
  return outcome;
}

std::optional<std::string> trashMetadataPath(const std::string& item) {
  const std::string files = parentPath(item);
  const std::string name(lastPathComponent(item));
  if (item.empty() || item[0] != '/' || name.empty() || lastPathComponent(files) != "files") return std::nullopt;
  return appendingComponent(appendingComponent(parentPath(files), "info"), name + std::string(kInfoSuffix));
}

bool isOwnTrashEntry(const std::string& item, const std::string& info, const std::string& text) {
  if (trashMetadataPath(item) != info || !isInKnownTrash(item) || !itemExists(item)) return false;
  const int fd = open(info.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  std::string content;
  bool whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
               static_cast<uint64_t>(st.st_size) == text.size();
  char buffer[4096];
  while (whole) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      content.append(buffer, static_cast<size_t>(got));
      if (content.size() > text.size()) whole = false;
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      whole = false;
    }
  }
  close(fd);
  return whole && content == text;
}

}  // namespace volmira::platform

#else  // not Linux

namespace volmira::platform {

namespace {

// Stands in until the system Trash of this platform is wired up; restoring is
// an ordinary no-replace move and works everywhere.
class UnavailableTrash final : public TrashService {
 public:
  void moveToTrash(std::vector<std::string> paths, std::function<void(TrashResult)> completion) override {
    TrashResult result;
    if (!paths.empty()) result.error = FileError{ENOTSUP, "The Trash is not available on this system."};
    completion(std::move(result));
  }
  FileResult restore(const std::string& trashedPath, const std::string& originalPath) override {
    return moveItem(trashedPath, originalPath);
  }
};

}  // namespace

std::unique_ptr<TrashService> makeSystemTrash() { return std::make_unique<UnavailableTrash>(); }

InterruptedTrash settleInterruptedTrash(const std::string&, const std::string&) { return {}; }

std::optional<std::string> trashMetadataPath(const std::string&) { return std::nullopt; }

bool isOwnTrashEntry(const std::string&, const std::string&, const std::string&) { return false; }

}  // namespace volmira::platform

#endif
