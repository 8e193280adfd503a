/*
 * Keeps directory descriptors open up to a limit, so that children can be opened by name relative
 * to them. Holding a folder first makes room, closing the earliest held idle one if needed, then
 * registers it in a list and a path index under one lock. Opening goes through the parent's
 * descriptor; once that is released, a walk starts from the nearest ancestor still held, or from
 * the root, and checks what it reaches. Lowering the limit also closes the idle folders.
 */
#include "scan/HeldFolders.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/FileStatus.h"
#include "scan/EntryStorage.h"

namespace volmira {

using detail::PathText;

namespace {

// Device and inode decide; birth times are not compared.
bool sameObject(int fd, const FileIdentity& identity) {
  platform::FileStatus status;
  return platform::statDescriptor(fd, status).ok() && static_cast<int32_t>(status.device) == identity.device &&
         status.inode == identity.inode;
}

int openChildAt(int fd, std::string_view name) {
  return openat(fd, std::string(name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

OpenFolder::OpenFolder(int descriptor, HeldFolders& folders, PathText* folderPath)
    : fd_(descriptor), held_(folders), path_(folderPath) {
  // The index is keyed by this pointer, so the reference must outlast the registration: taken
  // before enlisting, dropped after delisting.
  path_->retain();
  try {
    held_.enlist(this);
  } catch (...) {
    path_->release();
    throw;
  }
}

OpenFolder::~OpenFolder() {
  held_.delist(this);
  if (fd_ >= 0) {
    close(fd_);
    held_.count_.fetch_sub(1, std::memory_order_relaxed);
  }
  path_->release();
}

int OpenFolder::openChild(const char* name) {
  // `users_` counts the opens in progress, and -1 marks a released folder. Counting up first makes
  // claim() fail, so `fd_` cannot be closed during the openat.
  int count = users_.load(std::memory_order_relaxed);
  do {
    if (count < 0) return kReleased;
  } while (!users_.compare_exchange_weak(count, count + 1, std::memory_order_acquire, std::memory_order_relaxed));
  const int child = openat(fd_, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int saved = errno;
  users_.fetch_sub(1, std::memory_order_release);
  errno = saved;
  return child;
}

bool OpenFolder::claim() {
  int idle = 0;
  return users_.compare_exchange_strong(idle, -1, std::memory_order_acq_rel, std::memory_order_relaxed);
}

HeldFolders::HeldFolders(std::string rootPath, FileIdentity rootIdentity, int limit)
    : limit_(limit), rootPath_(std::move(rootPath)), rootIdentity_(rootIdentity) {}

void HeldFolders::enlist(OpenFolder* folder) {
  MutexLock guard(lock_);
  auto place = folders_.insert(folders_.end(), folder);
  try {
    byPath_.emplace(folder->path_, place);
  } catch (...) {
    folders_.erase(place);
    throw;
  }
  count_.fetch_add(1, std::memory_order_relaxed);
}

void HeldFolders::delist(OpenFolder* folder) {
  MutexLock guard(lock_);
  // A released folder was delisted then.
  auto found = byPath_.find(folder->path_);
  // The same path may meanwhile be held by a newer folder, whose registration must stay.
  if (found == byPath_.end() || *found->second != folder) return;
  folders_.erase(found->second);
  byPath_.erase(found);
}

// Needs `lock_` held. The caller closes `closing` and erases the list entry; `fd_` becomes -1 so
// that the destructor neither closes nor counts it again.
bool HeldFolders::release(OpenFolder* folder, int& closing) {
  // A folder being opened from right now is skipped; its user is about to finish.
  if (!folder->claim()) return false;
  closing = folder->fd_;
  folder->fd_ = -1;
  count_.fetch_sub(1, std::memory_order_relaxed);
  byPath_.erase(folder->path_);
  return true;
}

int HeldFolders::releaseAll() {
  int released = 0;
  MutexLock guard(lock_);
  for (auto it = folders_.begin(); it != folders_.end();) {
    int closing = -1;
    if (!release(*it, closing)) {
      ++it;
      continue;
    }
    close(closing);
    it = folders_.erase(it);
    ++released;
  }
  return released;
}

bool HeldFolders::admit() {
  const int most = limit_.load(std::memory_order_relaxed);
  if (most <= 0) return false;
  if (count_.load(std::memory_order_relaxed) < most) return true;
  int closing = -1;
  {
    MutexLock guard(lock_);
    for (auto it = folders_.begin(); it != folders_.end(); ++it) {
      if (release(*it, closing)) {
        folders_.erase(it);
        break;
      }
    }
  }
  if (closing < 0) return false;
  close(closing);  // outside the lock, which every folder's registration takes
  return true;
}

std::shared_ptr<OpenFolder> HeldFolders::hold(int& fd, PathText* path) {
  if (!admit()) return nullptr;
  auto open = std::make_shared<OpenFolder>(fd, *this, path);
  // Ownership passes only here: when nothing is admitted or the construction throws, the caller
  // still has its descriptor.
  fd = -1;
  return open;
}

int HeldFolders::openBelow(const PathText* path, const std::string& name) {
  MutexLock guard(lock_);
  auto found = byPath_.find(path);
  if (found == byPath_.end()) return kNotHeld;
  const int fd = (*found->second)->openChild(name.c_str());
  return fd == OpenFolder::kReleased ? kNotHeld : fd;
}

int HeldFolders::open(OpenFolder* parent, const std::string& name, const PathText* path, const FileIdentity& identity) {
  const int fd = parent ? parent->openChild(name.c_str()) : OpenFolder::kReleased;
  return fd == OpenFolder::kReleased ? reopen(path, identity) : fd;
}

int HeldFolders::reopen(const PathText* path, const FileIdentity& identity) {
  // With only /r/a held, reopening /r/a/b/c collects c, then b, opens b from a, and the loop
  // further down opens c.
  std::vector<const PathText*> below;  // from the folder up to, not including, where the walk starts
  int fd = -1;
  for (const PathText* at = path; at->parent; at = at->parent) {
    below.push_back(at);
    fd = openBelow(at->parent, std::string(at->part()));
    if (fd != kNotHeld) break;
  }
  if (fd == kNotHeld || below.empty()) {
    fd = platform::openDirectory(rootPath_);
    if (fd >= 0 && !sameObject(fd, rootIdentity_)) {
      close(fd);
      errno = ENOENT;
      return -1;
    }
    if (fd >= 0 && !below.empty()) {
      const int next = openChildAt(fd, below.back()->part());
      const int saved = errno;
      close(fd);
      fd = next;
      // close() may change errno, and callers need the reason the open failed.
      errno = saved;
    }
  }
  if (fd < 0) return -1;
  // `below.back()` is open now; down from there, one name at a time.
  for (size_t i = below.size(); i > 1; --i) {
    const int next = openChildAt(fd, below[i - 2]->part());
    const int saved = errno;
    close(fd);
    if (next < 0) {
      errno = saved;
      return -1;
    }
    fd = next;
  }
  // The names may lead to another folder by now; that counts as the wanted one being gone.
  if (!sameObject(fd, identity)) {
    close(fd);
    errno = ENOENT;
    return -1;
  }
  return fd;
}

bool HeldFolders::relieve(int attempt) {
  // Read before releaseAll() lowers it: with 200 held and a limit of 256, the new limit is 100.
  // Only a first attempt that closed something returns at once; others sleep a millisecond, giving
  // busy folders time to finish, until attempt 3000 gives up.
  const int before = count_.load(std::memory_order_relaxed);
  // One folder stays allowed: a chain needs no more to be walked in linear time.
  limit_.store(std::max(1, std::min(limit_.load(std::memory_order_relaxed), before / 2)), std::memory_order_relaxed);
  if (releaseAll() > 0 && attempt == 0) return true;
  if (attempt >= 3000) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

}  // namespace volmira
