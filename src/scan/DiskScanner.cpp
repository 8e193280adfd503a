#include "scan/DiskScanner.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <list>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>

#include "platform/Descriptors.h"
#include "platform/DirectoryListing.h"
#include "platform/FileStatus.h"
#include "platform/ListedEntry.h"
#include "platform/Locations.h"
#include "platform/Paths.h"
#include "platform/WorkerPool.h"
#include "scan/EntryStorage.h"

namespace volmira {

using detail::EntryFactory;
using detail::NodeShape;
using detail::PathText;
using platform::FileStatus;

// Throttles progress: only every 256th item is considered, and then only when
// more than a quarter of a second has passed since the last report. Listing
// threads count in batches, so they do not contend on one counter per item.
struct ProgressGate {
  static constexpr int64_t kStep = 256;
  std::atomic<int64_t> count{0};
  std::mutex lock;  // guards last and reported; a thread that finds it taken skips its report
  std::chrono::steady_clock::time_point last{};
  bool reported = false;

  // Counts `items`; when that passes a multiple of 256, offers a report of that multiple.
  template <typename PathOf>
  void add(int64_t items, const ScanProgress& progress, PathOf pathOf) {
    const int64_t before = count.fetch_add(items, std::memory_order_relaxed);
    const int64_t after = before + items;
    if (after / kStep > before / kStep) report(progress, after / kStep * kStep, pathOf);
  }
  // The path is built only for a report that is made: in a deep tree it is long.
  template <typename PathOf>
  void report(const ScanProgress& progress, int64_t value, PathOf pathOf) {
    if (!progress) return;
    std::unique_lock guard(lock, std::try_to_lock);
    if (!guard.owns_lock()) return;
    auto now = std::chrono::steady_clock::now();
    if (reported && now - last <= std::chrono::milliseconds(250)) return;
    reported = true;
    last = now;
    progress(value, pathOf());
  }
};

// The folders left out by the user, and what the walk threads left out.
struct LeftOutLog {
  std::vector<std::string> folders;
  // Each left-out folder's name under its parent folder's path.
  std::unordered_map<std::string, std::vector<std::string>> byParent;
  std::mutex lock;  // guards found
  std::vector<DiskScanner::LeftOut> found;

  void record(std::string path, bool byUser, bool otherDevice) {
    std::lock_guard guard(lock);
    found.push_back({std::move(path), byUser, otherDevice});
  }
  // The left-out names inside the folder at `path`, if any.
  const std::vector<std::string>* namesIn(const std::string& path) const {
    auto it = byParent.find(path);
    return it == byParent.end() ? nullptr : &it->second;
  }
  bool covers(std::string_view path) const {
    for (const std::string& folder : folders)
      if (platform::isSameOrInside(path, folder)) return true;
    return false;
  }
};

namespace {

const std::array<std::string_view, 7> kPrivateLibraryFolders = {
    "Mail", "Messages", "Photos", "Mobile Documents", "CloudStorage", "Keychains", "Accounts"};

bool isPrivateLibraryFolder(std::string_view name) {
  return std::find(kPrivateLibraryFolders.begin(), kPrivateLibraryFolders.end(), name) != kPrivateLibraryFolders.end();
}

FileIdentity identityOf(const FileStatus& status) { return FileIdentity::from(status); }

// Folders kept open for their subfolders, so that each subfolder is opened by
// name relative to its parent rather than by resolving its whole path again.
// Only so many are held: a new one takes the place of the oldest (the
// shallowest, in a depth-first walk), and when descriptors run out they are
// all released. A subfolder whose parent was released is reopened from its
// nearest ancestor still held, by the names between them, so that a deep
// chain costs the same with one held folder as with many.
struct OpenFolder;
struct HeldFolders {
  // Guards folders and byPath, and each folder's place and registration.
  std::mutex lock;
  std::list<OpenFolder*> folders;  // oldest first
  std::unordered_map<const PathText*, OpenFolder*> byPath;
  std::atomic<int> count{0};
  std::atomic<int> limit{1};

  // Closes every held folder not in use at this moment; returns how many.
  int releaseAll();
  // Makes room for one more folder, closing the oldest not in use when the
  // limit is reached; false when none can be held.
  bool admit();
  // Opens `name` in the held folder `path`; kNotHeld when it is not held.
  int openBelow(const PathText* path, const std::string& name);
  static constexpr int kNotHeld = -3;

 private:
  // With `lock` held: takes `folder`'s descriptor into `closing` when it is not in use.
  bool release(OpenFolder* folder, int& closing);
};

struct OpenFolder {
  // Threads opening below it right now, or -1 once released: siblings open
  // their folders side by side, and a folder in use is never released.
  std::atomic<int> users{0};
  int fd;  // -1 once released
  HeldFolders& held;
  PathText* path;  // retained, so that no other folder can take its address as a key
  std::list<OpenFolder*>::iterator place;
  bool registered = false;

