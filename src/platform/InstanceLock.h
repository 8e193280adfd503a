#pragma once
// Locks held by a process for the rest of its life, released by the kernel
// when it ends (a kill included): one window per state folder, and short
// locks around a read and rewrite of a shared file.
#include <string>

namespace volmira::platform {

enum class InstanceLock {
  held,         // this process holds it (now or since earlier)
  taken,        // another process holds it
  unavailable,  // the lock file could not be made or opened
};

// Takes an exclusive advisory lock (flock, on its own open file description)
// on the regular file `name` in the open folder `folder`, made with mode 0600
// when missing, without waiting, and keeps it until the process ends. `key`
// names the lock within the process: asking again for a key already held
// answers held without touching the file. The descriptor is closed on exec,
// so no child keeps the lock alive.
InstanceLock lockForProcess(int folder, const std::string& name, const std::string& key);

// Whether this process holds the lock named `key`.
bool holdsLock(const std::string& key);

// An exclusive lock on an open folder for the scope (flock, waiting for it),
// taken around a read and rewrite that another process could interleave
// with. It keeps a duplicate of the descriptor, so the caller may close its
// own at any time. Errors are ignored: without locks it still works as it
// did alone.
class FolderLock {
 public:
  explicit FolderLock(int folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int folder_;
  bool locked_ = false;
};

}  // namespace volmira::platform
