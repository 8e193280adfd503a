#include "scan/DiskScanner.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/FileStatus.h"
#include "platform/Locations.h"
#include "platform/Paths.h"
#include "scan/EntryStorage.h"

namespace volmira {

using detail::EntryFactory;
using detail::NodeSpec;
using detail::PathText;
using platform::FileStatus;

// Throttles progress: only every 256th item is considered, and then only when
// more than a quarter of a second has passed since the last report.
struct ProgressGate {
  std::atomic<int64_t> count{0};
  std::mutex lock;
  std::chrono::steady_clock::time_point last{};
  bool reported = false;

  // Counts one item; true when this item may report.
  bool tick(int64_t& value) {
    value = count.fetch_add(1, std::memory_order_relaxed) + 1;
    return value % 256 == 0;
  }
  void report(const ScanProgress& progress, int64_t value, const std::string& path) {
    std::unique_lock guard(lock, std::try_to_lock);
    if (!guard.owns_lock()) return;
    auto now = std::chrono::steady_clock::now();
    if (reported && now - last <= std::chrono::milliseconds(250)) return;
    reported = true;
    last = now;
    if (progress) progress(value, path);
  }
};

namespace {

const std::array<std::string_view, 7> kPrivateLibraryFolders = {
    "Mail", "Messages", "Photos", "Mobile Documents", "CloudStorage", "Keychains", "Accounts"};

bool isPrivateLibraryFolder(std::string_view name) {
  return std::find(kPrivateLibraryFolders.begin(), kPrivateLibraryFolders.end(), name) !=
         kPrivateLibraryFolders.end();
}

std::string joined(std::string_view directory, std::string_view name) {
  std::string result;
  result.reserve(directory.size() + 1 + name.size());
  result.append(directory);
  if (directory != "/") result += '/';
  result.append(name);
  return result;
}

FileIdentity identityOf(const FileStatus& status) { return FileIdentity::from(status); }

// A directory met by the walk, waiting for its children to be listed and
// then for its node to be assembled. Lives in scratch memory.
struct RawDir {
  PathText* path;
  uintptr_t* slots = nullptr;  // tagged pointers, in listing order
  uint32_t slotCount = 0;
  bool listFailed = false;
  int64_t ownBytes;
  int64_t modifiedSeconds;
  FileIdentity identity;

  static RawDir* make(std::string_view fullPath, const FileStatus& status) {
    auto* dir = new (detail::allocateScratchMemory(sizeof(RawDir))) RawDir;
    dir->path = PathText::make(fullPath);
    dir->ownBytes = status.allocatedBytes();
    dir->modifiedSeconds = status.modifiedSeconds;
    dir->identity = FileIdentity::from(status);
    return dir;
  }
  void reserve(size_t count) {
    slots = static_cast<uintptr_t*>(detail::allocateScratchMemory(std::max<size_t>(count, 1) * sizeof(uintptr_t)));
  }
  void push(uintptr_t slot) { slots[slotCount++] = slot; }
  static void destroy(RawDir* dir) {
    dir->path->release();
    if (dir->slots) detail::freeNodeMemory(dir->slots);
    dir->~RawDir();
    detail::freeNodeMemory(dir);
  }
};

enum SlotKind : uintptr_t { kLeaf = 0, kLinkedLeaf = 1, kDirectory = 2, kDenied = 3, kKindMask = 3 };

uintptr_t tagged(const void* pointer, SlotKind kind) { return reinterpret_cast<uintptr_t>(pointer) | kind; }
template <typename T>
T* untagged(uintptr_t slot) {
  return reinterpret_cast<T*>(slot & ~uintptr_t(kKindMask));
}

Entry leafNode(PathText* parent, std::string_view leaf, const FileStatus& status, int64_t bytes) {
  NodeSpec spec;
  spec.path = parent;
  spec.leaf = leaf;
  spec.bytes = bytes;
  spec.directory = status.isDirectory();
  spec.itemModified = dateFromUnixSeconds(status.modifiedSeconds);
  spec.modified = spec.itemModified;
  spec.identity = identityOf(status);
  return EntryFactory::make(spec, nullptr, 0);
}

int defaultThreadCount() {
  if (const char* text = std::getenv("VOLMIRA_SCAN_THREADS"); text && *text) {
    int value = std::atoi(text);
    if (value > 0) return std::min(value, 64);
  }
  unsigned hardware = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(hardware, 1u, 8u));
}

}  // namespace