  OpenFolder(int descriptor, HeldFolders& folders, PathText* folderPath)
      : fd(descriptor), held(folders), path(folderPath) {
    path->retain();
    std::lock_guard guard(held.lock);
    try {
      held.byPath[path] = this;
      place = held.folders.insert(held.folders.end(), this);
    } catch (...) {
      held.byPath.erase(path);
      path->release();
      throw;
    }
    registered = true;
    held.count.fetch_add(1, std::memory_order_relaxed);
  }
  ~OpenFolder() {
    {
      std::lock_guard guard(held.lock);
      if (registered) {
        held.folders.erase(place);
        held.byPath.erase(path);
      }
    }
    if (fd >= 0) {
      close(fd);
      held.count.fetch_sub(1, std::memory_order_relaxed);
    }
    path->release();
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  static constexpr int kReleased = -2;
  // Opens the subfolder `name`, not following a link; kReleased when this folder was released.
  int openChild(const char* name) {
    int count = users.load(std::memory_order_relaxed);
    do {
      if (count < 0) return kReleased;
    } while (!users.compare_exchange_weak(count, count + 1, std::memory_order_acquire, std::memory_order_relaxed));
    const int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int saved = errno;
    users.fetch_sub(1, std::memory_order_release);
    errno = saved;
    return child;
  }
  // Marks the folder released unless it is in use; its descriptor is then the caller's to close.
  bool claim() {
    int idle = 0;
    return users.compare_exchange_strong(idle, -1, std::memory_order_acq_rel, std::memory_order_relaxed);
  }
};

bool HeldFolders::release(OpenFolder* folder, int& closing) {
  // A folder being opened from right now is skipped; its user is about to finish.
  if (!folder->claim()) return false;
  closing = folder->fd;
  folder->fd = -1;
  folder->registered = false;
  count.fetch_sub(1, std::memory_order_relaxed);
  byPath.erase(folder->path);
  return true;
}

int HeldFolders::releaseAll() {
  int released = 0;
  std::lock_guard guard(lock);
  for (auto it = folders.begin(); it != folders.end();) {
    OpenFolder* folder = *it;
    int closing = -1;
    if (!release(folder, closing)) {
      ++it;
      continue;
    }
    close(closing);
    it = folders.erase(it);
    ++released;
  }
  return released;
}

bool HeldFolders::admit() {
  const int most = limit.load(std::memory_order_relaxed);
  if (most <= 0) return false;
  if (count.load(std::memory_order_relaxed) < most) return true;
  int closing = -1;
  {
    std::lock_guard guard(lock);
    for (auto it = folders.begin(); it != folders.end(); ++it) {
      if (release(*it, closing)) {
        folders.erase(it);
        break;
      }
    }
  }
  if (closing < 0) return false;
  close(closing);  // outside the lock, which every folder's registration takes
  return true;
}

int HeldFolders::openBelow(const PathText* path, const std::string& name) {
  std::lock_guard guard(lock);
  auto found = byPath.find(path);
  if (found == byPath.end()) return kNotHeld;
  const int fd = found->second->openChild(name.c_str());
  return fd == OpenFolder::kReleased ? kNotHeld : fd;
}

struct PendingDir {
  PathText* path;                      // handed over to the directory's node (then null)
  uintptr_t* target;                   // the parent's slot (or the root holder) that receives the node
  detail::EntryNode* parentNode;       // the unfinished node holding `target`; null for the root
  std::shared_ptr<OpenFolder> parent;  // when set, the open parent folder
  int64_t ownBytes;
  int64_t modifiedSeconds;
  FileIdentity identity;

