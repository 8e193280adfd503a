#pragma once
// Folders kept open for their subfolders, so that each subfolder is opened by
// name relative to its parent rather than by resolving its whole path again.
// Only so many are held: a new one takes the place of the oldest (the
// shallowest, in a depth-first walk), and when descriptors run out they are
// all released. A subfolder whose parent was released is reopened from its
// nearest ancestor still held, by the names between them, so that a deep
// chain costs the same with one held folder as with many.
#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/ThreadSafety.h"
#include "scan/FileIdentity.h"

namespace volmira {

namespace detail {
struct PathText;
}

class OpenFolder;

class HeldFolders {
 public:
  // `rootPath` is the folder the walk starts from, reopened when no folder
  // above the one wanted is held, and used only while it is `rootIdentity`.
  // At most `limit` folders are held at once.
  HeldFolders(std::string rootPath, FileIdentity rootIdentity, int limit);
  HeldFolders(const HeldFolders&) = delete;
  HeldFolders& operator=(const HeldFolders&) = delete;

  // Takes `fd`, the open folder at `path`, to be held for its subfolders when
  // room can be made (then `fd` becomes -1); null when not held, `fd` then
  // still the caller's.
  std::shared_ptr<OpenFolder> hold(int& fd, detail::PathText* path) EXCLUDES(lock_);
  // Opens the folder `name` at `path`, not following a link: below `parent`
  // while that is held, else from the nearest held folder above it, else
  // from the root, and only while it is `identity`. -1 with errno set
  // otherwise (ENOENT when replaced).
  int open(OpenFolder* parent, const std::string& name, const detail::PathText* path, const FileIdentity& identity)
      EXCLUDES(lock_);
  // After running out of descriptors: releases the held folders, holds fewer
  // from now on, and gives other threads a moment to close theirs. False once
  // waiting has not helped for a few seconds.
  bool relieve(int attempt) EXCLUDES(lock_);

 private:
  friend class OpenFolder;
  static constexpr int kNotHeld = -3;

  void enlist(OpenFolder* folder) EXCLUDES(lock_);
  void delist(OpenFolder* folder) EXCLUDES(lock_);
  // Closes every held folder not in use at this moment; returns how many.
  int releaseAll() EXCLUDES(lock_);
  // Makes room for one more folder, closing the oldest not in use when the
  // limit is reached; false when none can be held.
  bool admit() EXCLUDES(lock_);
  // Opens `name` in the held folder `path`; kNotHeld when it is not held.
  int openBelow(const detail::PathText* path, const std::string& name) EXCLUDES(lock_);
  int reopen(const detail::PathText* path, const FileIdentity& identity);
  // Takes `folder`'s descriptor into `closing` when it is not in use, and
  // forgets its path; the caller takes it off `folders_`.
  bool release(OpenFolder* folder, int& closing) REQUIRES(lock_);

  Mutex lock_;
  std::list<OpenFolder*> folders_ GUARDED_BY(lock_);  // oldest first
  // Each held folder's place in `folders_`, by its path.
  std::unordered_map<const detail::PathText*, std::list<OpenFolder*>::iterator> byPath_ GUARDED_BY(lock_);
  std::atomic<int> count_{0};
  std::atomic<int> limit_;
  const std::string rootPath_;
  const FileIdentity rootIdentity_;
};

// One held folder, shared by the pending subfolders listed from it.
class OpenFolder {
 public:
  OpenFolder(int descriptor, HeldFolders& folders, detail::PathText* folderPath);
  ~OpenFolder();
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  static constexpr int kReleased = -2;
  // Opens the subfolder `name`, not following a link; kReleased when this folder was released.
  int openChild(const char* name);

 private:
  friend class HeldFolders;
  // Marks the folder released unless it is in use; its descriptor is then the caller's to close.
  bool claim();

  // Threads opening below it right now, or -1 once released: siblings open
  // their folders side by side, and a folder in use is never released.
  std::atomic<int> users_{0};
  // -1 once released. Not under the lock: only the thread whose claim()
  // succeeded changes it, and no user is left to read it then.
  int fd_;
  HeldFolders& held_;
  detail::PathText* path_;  // retained, so that no other folder can take its address as a key
};

}  // namespace volmira