// The listing phase: directories are listed and their children's status read,
// in parallel. Sizes of hard links, counters of denied items and the tree
// itself are settled afterwards in walk order, so that the result never depends
// on the number of threads.
struct DiskScanner::Walk {
  const ScanState& state;
  ProgressGate& gate;
  const ScanProgress& progress;
  int32_t device;
  std::string userLibrary;

  std::mutex lock;
  std::condition_variable wake;
  std::vector<RawDir*> queue;
  size_t pending = 0;  // queued or being listed

  void list(RawDir* dir, std::vector<RawDir*>& found) {
    if (state.stopped()) return;
    std::string_view path = dir->path->view();
    int fd = platform::openDirectory(std::string(path));
    if (fd == -1) {
      dir->listFailed = true;
      return;
    }
    std::vector<std::string> names;
    if (platform::readDirectoryNames(fd, names) != 0) {
      close(fd);
      dir->listFailed = true;
      return;
    }
    const bool isLibrary = path == userLibrary;
    dir->reserve(names.size());
    for (const std::string& name : names) {
      if (isLibrary && isPrivateLibraryFolder(name)) continue;
      if (state.stopped()) break;
      FileStatus status;
      int error = platform::statAt(fd, name.c_str(), status);
      if (error == ENOENT) continue;
      if (error != 0) {
        dir->push(tagged(new std::string(joined(path, name)), kDenied));
        continue;
      }
      if (static_cast<int32_t>(status.device) != device) continue;
      int64_t value;
      if (gate.tick(value)) gate.report(progress, value, joined(path, name));
      if (status.isDirectory()) {
        RawDir* child = RawDir::make(joined(path, name), status);
        dir->push(tagged(child, kDirectory));
        found.push_back(child);
      } else {
        Entry leaf = leafNode(dir->path, name, status, status.allocatedBytes());
        SlotKind kind = status.linkCount >= 2 ? kLinkedLeaf : kLeaf;
        dir->push(tagged(EntryFactory::take(leaf), kind));
      }
    }
    close(fd);
  }

  void work() {
    std::vector<RawDir*> found;
    std::unique_lock guard(lock);
    for (;;) {
      wake.wait(guard, [&] { return !queue.empty() || pending == 0; });
      if (queue.empty()) return;
      RawDir* dir = queue.back();
      queue.pop_back();
      guard.unlock();
      found.clear();
      list(dir, found);
      guard.lock();
      // Reversed so that the first child is listed first (depth-first, for locality).
      queue.insert(queue.end(), found.rbegin(), found.rend());
      pending += found.size();
      pending -= 1;
      if (pending == 0 || found.size() > 1) wake.notify_all();
      else if (!found.empty()) wake.notify_one();
    }
  }

  void run(RawDir* root, int threads) {
    queue.push_back(root);
    pending = 1;
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) helpers.emplace_back([this] { work(); });
    work();
    for (auto& helper : helpers) helper.join();
  }
};

DiskScanner::DiskScanner(ScanStateRef state, ScanProgress progress)
    : state_(std::move(state)),
      progress_(std::move(progress)),
      threads_(defaultThreadCount()),
      gate_(std::make_unique<ProgressGate>()) {}

DiskScanner::~DiskScanner() = default;

void DiskScanner::setThreadCount(int threads) { threads_ = std::max(1, threads); }

int64_t DiskScanner::count() const { return gate_->count.load(std::memory_order_relaxed); }