  // Takes over `path`'s reference, also when it throws.
  static PendingDir* make(PathText* path, const FileStatus& status, uintptr_t* target) {
    void* memory = nullptr;
    try {
      memory = detail::allocateScratchMemory(sizeof(PendingDir));
    } catch (const std::bad_alloc&) {
      path->release();
      throw;
    }
    auto* dir = new (memory) PendingDir;
    dir->path = path;
    dir->target = target;
    dir->parentNode = nullptr;
    dir->ownBytes = status.allocatedBytes();
    dir->modifiedSeconds = status.modifiedSeconds;
    dir->identity = FileIdentity::from(status);
    return dir;
  }
  static void destroy(PendingDir* dir) {
    if (dir->path) dir->path->release();
    dir->~PendingDir();
    detail::freeScratchMemory(dir, sizeof(PendingDir));
  }
};

// During the walk a directory's node is allocated with room for every listed
// name, and its child slots hold tagged pointers until the node is finished.
enum SlotKind : uintptr_t { kLeaf = 0, kLinkedLeaf = 1, kDirectory = 2, kDenied = 3, kKindMask = 3 };

uintptr_t tagged(const void* pointer, SlotKind kind) { return reinterpret_cast<uintptr_t>(pointer) | kind; }
SlotKind kindOf(uintptr_t slot) { return static_cast<SlotKind>(slot & kKindMask); }
template <typename T>
T* untagged(uintptr_t slot) {
  return reinterpret_cast<T*>(slot & ~uintptr_t(kKindMask));
}
uintptr_t* slotsOf(detail::EntryNode* node) { return reinterpret_cast<uintptr_t*>(node->children()); }

// Until a directory is sealed, the place of its `modified` date holds how many
// of its slots need the walk-order pass (subdirectories, hard links, denied
// items), so that pass can skip plain folders of files.
void setOrderedSlots(detail::EntryNode* node, uint64_t count) { std::memcpy(node->body(), &count, sizeof count); }
uint64_t orderedSlots(const detail::EntryNode* node) {
  uint64_t count;
  std::memcpy(&count, node->body(), sizeof count);
  return count;
}
// One of the parent's subfolders was finished while listed: the walk-order
// pass has one slot less to visit there. Sibling folders may end at once.
void settledEarly(detail::EntryNode* parent) {
  __atomic_fetch_sub(reinterpret_cast<uint64_t*>(parent->body()), 1, __ATOMIC_RELAXED);
}

Entry leafNode(PathText* parent, std::string_view leaf, const FileStatus& status, int64_t bytes) {
  NodeShape shape;
  shape.path = parent;
  shape.leaf = leaf;
  shape.bytes = bytes;
  shape.directory = status.isDirectory();
  shape.itemModified = dateFromUnixSeconds(status.modifiedSeconds);
  shape.modified = shape.itemModified;
  shape.identity = identityOf(status);
  if (!shape.directory) {
    shape.purgeable = status.purgeable;
    // Its allocated bytes stay what the disk holds; the length is what iCloud keeps.
    if (status.dataless()) shape.datalessLength = status.size;
  }
  return EntryFactory::make(shape, nullptr, 0);
}

// The unfinished node of a pending directory, with room for `capacity` children.
detail::EntryNode* skeletonNode(PendingDir* dir, size_t capacity, bool unreadable) {
  NodeShape shape;
  shape.path = dir->path;
  shape.directory = true;
  shape.unreadable = unreadable;
  shape.bytes = dir->ownBytes;
  shape.itemModified = dateFromUnixSeconds(dir->modifiedSeconds);
  shape.modified = shape.itemModified;
  shape.identity = dir->identity;
  detail::EntryNode* node = EntryFactory::skeleton(shape, capacity);
  dir->path->release();  // the node holds its own reference
  dir->path = nullptr;
  return node;
}

constexpr uint32_t kInsertionSortLimit = 24;

// Sorts, sums and seals a directory whose children are all finished.
void finishDirectory(detail::EntryNode* node) {
  uintptr_t* slots = slotsOf(node);
  const uint32_t listed = node->childCount();
  // Sort the bare node pointers; handles are made only once they are in place.
  auto** nodes = reinterpret_cast<detail::EntryNode**>(slots);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < listed; ++i) {
    if (slots[i] == 0) continue;  // a denied item, already counted
    nodes[kept++] = untagged<detail::EntryNode>(slots[i]);
  }
  // Most folders hold a few items: sorted in place, without the buffer a stable sort allocates.
  if (kept <= kInsertionSortLimit) {
    for (uint32_t i = 1; i < kept; ++i) {
      detail::EntryNode* moving = nodes[i];
      uint32_t at = i;
      for (; at > 0 && nodes[at - 1]->bytes() < moving->bytes(); --at) nodes[at] = nodes[at - 1];
      nodes[at] = moving;
    }
  } else {
    std::stable_sort(nodes, nodes + kept,
                     [](const detail::EntryNode* a, const detail::EntryNode* b) { return a->bytes() > b->bytes(); });
  }
  int64_t bytes = node->bytes();
  Date modified = node->itemModified();
  for (uint32_t i = 0; i < kept; ++i) {
    bytes += nodes[i]->bytes();
    modified = std::max(modified, nodes[i]->modified());
  }
  Entry* children = node->children();
  for (uint32_t i = 0; i < kept; ++i) {
    detail::EntryNode* child = nodes[i];
    new (&children[i]) Entry(EntryFactory::adopt(child));
  }
  EntryFactory::seal(node, kept, bytes, modified);
}

// An unfinished directory being discarded keeps its parent in the place of its `modified` date.
void setParentLink(detail::EntryNode* node, detail::EntryNode* parent) {
  std::memcpy(node->body(), &parent, sizeof parent);
}
detail::EntryNode* parentLink(const detail::EntryNode* node) {
  detail::EntryNode* parent;
  std::memcpy(&parent, node->body(), sizeof parent);
  return parent;
}

// Frees a tree whose directories are not finished yet, without allocating
// (it runs when memory has run out): depth first, each directory's own child
// count marking how far it has been freed.
void discardUnfinished(detail::EntryNode* node) {
  setParentLink(node, nullptr);
  while (node) {
    uint32_t count = node->childCount();
    detail::EntryNode* below = nullptr;
    while (count > 0 && !below) {
      const uintptr_t slot = slotsOf(node)[--count];
      switch (kindOf(slot)) {
        case kLeaf:
        case kLinkedLeaf:
          detail::releaseNode(untagged<detail::EntryNode>(slot));
          break;
        case kDenied:
          delete untagged<std::string>(slot);
          break;
        case kDirectory:
          below = untagged<detail::EntryNode>(slot);
          break;
      }
    }
    EntryFactory::setChildCount(node, count);
    if (below) {
      setParentLink(below, node);
      node = below;
      continue;
    }
    detail::EntryNode* parent = parentLink(node);
    detail::releaseNode(node);
    node = parent;
  }
}

}  // namespace

// A file with more than one name, recorded by the listing thread that met it;
// the walk-order pass counts its bytes at the first name only.
struct DiskScanner::GroupMember {
  const detail::EntryNode* leaf;
  uint32_t linkCount;
};

namespace {
using GroupMember = DiskScanner::GroupMember;

int defaultThreadCount() {
  if (const char* text = std::getenv("VOLMIRA_SCAN_THREADS"); text && *text) {
    int value = std::atoi(text);
    if (value > 0) return std::min(value, 64);
  }
  // The walk threads block on one queue, so they stay the scanner's own; their
  // number comes from the shared worker budget.
  int available = platform::WorkerPool::shared().threadCount();
  // On few cores one extra thread keeps them busy while another waits for the queue.
  if (available <= 4) available += 1;
  return std::clamp(available, 1, 16);
}

// Runs `work` over `items` on up to `threads` threads, the helpers borrowed from the shared pool.
template <typename Work>
void parallelFor(const std::vector<detail::EntryNode*>& items, int threads, Work work) {
  constexpr size_t kChunk = 64;
  const int helpers = threads <= 1 || items.size() < 4 * kChunk
                          ? 0
                          : static_cast<int>(std::min<size_t>(threads, items.size() / kChunk)) - 1;
  platform::parallelForEach(items.size(), kChunk, helpers, [&](size_t i) { work(items[i]); });
}

}  // namespace

// The listing phase: directories are listed and their children's status read,
// in parallel. Hard-link sizes and the denied items are settled afterwards in
// walk order, and the nodes finished level by level, so that the result never
// depends on the number of threads.
struct DiskScanner::Walk {
  const StopFlag& state;
  ProgressGate& gate;
  const ScanProgress& progress;
  int32_t device;
  std::string userLibrary;
  // Items counted at once; one thread counts each item, exactly as a plain walk.
  int64_t countBatch;

