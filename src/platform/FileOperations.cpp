#include "platform/FileOperations.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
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

#include "platform/CopyContent.h"
#include "platform/DatalessFiles.h"
#include "platform/Descriptors.h"
#include "platform/FileStatus.h"
#include "platform/Paths.h"

#if defined(__linux__) && !defined(RENAME_NOREPLACE)
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace volmira::platform {

namespace {

using Failure = FileResult;

TransferStepHook& stepHook() {
  static TransferStepHook hook;
  return hook;
}

void step(std::string_view name, const std::string& item = {}) {
  if (stepHook()) stepHook()(name, item);
}

FileError describe(std::string_view path, int error) {
  std::string_view name = lastPathComponent(path);
  return {error, std::string(name.empty() ? path : name) + ": " + std::strerror(error)};
}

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

// What a copy took from the source: the identity of every item, so that a
// move removes exactly those objects and nothing that took their place.
// And what it made: the copy's own identity, type and, for a file, the
// length it wrote, so that the copy is placed only while it is still whole.
struct Copied {
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
  bool directory = false;
  std::vector<Copied> children;
  dev_t copyDevice = 0;
  ino_t copyInode = 0;
  mode_t copyType = 0;
  off_t copySize = 0;
};

void noteCopy(Copied& copied, const struct stat& st) {
  copied.copyDevice = st.st_dev;
  copied.copyInode = st.st_ino;
  copied.copyType = st.st_mode & S_IFMT;
  copied.copySize = st.st_size;
}

bool sameObject(const struct stat& st, const struct stat& other) {
  return st.st_dev == other.st_dev && st.st_ino == other.st_ino;
}

Failure copyEntry(int fromDir, const std::string& fromName, int toDir, const std::string& toName, bool forMove,
                  Copied& copied);

Failure copyRegular(int fromDir, const std::string& fromName, const struct stat& st, int toDir,
                    const std::string& toName, Copied& copied) {
  step("opening", fromName);
  // A file kept in iCloud is never read here: reading would download it.
  FileStatus status;
  if (statAt(fromDir, fromName.c_str(), status) == 0 && status.dataless()) {
    return FileError{EDEADLK, keptInCloudText(fromName)};
  }
  // Without blocking: if a FIFO took the file's place, opening it must not wait for a writer.
  Descriptor in(openat(fromDir, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!in.valid()) return describe(fromName, errno);
  struct stat opened;
  if (fstat(in.get(), &opened) != 0) return describe(fromName, errno);
  if (!S_ISREG(opened.st_mode) || !sameObject(opened, st))
    return FileError{0, fromName + ": changed while being copied"};
  Descriptor out(openat(toDir, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid()) return describe(toName, errno);
  if (int error = copyData(in.get(), out.get())) {
    // Evicted to iCloud since: the read was refused rather than a download started.
    FileStatus now;
    if (statDescriptor(in.get(), now).ok() && now.dataless()) return FileError{error, keptInCloudText(fromName)};
    return describe(fromName, error);
  }
  if (int error = copyExtendedAttributes(in.get(), out.get())) return describe(fromName, error);
  if (int error = applyOwnerAndMode(out.get(), opened)) return describe(toName, error);
  if (int error = applyTimes(out.get(), opened)) return describe(toName, error);
  struct stat written;
  if (fstat(out.get(), &written) != 0) return describe(toName, errno);
  noteCopy(copied, written);
  if (int error = out.close()) return describe(toName, error);
  step("copied", fromName);
  return {};
}

Failure copyDirectory(int fromDir, const std::string& fromName, const struct stat& st, int toDir,
                      const std::string& toName, bool forMove, Copied& copied) {
  Descriptor source(openat(fromDir, fromName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!source.valid()) return describe(fromName, errno);
  struct stat opened;
  if (fstat(source.get(), &opened) != 0) return describe(fromName, errno);
  if (!sameObject(opened, st)) return FileError{0, fromName + ": changed while being copied"};
  std::vector<std::string> names;
  if (FileResult error = readDirectoryNames(source.get(), names); !error.ok()) return describe(fromName, error.code());
  // A move removes every child afterwards; find out now rather than after the copy.
  if (forMove && !names.empty() && faccessat(source.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
    return describe(fromName, errno);
  }
  // Owner-only while it fills; the source's mode is applied at the end, so a
  // read-only source folder can still receive its children.
  if (mkdirat(toDir, toName.c_str(), 0700) != 0) return describe(toName, errno);
  Descriptor target(openat(toDir, toName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!target.valid()) return describe(toName, errno);
  struct stat made;
  if (fstat(target.get(), &made) != 0) return describe(toName, errno);
  noteCopy(copied, made);
  copied.children.reserve(names.size());
  for (const std::string& name : names) {
    copied.children.emplace_back();
    copied.children.back().name = name;
    if (Failure failure = copyEntry(source.get(), name, target.get(), name, forMove, copied.children.back());
        !failure.ok()) {
      return failure;
    }
  }
  if (int error = copyExtendedAttributes(source.get(), target.get())) return describe(fromName, error);
  if (int error = applyOwnerAndMode(target.get(), st)) return describe(toName, error);
  // Last, because creating the children changed the folder's times.
  if (int error = applyTimes(target.get(), st)) return describe(toName, error);
  return {};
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
  return {};
}

// The identity of what was just made under `toName`, for the whole-copy check.
Failure noteMade(int toDir, const std::string& toName, Copied& copied) {
  struct stat made;
  if (fstatat(toDir, toName.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0) return describe(toName, errno);
  noteCopy(copied, made);
  return {};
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

Failure copyEntry(int fromDir, const std::string& fromName, int toDir, const std::string& toName, bool forMove,
                  Copied& copied) {
  struct stat st;
  if (fstatat(fromDir, fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return describe(fromName, errno);
  copied.device = st.st_dev;
  copied.inode = st.st_ino;
  copied.directory = S_ISDIR(st.st_mode);
  switch (st.st_mode & S_IFMT) {
    case S_IFREG:
      return copyRegular(fromDir, fromName, st, toDir, toName, copied);
    case S_IFDIR:
      return copyDirectory(fromDir, fromName, st, toDir, toName, forMove, copied);
    case S_IFLNK:
      if (Failure failure = copySymlink(fromDir, fromName, st, toDir, toName); !failure.ok()) return failure;
      return noteMade(toDir, toName, copied);
    case S_IFIFO:
      if (Failure failure = copyFifo(st, toDir, toName); !failure.ok()) return failure;
      return noteMade(toDir, toName, copied);
    default:
      return FileError{0, fromName + ": device files and sockets cannot be copied"};
  }
}

constexpr std::string_view kTemporaryPrefix = ".volmira-copy-";
constexpr std::string_view kRemovalPrefix = ".volmira-removing-";
constexpr size_t kRandomDigits = 16;

std::string randomName(std::string_view prefix) {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name(prefix);
  uint64_t value = generator();
  for (size_t i = 0; i < kRandomDigits; ++i, value >>= 4) name += kDigits[value & 15];
  return name;
}

bool hasRandomName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kRandomDigits || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A private folder of ours inside `parent`, made on first use, where entries
// of `parent` go before they are removed. Whatever sits under an entry's name
// when it is moved here is what gets checked and removed: another process
// swapping that name afterwards changes nothing here. Removed when closed if
// empty; what could not be put back keeps it (and is found at the next start).
class RemovalFolder {
 public:
  explicit RemovalFolder(int parent, std::function<bool(const std::string&)> announce = {})
      : parent_(parent), announce_(std::move(announce)) {}
  ~RemovalFolder() { close(); }
  RemovalFolder(const RemovalFolder&) = delete;
  RemovalFolder& operator=(const RemovalFolder&) = delete;

  int open() {
    if (fd_.valid()) return 0;
    for (int attempt = 0;; ++attempt) {
      name_ = randomName(kRemovalPrefix);
      if (announce_ && !announce_(name_)) return ECANCELED;
      if (mkdirat(parent_, name_.c_str(), 0700) == 0) break;
      if (errno != EEXIST || attempt == 16) return errno;
    }
    fd_.reset(openat(parent_, name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd_.valid()) return errno;
    struct stat st;
    if (fstat(fd_.get(), &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
      close();
      return EPERM;
    }
    return 0;
  }
  int fd() const { return fd_.get(); }
  void close() {
    if (!fd_.valid()) return;
    fd_.reset();
    unlinkat(parent_, name_.c_str(), AT_REMOVEDIR);
  }

 private:
  int parent_;
  std::function<bool(const std::string&)> announce_;
  std::string name_;
  Descriptor fd_;
};

// Moves `name` of `parent` into `folder`, never replacing, and checks there
// that it is the object `expected` names (device and inode). Another object
// is put back under its name. Returns 0, ESTALE for another object, or an errno.
int stageEntry(int parent, const std::string& name, RemovalFolder& folder, const struct stat& expected,
               struct stat& staged) {
  if (int error = folder.open()) return error;
  step("staging entry", name);
  if (int error = renameNoReplaceAt(parent, name.c_str(), folder.fd(), name.c_str())) return error;
  if (fstatat(folder.fd(), name.c_str(), &staged, AT_SYMLINK_NOFOLLOW) == 0 && sameObject(staged, expected)) return 0;
  renameNoReplaceAt(folder.fd(), name.c_str(), parent, name.c_str());
  return ESTALE;
}

// Removes the entry `name` of `parent` and, for a folder, its entries, each
// moved first into a private folder beside it and checked there (see
// stageEntry). With `copied`, only the objects a copy took are removed and
// must be those; without, each entry must still be the object found there a
// moment before. Whatever is not removed goes back under its name, a folder
// with it. Goes on past a failure; returns the first errno (ESTALE: something
// had been replaced), or 0.
int removeStaged(int parent, const std::string& name, const Copied* copied, RemovalFolder& folder) {
  struct stat expected {};
  if (copied) {
    expected.st_dev = copied->device;
    expected.st_ino = copied->inode;
  } else if (fstatat(parent, name.c_str(), &expected, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno;
  }
  struct stat staged;
  if (int error = stageEntry(parent, name, folder, expected, staged)) return error;
  const auto putBack = [&](int error) {
    renameNoReplaceAt(folder.fd(), name.c_str(), parent, name.c_str());
    return error;
  };
  if (!S_ISDIR(staged.st_mode)) {
    step("removing entry", name);
    return unlinkat(folder.fd(), name.c_str(), 0) == 0 ? 0 : putBack(errno);
  }
  int first = 0;
  {
    Descriptor directory(openat(folder.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened;
    if (!directory.valid()) return putBack(errno);
    if (fstat(directory.get(), &opened) != 0 || !sameObject(opened, staged)) return putBack(ESTALE);
    RemovalFolder inner(directory.get());
    if (copied) {
      for (const Copied& child : copied->children) {
        const int error = removeStaged(directory.get(), child.name, &child, inner);
        if (first == 0) first = error;
      }
    } else {
      std::vector<std::string> names;
      if (FileResult error = readDirectoryNames(directory.get(), names); !error.ok()) return putBack(error.code());
      for (const std::string& child : names) {
        const int error = removeStaged(directory.get(), child, nullptr, inner);
        if (first == 0) first = error;
      }
    }
  }
  if (first != 0) return putBack(first);
  return unlinkat(folder.fd(), name.c_str(), AT_REMOVEDIR) == 0 ? 0 : putBack(errno);
}

// Removes `name` in `dir` and everything below it, never following links,
// through a private folder (removeStaged). Returns 0 or the first errno.
int removeTreeAt(int dir, const std::string& name) {
  RemovalFolder folder(dir);
  return removeStaged(dir, name, nullptr, folder);
}

// A removal folder a kill left: its entries go back under their names, and
// so, below each folder among them, do those of the removal folders the kill
// left there. Nothing is removed but the emptied folders. True when it is gone.
bool putBackLeftoverRemoval(int parent, const std::string& name) {
  Descriptor folder(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!folder.valid() || fstat(folder.get(), &st) != 0 || st.st_uid != geteuid()) return false;
  std::vector<std::string> entries;
  if (!readDirectoryNames(folder.get(), entries).ok()) return false;
  for (const std::string& entry : entries) {
    Descriptor inside(openat(folder.get(), entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<std::string> names;
    if (inside.valid() && readDirectoryNames(inside.get(), names).ok()) {
      for (const std::string& child : names)
        if (hasRandomName(child, kRemovalPrefix)) putBackLeftoverRemoval(inside.get(), child);
    }
    renameNoReplaceAt(folder.get(), entry.c_str(), parent, entry.c_str());
  }
  return unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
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

FileResult renameWithoutReplacing(const std::string& source, const std::string& target) {
  std::string sourceLeaf;
  std::string targetLeaf;
  Descriptor sourceParent(openParentWithoutFollowing(source, sourceLeaf));
  if (!sourceParent.valid()) return systemError(errno);
  Descriptor targetParent(openParentWithoutFollowing(target, targetLeaf));
  if (!targetParent.valid()) return systemError(errno);
  return asResult(renameNoReplaceAt(sourceParent.get(), sourceLeaf.c_str(), targetParent.get(), targetLeaf.c_str()));
}

namespace {

// The source's path still leads to the folder that was opened and, in it, to
// the object that was copied; else the source moved or was replaced
// meanwhile, and the item is left where it is.
bool stillLeadsTo(const std::string& source, int sourceParent, const std::string& sourceName, const Copied& copied) {
  std::string leaf;
  Descriptor reopened(openParentWithoutFollowing(source, leaf));
  struct stat parentNow, parentThen, itemNow;
  return reopened.valid() && fstat(reopened.get(), &parentNow) == 0 && fstat(sourceParent, &parentThen) == 0 &&
         sameObject(parentNow, parentThen) &&
         fstatat(sourceParent, sourceName.c_str(), &itemNow, AT_SYMLINK_NOFOLLOW) == 0 &&
         itemNow.st_dev == copied.device && itemNow.st_ino == copied.inode;
}

// The copy under `name` in `folder` is still what the copy made: the very
// objects (by descriptor, never following a link), each folder holding
// exactly the entries copied into it, each file the length written.
bool stillWhole(int folder, const std::string& name, const Copied& copied) {
  struct stat st;
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != copied.copyDevice ||
      st.st_ino != copied.copyInode || (st.st_mode & S_IFMT) != copied.copyType) {
    return false;
  }
  if (copied.copyType == S_IFREG) return st.st_size == copied.copySize;
  if (copied.copyType != S_IFDIR) return true;
  Descriptor directory(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat opened;
  if (!directory.valid() || fstat(directory.get(), &opened) != 0 || !sameObject(opened, st)) return false;
  std::vector<std::string> names;
  if (!readDirectoryNames(directory.get(), names).ok()) return false;
  if (names.size() != copied.children.size()) return false;
  std::vector<std::string> expected;
  expected.reserve(copied.children.size());
  for (const Copied& child : copied.children) expected.push_back(child.name);
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  if (names != expected) return false;
  for (const Copied& child : copied.children)
    if (!stillWhole(directory.get(), child.name, child)) return false;
  return true;
}

// Copies `source` to a temporary name beside `target`, renames the finished
// copy to `target` and, for a move, removes the source. Both folders are
// opened without following links and kept open, so every step acts on the
// folders that were checked; a move makes sure before placing the copy that
// the source's path still leads to the copied object, and then removes only
// the objects it copied.
Failure transfer(const std::string& source, const std::string& target, const TransferSteps& steps, bool move) {
  std::string sourceName;
  std::string targetName;
  Descriptor sourceParent(openParentWithoutFollowing(source, sourceName));
  if (!sourceParent.valid()) return describe(source, errno);
  Descriptor targetParent(openParentWithoutFollowing(target, targetName));
  if (!targetParent.valid()) return describe(target, errno);
  if (sourceName.empty() || sourceName == "." || sourceName == ".." || targetName.empty() || targetName == "." ||
      targetName == "..") {
    return describe(source, EINVAL);
  }
  struct stat st;
  if (fstatat(targetParent.get(), targetName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return describe(target, EEXIST);
  if (fstatat(sourceParent.get(), sourceName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return describe(source, errno);
  if (S_ISDIR(st.st_mode) && isSameOrInside(resolvingSymlinks(target), resolvingSymlinks(source))) {
    return describe(source, EINVAL);
  }
  // A move must be able to take the source away, so a full copy is not left
  // behind next to an untouched original.
  if (move && faccessat(sourceParent.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) return describe(source, errno);

  std::string temporary;
  for (int attempt = 0;; ++attempt) {
    temporary = randomName(kTemporaryPrefix);
    struct stat existing;
    if (fstatat(targetParent.get(), temporary.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) break;
    if (attempt == 16) return describe(target, EEXIST);
  }
  if (steps.staging && !steps.staging(appendingComponent(parentPath(target), temporary))) {
    return FileError{ECANCELED, sourceName + ": not copied, because the copy could not be recorded"};
  }
  Copied copied;
  if (Failure failure = copyEntry(sourceParent.get(), sourceName, targetParent.get(), temporary, move, copied);
      !failure.ok()) {
    removeTreeAt(targetParent.get(), temporary);
    // The temporary name means nothing to the reader; name the target instead.
    FileError error = failure.error();
    if (error.text.starts_with(temporary)) error.text.replace(0, temporary.size(), targetName);
    return error;
  }
  step("placing");
  if (!stillWhole(targetParent.get(), temporary, copied)) {
    // Something else was at work in the copy (or removed it): it is not
    // placed, the source stays, and nothing is removed, not even the copy,
    // whose journal line lets the next start settle it.
    return FileError{0, sourceName + ": " + kCopyChangedReason, FileError::Kind::copyChanged};
  }
  if (move && !stillLeadsTo(source, sourceParent.get(), sourceName, copied)) {
    removeTreeAt(targetParent.get(), temporary);
    return FileError{0, sourceName + ": changed while being moved"};
  }
  if (int error = renameNoReplaceAt(targetParent.get(), temporary.c_str(), targetParent.get(), targetName.c_str())) {
    removeTreeAt(targetParent.get(), temporary);
    return describe(target, error);
  }
  const bool recorded = !steps.placed || steps.placed();
  if (!move) return {};
  if (!recorded)
    return FileError{ECANCELED,
                     sourceName + ": moved, but the original was kept, because the move could not be recorded"};
  step("removing");
  // The removal folder is announced like the temporary copy, so that a kill
  // during the removal leaves nothing hidden: the next start puts its
  // entries back.
  RemovalFolder folder(sourceParent.get(), [&](const std::string& name) {
    return !steps.staging || steps.staging(appendingComponent(parentPath(source), name));
  });
  const int removal = removeStaged(sourceParent.get(), sourceName, &copied, folder);
  folder.close();
  if (removal != 0) {
    // The copy is whole at the target; what is left of the source stays.
    return FileError{removal, sourceName + ": moved, but the original could not be removed completely (" +
                                  (removal == ESTALE      ? std::string("it changed meanwhile")
                                   : removal == ECANCELED ? std::string("its removal could not be recorded")
                                                          : std::string(std::strerror(removal))) +
                                  ")"};
  }
  return {};
}

}  // namespace

FileResult copyItem(const std::string& source, const std::string& target, const TransferSteps& steps) {
  return transfer(absolutePath(source), absolutePath(target), steps, false);
}

FileResult moveItem(const std::string& sourcePath, const std::string& targetPath, const TransferSteps& steps) {
  const std::string source = absolutePath(sourcePath);
  const std::string target = absolutePath(targetPath);
  const int error = renameWithoutReplacing(source, target).code();
  if (error == 0) {
    if (steps.placed) steps.placed();
    return {};
  }
  if (error == EEXIST || error == ENOTEMPTY) return describe(target, EEXIST);
  if (error != EXDEV) return describe(source, error);
  return transfer(source, target, steps, true);
}

FileResult removeCheckedEntry(int folderFd, const std::string& name, uint64_t device, uint64_t inode) {
  struct stat expected {};
  expected.st_dev = static_cast<dev_t>(device);
  expected.st_ino = static_cast<ino_t>(inode);
  RemovalFolder folder(folderFd);
  struct stat staged;
  if (int error = stageEntry(folderFd, name, folder, expected, staged)) return systemError(error);
  if (S_ISDIR(staged.st_mode)) {
    renameNoReplaceAt(folder.fd(), name.c_str(), folderFd, name.c_str());
    return systemError(EISDIR);
  }
  if (unlinkat(folder.fd(), name.c_str(), 0) == 0) return {};
  const int error = errno;
  renameNoReplaceAt(folder.fd(), name.c_str(), folderFd, name.c_str());
  return systemError(error);
}

bool removeOwnFile(const std::string& path) {
  std::string name;
  Descriptor parent(openParentWithoutFollowing(absolutePath(path), name));
  struct stat st;
  if (!parent.valid() || fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      st.st_uid != geteuid()) {
    return false;
  }
  return removeCheckedEntry(parent.get(), name, st.st_dev, st.st_ino).ok();
}

bool removeIfSame(const std::string& path, uint64_t device, uint64_t inode) {
  std::string name;
  Descriptor parent(openParentWithoutFollowing(absolutePath(path), name));
  return parent.valid() && removeCheckedEntry(parent.get(), name, device, inode).ok();
}

bool isTemporaryCopyName(std::string_view name) { return hasRandomName(name, kTemporaryPrefix); }

bool isRemovalFolderName(std::string_view name) { return hasRandomName(name, kRemovalPrefix); }

bool removeLeftoverCopy(const std::string& path) {
  std::string name;
  Descriptor parent(openParentWithoutFollowing(absolutePath(path), name));
  if (!parent.valid()) return false;
  if (isRemovalFolderName(name)) return putBackLeftoverRemoval(parent.get(), name);
  if (!isTemporaryCopyName(name)) return false;
  struct stat st;
  if (fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != geteuid()) return false;
  return removeTreeAt(parent.get(), name) == 0;
}

void setTransferStepHookForTesting(TransferStepHook hook) { stepHook() = std::move(hook); }

bool itemExists(const std::string& path) {
  FileStatus status;
  return statNoFollow(path, status).ok();
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

FileResult writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return systemError(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

}  // namespace volmira::platform