std::optional<Entry> DiskScanner::scan(const std::string& path, const std::optional<std::string>& name,
                                       std::optional<int32_t> device) {
  if (state_->stopped()) return std::nullopt;
  FileStatus status;
  if (int error = platform::statNoFollow(path, status); error != 0) {
    if (error != ENOENT) {
      ++denied_;
      deniedPaths_.push_back(path);
    }
    return std::nullopt;
  }
  if (device && static_cast<int32_t>(status.device) != *device) return std::nullopt;

  int64_t own = status.allocatedBytes();
  if (!status.isDirectory() && status.linkCount >= 2 &&
      !seen_.insert({static_cast<int32_t>(status.device), status.inode}).second)
    own = 0;
  int64_t value;
  if (gate_->tick(value)) gate_->report(progress_, value, path);

  if (!status.isDirectory()) {
    std::string_view leaf = platform::lastPathComponent(path);
    PathText* parent = path.find('/') == std::string::npos ? nullptr : PathText::make(platform::parentPath(path));
    Entry entry = leafNode(parent, leaf, status, own);
    if (parent) parent->release();
    if (name && *name != leaf) entry = entry.withName(*name);
    return entry;
  }

  RawDir* root = RawDir::make(path, status);
  Walk walk{*state_, *gate_, progress_, device.value_or(static_cast<int32_t>(status.device)),
            platform::userLibraryPath(), {}, {}, {}, 0};
  walk.run(root, threads_);

  // Settle everything that depends on walk order and assemble the nodes
  // bottom-up, with an explicit stack. Each directory's slots are reused in
  // place for its finished children, so no second list is built.
  struct Frame {
    RawDir* dir;
    size_t next = 0;
    size_t kept = 0;
  };
  std::vector<Frame> stack;
  auto enter = [&](RawDir* dir) {
    if (dir->listFailed) {
      ++denied_;
      deniedPaths_.emplace_back(dir->path->view());
    }
    stack.push_back(Frame{dir, 0, 0});
  };
  auto keep = [](Frame& frame, detail::EntryNode* node) {
    frame.dir->slots[frame.kept++] = reinterpret_cast<uintptr_t>(node);
  };
  enter(root);
  for (;;) {
    Frame& frame = stack.back();
    if (frame.next < frame.dir->slotCount) {
      uintptr_t slot = frame.dir->slots[frame.next++];
      switch (static_cast<SlotKind>(slot & kKindMask)) {
        case kLeaf:
          keep(frame, untagged<detail::EntryNode>(slot));
          break;
        case kLinkedLeaf: {
          Entry leaf = EntryFactory::adopt(untagged<detail::EntryNode>(slot));
          FileIdentity identity = *leaf.identity();
          if (!seen_.insert({identity.device, identity.inode}).second) leaf = leaf.withBytes(0);
          keep(frame, EntryFactory::take(leaf));
          break;
        }
        case kDenied: {
          auto* deniedPath = untagged<std::string>(slot);
          ++denied_;
          deniedPaths_.push_back(std::move(*deniedPath));
          delete deniedPath;
          break;
        }
        case kDirectory:
          enter(untagged<RawDir>(slot));
          break;
      }
      continue;
    }
    RawDir* dir = frame.dir;
    auto* children = reinterpret_cast<detail::EntryNode**>(dir->slots);
    const size_t childCount = frame.kept;
    std::stable_sort(children, children + childCount,
                     [](const detail::EntryNode* a, const detail::EntryNode* b) { return a->bytes > b->bytes; });
    NodeSpec spec;
    spec.path = dir->path;
    spec.directory = true;
    spec.unreadable = dir->listFailed;
    spec.itemModified = dateFromUnixSeconds(dir->modifiedSeconds);
    spec.modified = spec.itemModified;
    spec.identity = dir->identity;
    int64_t bytes = dir->ownBytes;
    for (size_t i = 0; i < childCount; ++i) {
      bytes += children[i]->bytes;
      spec.modified = std::max(spec.modified, children[i]->modified());
    }
    spec.bytes = bytes;
    Entry entry = EntryFactory::makeAdopting(spec, children, childCount);
    RawDir::destroy(dir);
    stack.pop_back();
    if (stack.empty()) {
      if (name && *name != entry.name()) entry = entry.withName(*name);
      return entry;
    }
    keep(stack.back(), EntryFactory::take(entry));
  }
}

}  // namespace volmira