  std::mutex lock;  // guards queue and pending; wake waits on it
  std::condition_variable wake;
  std::vector<PendingDir*> queue;
  size_t pending = 0;  // queued or being listed
  HeldFolders held;
  // The starting folder, from which a folder is reopened when its parent is not held open.
  std::string rootPath;
  FileIdentity rootIdentity;

  static bool sameObject(int fd, const FileIdentity& identity) {
    FileStatus status;
    return platform::statDescriptor(fd, status).ok() && static_cast<int32_t>(status.device) == identity.device &&
           status.inode == identity.inode;
  }

  // Opens the folder named by `path` from its nearest ancestor still held
  // open (else from the root), walking the names between them and following
  // no link, and only when it is still the scanned object; -1 with errno set
  // otherwise (ENOENT when replaced).
  int reopen(const PathText* path, const FileIdentity& identity) {
    std::vector<const PathText*> below;  // from the folder up to, not including, where the walk starts
    int fd = -1;
    for (const PathText* at = path; at->parent; at = at->parent) {
      below.push_back(at);
      fd = held.openBelow(at->parent, std::string(at->part()));
      if (fd != HeldFolders::kNotHeld) break;
    }
    if (fd == HeldFolders::kNotHeld || below.empty()) {
      fd = platform::openDirectory(rootPath);
      if (fd >= 0 && !sameObject(fd, rootIdentity)) {
        close(fd);
        errno = ENOENT;
        return -1;
      }
      if (fd >= 0 && !below.empty()) {
        const int next =
            openat(fd, std::string(below.back()->part()).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int saved = errno;
        close(fd);
        fd = next;
        errno = saved;
      }
    }
    if (fd < 0) return -1;
    // `below.back()` is open now; down from there, one name at a time.
    for (size_t i = below.size(); i > 1; --i) {
      const int next =
          openat(fd, std::string(below[i - 2]->part()).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      const int saved = errno;
      close(fd);
      if (next < 0) {
        errno = saved;
        return -1;
      }
      fd = next;
    }
    if (!sameObject(fd, identity)) {
      close(fd);
      errno = ENOENT;
      return -1;
    }
    return fd;
  }

  // After running out of descriptors: release the held folders, hold fewer from
  // now on, and give other threads a moment to close theirs. False once waiting
  // has not helped for a few seconds.
  bool relieve(int attempt) {
    const int before = held.count.load(std::memory_order_relaxed);
    // One folder stays allowed: a chain needs no more to be walked in linear time.
    held.limit.store(std::max(1, std::min(held.limit.load(std::memory_order_relaxed), before / 2)),
                     std::memory_order_relaxed);
    if (held.releaseAll() > 0 && attempt == 0) return true;
    if (attempt >= 3000) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }

  // Opens and lists one pending folder; retries when descriptors run out, so
  // that a lack of them never makes a folder unreadable. Returns the open
  // descriptor (names filled in) or -1 with `error` set.
  int openAndList(PendingDir* dir, const std::string& name, platform::DirectoryListing& listing, int& error) {
    for (int attempt = 0;; ++attempt) {
      int fd = dir->parent ? dir->parent->openChild(name.c_str()) : OpenFolder::kReleased;
      if (fd == OpenFolder::kReleased) fd = reopen(dir->path, dir->identity);
      error = fd < 0 ? errno : platform::listDirectoryWithStatus(fd, listing).code();
      if (error == 0) return fd;
      if (fd >= 0) close(fd);
      if (!platform::isOutOfDescriptors(error) || !relieve(attempt)) return -1;
    }
  }
  // Memory ran out: every thread stops, and the scan fails.
  std::atomic<bool> failed{false};

  bool halted() const { return failed.load(std::memory_order_relaxed) || state.stopped(); }

  // What one listing thread reuses from folder to folder.
  struct Scratch {
    std::vector<PendingDir*> found;
    // Names, and their statuses where the listing brought them along.
    platform::DirectoryListing listing;
    platform::NameList& names = listing.names;
    std::vector<GroupMember> members;
    std::vector<DiskScanner::ItemFacts> facts;
  };

  // One listed name into the next slot of `node`: a leaf, a pending
  // subfolder (queued in `found`), a denied item, or nothing at all (vanished,
  // another device). Throws std::bad_alloc with the slots so far still freeable.
  void addChild(detail::EntryNode* node, uint32_t& count, uint64_t& ordered, int fd, size_t index, Scratch& scratch,
                int64_t& uncounted) {
    PathText* const directoryPath = node->path;
    uintptr_t* slots = slotsOf(node);
    const char* name = scratch.names[index];
    FileStatus status;
    platform::SharingFacts unused;
    int error = platform::readListedEntry(fd, scratch.listing, index, false, status, unused);
    if (error == ENOENT) return;
    if (error != 0) {
      slots[count] = tagged(new std::string(directoryPath->joined(name)), kDenied);
      ++count;
      ++ordered;
      return;
    }
    if (static_cast<int32_t>(status.device) != device) {
      if (leftOut) leftOut->record(directoryPath->joined(name), false, true);
      return;
    }
    if (keepFacts) scratch.facts.push_back(factsOf(status));
    if (++uncounted == countBatch) {
      gate.add(uncounted, progress, [&] { return directoryPath->joined(name); });
      uncounted = 0;
    }
    if (status.isDirectory()) {
      PendingDir* child =
          PendingDir::make(PathText::child(directoryPath, name, static_cast<int32_t>(status.device), status.inode),
                           status, &slots[count]);
      child->parentNode = node;
      try {
        scratch.found.push_back(child);
      } catch (const std::bad_alloc&) {
        PendingDir::destroy(child);
        throw;
      }
      slots[count++] = 0;  // filled in when the directory is listed
      ++ordered;
      return;
    }
    const bool linked = status.linkCount >= 2;
    // Room first, so that the push below cannot throw once the leaf exists.
    if (linked && scratch.members.size() == scratch.members.capacity())
      scratch.members.reserve(std::max<size_t>(16, 2 * scratch.members.capacity()));
    Entry leaf = leafNode(directoryPath, name, status, status.allocatedBytes());
    detail::EntryNode* leafNodePointer = EntryFactory::take(leaf);
    slots[count++] = tagged(leafNodePointer, linked ? kLinkedLeaf : kLeaf);
    if (linked) {
      scratch.members.push_back({leafNodePointer, static_cast<uint32_t>(status.linkCount)});
      ++ordered;
    }
  }

  // Keeps the folder open for its subfolders while few folders are held open; closes it otherwise.
  void holdOrClose(int& fd, PathText* path, const std::vector<PendingDir*>& found) {
    if (!found.empty() && held.admit()) {
      auto open = std::make_shared<OpenFolder>(fd, held, path);
      fd = -1;
      for (PendingDir* child : found) child->parent = open;
    } else {
      close(fd);
      fd = -1;
    }
  }

  // Fills the node of a listed folder from its names.
  template <typename WholePath>
  void fillChildren(detail::EntryNode* node, uint32_t& count, int& fd, Scratch& scratch, const WholePath& path) {
    const bool isLibrary = node->path->equals(userLibrary);
    const std::vector<std::string>* userLeftOut =
        leftOut && !leftOut->byParent.empty() ? leftOut->namesIn(path()) : nullptr;
    int64_t uncounted = 0;
    uint64_t ordered = 0;
    for (size_t i = 0; i < scratch.names.size(); ++i) {
      if (isLibrary && isPrivateLibraryFolder(scratch.names[i])) {
        if (leftOut) leftOut->record(node->path->joined(scratch.names[i]), false, false);
        continue;
      }
      if (userLeftOut && std::find(userLeftOut->begin(), userLeftOut->end(), scratch.names[i]) != userLeftOut->end()) {
        leftOut->record(node->path->joined(scratch.names[i]), true, false);
        continue;
      }
      if (halted()) break;
      addChild(node, count, ordered, fd, i, scratch, uncounted);
    }
    holdOrClose(fd, node->path, scratch.found);
    if (uncounted > 0) gate.add(uncounted, progress, [&] { return path(); });
    EntryFactory::setChildCount(node, count);
    setOrderedSlots(node, ordered);
  }

  // Lists one directory into its node. When memory runs out it leaves what
  // it built reachable from the directory's slot (so that it can be freed)
  // and throws std::bad_alloc.
  void list(PendingDir* dir, Scratch& scratch) {
    // The whole path is built only when needed: building it for every folder
    // would cost the square of the depth.
    PathText* const directoryPath = dir->path;
    std::string pathText;
    auto path = [&]() -> const std::string& {
      if (pathText.empty()) pathText = directoryPath->whole();
      return pathText;
    };
    detail::EntryNode* node = nullptr;
    uint32_t count = 0;
    int fd = -1;
    bool filled = false;
    try {
      const bool stopped = halted();
      int listing = 0;
      if (!stopped) fd = openAndList(dir, std::string(directoryPath->part()), scratch.listing, listing);
      dir->parent.reset();
      if (listing == ENOENT || listing == ENOTDIR) {
        // Removed, or no longer a folder, since its parent was listed: left out
        // like an item that vanished before its status was read. A denied slot
        // without a path is dropped silently by the walk-order pass.
        *dir->target = kDenied;
        PendingDir::destroy(dir);
        return;
      }
      if (fd < 0) {
        node = skeletonNode(dir, 0, !stopped);
      } else {
        node = skeletonNode(dir, scratch.names.size(), false);
        fillChildren(node, count, fd, scratch, path);
        filled = true;
      }
    } catch (const std::bad_alloc&) {
      if (fd >= 0) close(fd);
      if (node) {
        EntryFactory::setChildCount(node, count);
        *dir->target = tagged(node, kDirectory);
      }
      PendingDir::destroy(dir);
      throw;
    }
    if (filled && dir->parentNode && !halted() && orderedSlots(node) == 0) {
      // Files only: nothing here waits for the walk-order pass, so the folder
      // is finished now, on this thread, while it is still in the cache. Its
      // parent's slot then holds it like a file's node.
      finishDirectory(node);
      settledEarly(dir->parentNode);
      *dir->target = tagged(node, kLeaf);
    } else {
      *dir->target = tagged(node, kDirectory);
    }
    PendingDir::destroy(dir);
  }

  // Every listing thread's group members, gathered as the threads end.
  std::vector<GroupMember> members{};
  std::mutex membersLock{};  // guards members
  LeftOutLog* leftOut = nullptr;
  bool keepFacts = false;
  std::vector<DiskScanner::ItemFacts> itemFacts{};
  std::mutex factsLock{};  // guards itemFacts

  static DiskScanner::ItemFacts factsOf(const FileStatus& status) {
    DiskScanner::ItemFacts facts;
    facts.device = static_cast<int32_t>(status.device);
    facts.links = static_cast<uint32_t>(std::min<uint64_t>(status.linkCount, (1u << 30) - 1));
    facts.regular = status.isRegular();
    facts.directory = status.isDirectory();
    facts.inode = status.inode;
    facts.apparent = status.size;
    facts.allocated = status.allocatedBytes();
    return facts;
  }

  void work() {
    Scratch scratch;
    std::vector<PendingDir*>& found = scratch.found;
    platform::NameList& names = scratch.names;
    // Handed over however the thread ends; a failed scan drops them with the tree.
    struct Handover {
      Walk& walk;
      std::vector<GroupMember>& mine;
      ~Handover() {
        std::lock_guard guard(walk.membersLock);
        if (walk.members.empty()) {
          walk.members.swap(mine);
        } else {
          try {
            walk.members.insert(walk.members.end(), mine.begin(), mine.end());
          } catch (const std::bad_alloc&) {
            walk.failed = true;
          }
        }
      }
    } handover{*this, scratch.members};
    struct FactsHandover {
      Walk& walk;
      std::vector<DiskScanner::ItemFacts>& mine;
      ~FactsHandover() {
        if (mine.empty()) return;
        std::lock_guard guard(walk.factsLock);
        try {
          walk.itemFacts.insert(walk.itemFacts.end(), mine.begin(), mine.end());
        } catch (const std::bad_alloc&) {
          walk.failed = true;
        }
      }
    } factsHandover{*this, scratch.facts};
    std::unique_lock guard(lock);
    for (;;) {
      wake.wait(guard, [&] { return !queue.empty() || pending == 0 || failed; });
      if (failed || queue.empty()) return;
      PendingDir* dir = queue.back();
      queue.pop_back();
      guard.unlock();
      // On the pool's worker, a search or file operation asked meanwhile runs now, not after the scan.
      platform::WorkerPool::shared().yieldToUrgent();
      found.clear();
      bool listed = true;
      try {
        list(dir, scratch);
      } catch (const std::bad_alloc&) {
        listed = false;
      }
      // A very wide folder's names are not kept for the rest of the walk.
      if (names.bytes.capacity() > (256u << 10)) scratch.listing = platform::DirectoryListing();
      guard.lock();
      if (listed && !failed) {
        try {
          // Reversed so that the first child is listed first (depth-first, for locality).
          queue.insert(queue.end(), found.rbegin(), found.rend());
        } catch (const std::bad_alloc&) {
          listed = false;
        }
      }
      if (!listed || failed) {
        // The queued folders are freed once every thread has stopped.
        failed = true;
        for (PendingDir* child : found) PendingDir::destroy(child);
        wake.notify_all();
        return;
      }
      pending += found.size();
      pending -= 1;
      if (pending == 0 || found.size() > 1)
        wake.notify_all();
      else if (!found.empty())
        wake.notify_one();
    }
  }

  void run(PendingDir* root, int threads) {
    try {
      queue.push_back(root);
    } catch (const std::bad_alloc&) {
      PendingDir::destroy(root);
      throw;
    }
    pending = 1;
    std::vector<std::thread> helpers;
    try {
      for (int i = 1; i < threads; ++i) helpers.emplace_back([this] { work(); });
    } catch (const std::exception&) {
      // Fewer threads when the system refuses more.
    }
    work();
    for (auto& helper : helpers) helper.join();
    for (PendingDir* dir : queue) PendingDir::destroy(dir);
    queue.clear();
  }
};

namespace {
// Frees the unfinished tree below `slot` unless released first.
struct UnfinishedTree {
  uintptr_t* slot;
  ~UnfinishedTree() {
    if (slot && kindOf(*slot) == kDirectory) discardUnfinished(untagged<detail::EntryNode>(*slot));
  }
};
}  // namespace

DiskScanner::DiskScanner(StopFlagRef state, ScanProgress progress)
    : state_(std::move(state)),
      progress_(std::move(progress)),
      threads_(defaultThreadCount()),
      gate_(std::make_unique<ProgressGate>()),
      leftOut_(std::make_unique<LeftOutLog>()) {}

DiskScanner::~DiskScanner() = default;

void DiskScanner::setLeftOutFolders(std::vector<std::string> paths) {
  leftOut_->byParent.clear();
  for (const std::string& path : paths) {
    if (path.size() < 2 || path[0] != '/') continue;
    leftOut_->byParent[platform::parentPath(path)].emplace_back(platform::lastPathComponent(path));
  }
  leftOut_->folders = std::move(paths);
}

std::vector<DiskScanner::ItemFacts> DiskScanner::takeItemFacts() {
  std::vector<ItemFacts> facts = std::move(facts_);
  facts_.clear();
  const auto before = [](const ItemFacts& a, const ItemFacts& b) {
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
  };
  // Pieces sorted side by side, then merged pairwise, also side by side.
  constexpr size_t kPiece = 1 << 16;
  const size_t pieces = (facts.size() + kPiece - 1) / kPiece;
  const int helpers = std::max(0, threads_ - 1);
  platform::parallelForEach(pieces, 1, helpers, [&](size_t i) {
    auto begin = facts.begin() + static_cast<std::ptrdiff_t>(i * kPiece);
    std::sort(begin, begin + static_cast<std::ptrdiff_t>(std::min(kPiece, facts.size() - i * kPiece)), before);
  });
  for (size_t width = kPiece; width < facts.size(); width *= 2) {
    const size_t merges = (facts.size() + 2 * width - 1) / (2 * width);
    platform::parallelForEach(merges, 1, helpers, [&](size_t i) {
      const size_t first = i * 2 * width;
      const size_t middle = std::min(facts.size(), first + width);
      const size_t last = std::min(facts.size(), first + 2 * width);
      std::inplace_merge(facts.begin() + static_cast<std::ptrdiff_t>(first),
                         facts.begin() + static_cast<std::ptrdiff_t>(middle),
                         facts.begin() + static_cast<std::ptrdiff_t>(last), before);
    });
  }
  return facts;
}

std::vector<DiskScanner::LeftOut> DiskScanner::leftOut() const {
  std::lock_guard guard(leftOut_->lock);
  std::vector<LeftOut> found = leftOut_->found;
  std::sort(found.begin(), found.end(), [](const LeftOut& a, const LeftOut& b) { return a.path < b.path; });
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

void DiskScanner::setThreadCount(int threads) { threads_ = std::max(1, threads); }

int64_t DiskScanner::count() const { return gate_->count.load(std::memory_order_relaxed); }

std::optional<Entry> DiskScanner::scan(const std::string& path, const std::optional<std::string>& name,
                                       std::optional<int32_t> device) {
  try {
    return scanItem(path, name, device);
  } catch (const std::bad_alloc&) {
    failed_ = true;
    return std::nullopt;
  }
}

std::optional<Entry> DiskScanner::scanItem(const std::string& path, const std::optional<std::string>& name,
                                           std::optional<int32_t> device) {
  if (state_->stopped()) return std::nullopt;
  if (leftOut_->covers(path)) {
    FileStatus found;
    if (platform::statNoFollow(path, found).ok()) leftOut_->record(path, true, false);
    return std::nullopt;
  }
  FileStatus status;
  if (platform::FileResult error = platform::statNoFollow(path, status); !error.ok()) {
    if (error.code() != ENOENT) {
      ++denied_;
      deniedPaths_.push_back(path);
    }
    return std::nullopt;
  }
  if (device && static_cast<int32_t>(status.device) != *device) return std::nullopt;
  if (!status.isDirectory()) return scanFile(path, status, name);

  gate_->add(1, progress_, [&] { return path; });
  uintptr_t rootSlot = 0;
  Walk walk{*state_,
            *gate_,
            progress_,
            device.value_or(static_cast<int32_t>(status.device)),
            platform::userLibraryPath(),
            threads_ > 1 ? 64 : 1,
            {},
            {},
            {},
            0,
            {},
            path,
            FileIdentity::from(status)};
  // Hold at most half of the descriptors left after each thread's few, and never more than 256.
  walk.held.limit = static_cast<int>(std::clamp<long>((platform::openFileLimit() - 16) / 2 - 3L * threads_, 1, 256));
  walk.leftOut = leftOut_.get();
  walk.keepFacts = keepFacts_;
  if (keepFacts_) facts_.push_back(Walk::factsOf(status));
  UnfinishedTree unfinished{&rootSlot};
  walk.run(PendingDir::make(PathText::make(path, static_cast<int32_t>(status.device), status.inode), status, &rootSlot),
           threads_);
  if (walk.failed) throw std::bad_alloc();
  if (keepFacts_) facts_.insert(facts_.end(), walk.itemFacts.begin(), walk.itemFacts.end());
  auto* root = kindOf(rootSlot) == kDirectory ? untagged<detail::EntryNode>(rootSlot) : nullptr;
  if (!root) return std::nullopt;  // vanished between its status and its listing

  std::vector<std::vector<detail::EntryNode*>> levels = settleInWalkOrder(root, walk.members);
  // Deepest first, so that every directory's children are finished before it.
  // Nothing below allocates any more.
  unfinished.slot = nullptr;
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) parallelFor(*level, threads_, finishDirectory);

  Entry entry = EntryFactory::adopt(root);
  if (name && *name != entry.name()) entry = entry.withName(*name);
  return entry;
}

std::optional<Entry> DiskScanner::scanFile(const std::string& path, const FileStatus& status,
                                           const std::optional<std::string>& name) {
  if (keepFacts_) facts_.push_back(Walk::factsOf(status));
  int64_t own = status.allocatedBytes();
  if (status.linkCount >= 2 && !seen_.insert({static_cast<int32_t>(status.device), status.inode}).second) own = 0;
  gate_->add(1, progress_, [&] { return path; });

  std::string_view leaf = platform::lastPathComponent(path);
  // The parent's part keeps the file's own device and inode, so that its identity packs.
  PathText* parent =
      path.find('/') == std::string::npos
          ? nullptr
          : PathText::make(platform::parentPath(path), static_cast<int32_t>(status.device), status.inode);
  Entry entry;
  try {
    entry = leafNode(parent, leaf, status, own);
  } catch (const std::bad_alloc&) {
    if (parent) parent->release();
    throw;
  }
  if (parent) parent->release();
  if (name && *name != leaf) entry = entry.withName(*name);
  if (status.linkCount >= 2) links_.push_back({entry, static_cast<uint32_t>(status.linkCount)});
  return entry;
}

std::vector<std::vector<detail::EntryNode*>> DiskScanner::settleInWalkOrder(detail::EntryNode* root,
                                                                            std::vector<GroupMember>& members) {
  std::sort(members.begin(), members.end(),
            [](const GroupMember& a, const GroupMember& b) { return std::less<>()(a.leaf, b.leaf); });
  auto linkCountOf = [&](const detail::EntryNode* leaf) {
    auto found =
        std::lower_bound(members.begin(), members.end(), leaf,
                         [](const GroupMember& m, const detail::EntryNode* n) { return std::less<>()(m.leaf, n); });
    return found->linkCount;  // every linked leaf has its record
  };
  // In walk order: hard links count for their first name only, every name is
  // recorded for the figures of what removing frees, denied items are
  // recorded, and every directory is filed under its depth.
  std::vector<std::vector<detail::EntryNode*>> levels;
  struct Frame {
    detail::EntryNode* node;
    uint32_t next;
    uint64_t remaining;  // slots still to settle in this directory
  };
  std::vector<Frame> stack;
  auto enter = [&](detail::EntryNode* node) {
    if (node->has(detail::kUnreadable)) {
      ++denied_;
      deniedPaths_.push_back(node->path->whole());
    }
    if (levels.size() <= stack.size()) levels.emplace_back();
    levels[stack.size()].push_back(node);
    stack.push_back(Frame{node, 0, node->childCount() ? orderedSlots(node) : 0});
  };
  enter(root);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.remaining == 0) {
      stack.pop_back();
      continue;
    }
    uintptr_t& slot = slotsOf(frame.node)[frame.next++];
    const SlotKind kind = kindOf(slot);
    if (kind == kLeaf) continue;
    --frame.remaining;
    switch (kind) {
      case kLeaf:
        break;
      case kLinkedLeaf: {
        auto* leaf = untagged<detail::EntryNode>(slot);
        const uint32_t linkCount = linkCountOf(leaf);
        if (!seen_.insert({leaf->device(), leaf->inode()}).second) {
          // Only its slot holds the node yet: changed in place.
          EntryFactory::clearBytes(leaf);
          slot = tagged(leaf, kLeaf);
        }
        links_.push_back({EntryFactory::retained(leaf), linkCount});
        break;
      }
      case kDenied: {
        if (auto* deniedPath = untagged<std::string>(slot)) {
          ++denied_;
          deniedPaths_.push_back(std::move(*deniedPath));
          delete deniedPath;
        }
        slot = 0;
        break;
      }
      case kDirectory:
        enter(untagged<detail::EntryNode>(slot));
        break;
    }
  }
  return levels;
}

}  // namespace volmira
