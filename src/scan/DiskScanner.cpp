#include "scan/DiskScanner.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <functional>
#include <new>
#include <thread>

#include "platform/Descriptors.h"
#include "platform/DirectoryListing.h"
#include "platform/FileStatus.h"
#include "platform/ListedEntry.h"
#include "platform/Locations.h"
#include "platform/Paths.h"
#include "platform/ThreadSafety.h"
#include "platform/WorkerPool.h"
#include "scan/EntryStorage.h"
#include "scan/HeldFolders.h"
#include "scan/ScanRecords.h"
#include "scan/UnfinishedTree.h"

namespace volmira {

using detail::EntryFactory;
using detail::PathText;
using platform::FileStatus;
using namespace walk;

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
  Walk(const StopFlag& stopFlag, ProgressGate& progressGate, const ScanProgress& report, int32_t scannedDevice,
       LeftOutLog& leftOutLog, bool keepItemFacts, const std::string& rootPath, const FileIdentity& rootIdentity,
       int threads)
      : state(stopFlag),
        gate(progressGate),
        progress(report),
        device(scannedDevice),
        userLibrary(platform::userLibraryPath()),
        countBatch(threads > 1 ? 64 : 1),
        leftOut(leftOutLog),
        keepFacts(keepItemFacts),
        // Hold at most half of the descriptors left after each thread's few, and never more than 256.
        held(rootPath, rootIdentity,
             static_cast<int>(std::clamp<long>((platform::openFileLimit() - 16) / 2 - 3L * threads, 1, 256))) {}

  const StopFlag& state;
  ProgressGate& gate;
  const ScanProgress& progress;
  const int32_t device;
  const std::string userLibrary;
  // Items counted at once; one thread counts each item, exactly as a plain walk.
  const int64_t countBatch;
  LeftOutLog& leftOut;
  const bool keepFacts;

  Mutex lock;
  std::condition_variable wake;  // waits on `lock`
  std::vector<PendingDir*> queue GUARDED_BY(lock);
  size_t pending GUARDED_BY(lock) = 0;  // queued or being listed
  HeldFolders held;
  // Memory ran out: every thread stops, and the scan fails.
  std::atomic<bool> failed{false};

  // Every listing thread's group members and item facts, gathered as the threads end.
  Mutex membersLock;
  std::vector<GroupMember> members GUARDED_BY(membersLock);
  Mutex factsLock;
  std::vector<DiskScanner::ItemFacts> itemFacts GUARDED_BY(factsLock);

  bool halted() const { return failed.load(std::memory_order_relaxed) || state.stopped(); }

  // Opens and lists one pending folder; retries when descriptors run out, so
  // that a lack of them never makes a folder unreadable. Returns the open
  // descriptor (names filled in) or -1 with `error` set.
  int openAndList(PendingDir* dir, const std::string& name, platform::DirectoryListing& listing, int& error) {
    for (int attempt = 0;; ++attempt) {
      const int fd = held.open(dir->parent.get(), name, dir->path, dir->identity);
      error = fd < 0 ? errno : platform::listDirectoryWithStatus(fd, listing).code();
      if (error == 0) return fd;
      if (fd >= 0) close(fd);
      if (!platform::isOutOfDescriptors(error) || !held.relieve(attempt)) return -1;
    }
  }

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
      leftOut.record(directoryPath->joined(name), false, true);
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
    if (!found.empty()) {
      if (std::shared_ptr<OpenFolder> open = held.hold(fd, path))
        for (PendingDir* child : found) child->parent = open;
    }
    if (fd >= 0) close(fd);
    fd = -1;
  }

  // Fills the node of a listed folder from its names.
  template <typename WholePath>
  void fillChildren(detail::EntryNode* node, uint32_t& count, int& fd, Scratch& scratch, const WholePath& path) {
    const bool isLibrary = node->path->equals(userLibrary);
    const std::vector<std::string>* userLeftOut = leftOut.anyNamed() ? leftOut.namesIn(path()) : nullptr;
    int64_t uncounted = 0;
    uint64_t ordered = 0;
    for (size_t i = 0; i < scratch.names.size(); ++i) {
      if (isLibrary && isPrivateLibraryFolder(scratch.names[i])) {
        leftOut.record(node->path->joined(scratch.names[i]), false, false);
        continue;
      }
      if (userLeftOut && std::find(userLeftOut->begin(), userLeftOut->end(), scratch.names[i]) != userLeftOut->end()) {
        leftOut.record(node->path->joined(scratch.names[i]), true, false);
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

  void work() {
    Scratch scratch;
    std::vector<PendingDir*>& found = scratch.found;
    platform::NameList& names = scratch.names;
    // Handed over however the thread ends; a failed scan drops them with the tree.
    struct Handover {
      Walk& walk;
      std::vector<GroupMember>& mine;
      ~Handover() {
        MutexLock guard(walk.membersLock);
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
        MutexLock guard(walk.factsLock);
        try {
          walk.itemFacts.insert(walk.itemFacts.end(), mine.begin(), mine.end());
        } catch (const std::bad_alloc&) {
          walk.failed = true;
        }
      }
    } factsHandover{*this, scratch.facts};
    MutexLock guard(lock);
    for (;;) {
      while (queue.empty() && pending != 0 && !failed) guard.wait(wake);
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
    {
      MutexLock guard(lock);
      try {
        queue.push_back(root);
      } catch (const std::bad_alloc&) {
        PendingDir::destroy(root);
        throw;
      }
      pending = 1;
    }
    std::vector<std::thread> helpers;
    try {
      for (int i = 1; i < threads; ++i) helpers.emplace_back([this] { work(); });
    } catch (const std::exception&) {
      // Fewer threads when the system refuses more.
    }
    work();
    for (auto& helper : helpers) helper.join();
    MutexLock guard(lock);
    for (PendingDir* dir : queue) PendingDir::destroy(dir);
    queue.clear();
  }

  std::vector<GroupMember> takeMembers() {
    MutexLock guard(membersLock);
    return std::move(members);
  }
  std::vector<DiskScanner::ItemFacts> takeItemFacts() {
    MutexLock guard(factsLock);
    return std::move(itemFacts);
  }
};

DiskScanner::DiskScanner(StopFlagRef state, ScanProgress progress)
    : state_(std::move(state)),
      progress_(std::move(progress)),
      threads_(defaultThreadCount()),
      gate_(std::make_unique<ProgressGate>()),
      leftOut_(std::make_unique<LeftOutLog>()) {}

DiskScanner::~DiskScanner() = default;

void DiskScanner::setLeftOutFolders(std::vector<std::string> paths) { leftOut_->setFolders(std::move(paths)); }

std::vector<DiskScanner::ItemFacts> DiskScanner::takeItemFacts() {
  std::vector<ItemFacts> facts = std::move(facts_);
  facts_.clear();
  sortItemFacts(facts, threads_);
  return facts;
}

std::vector<DiskScanner::LeftOut> DiskScanner::leftOut() const { return leftOut_->found(); }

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
  Walk walk(*state_, *gate_, progress_, device.value_or(static_cast<int32_t>(status.device)), *leftOut_, keepFacts_,
            path, FileIdentity::from(status), threads_);
  if (keepFacts_) facts_.push_back(factsOf(status));
  UnfinishedTree unfinished{&rootSlot};
  walk.run(PendingDir::make(PathText::make(path, static_cast<int32_t>(status.device), status.inode), status, &rootSlot),
           threads_);
  if (walk.failed) throw std::bad_alloc();
  if (keepFacts_) {
    std::vector<ItemFacts> found = walk.takeItemFacts();
    facts_.insert(facts_.end(), found.begin(), found.end());
  }
  auto* root = kindOf(rootSlot) == kDirectory ? untagged<detail::EntryNode>(rootSlot) : nullptr;
  if (!root) return std::nullopt;  // vanished between its status and its listing

  std::vector<GroupMember> members = walk.takeMembers();
  std::vector<std::vector<detail::EntryNode*>> levels = settleInWalkOrder(root, members);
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
  if (keepFacts_) facts_.push_back(factsOf(status));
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
