#include "scan/EntryStorage.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include <pthread.h>

namespace volmira {
namespace detail {

namespace {

constexpr size_t kBlockSize = kNodeBlockSize;

struct alignas(16) Block {
  std::atomic<int64_t> live;  // nodes in the block, plus one while a thread allocates from it
  uint32_t used;              // bytes from the block's start
  uint32_t entries;           // path entries at the block's end; only the allocating thread adds them
  size_t size;                // kBlockSize, or a multiple of it for one large node
  size_t unused;
};

// One path the block's nodes use: the reference they share, and how many use
// it. Entries lie in pairs (two pointers, then two counts), so that every
// pointer is aligned where leak checkers look for one.
struct PathEntry {
  PathText** text;
  std::atomic<uint32_t>* uses;
};
static_assert(offsetof(Block, size) == kBlockSizeField && sizeof(Block) == 32);
static_assert(sizeof(std::atomic<uint32_t>) == 4 && 2 * kPathEntrySize == kPathPairSize);
constexpr uint32_t kMostEntries = 65535;

PathEntry entryAt(Block* block, uint32_t index) {
  char* pair = reinterpret_cast<char*>(block) + block->size - ((index - 1) / 2 + 1) * kPathPairSize;
  const uint32_t slot = (index - 1) % 2;
  return {reinterpret_cast<PathText**>(pair + 8 * slot),
          reinterpret_cast<std::atomic<uint32_t>*>(pair + 16 + 4 * slot)};
}
Block* blockOf(const void* inBlock) {
  return reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(inBlock) & ~(uintptr_t(kBlockSize) - 1));
}
size_t tableStart(const Block* block) { return block->size - size_t((block->entries + 1) / 2) * kPathPairSize; }

std::atomic<int64_t> blocksAllocated{0};
std::atomic<bool> allocationsLimited{false};
std::atomic<int64_t> allocationsAllowed{0};

void dropBlock(Block* block, int64_t count = 1) {
  if (block->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
    std::free(block);
    blocksAllocated.fetch_sub(1, std::memory_order_relaxed);
  }
}

Block* newBlock(size_t bytes) {
  void* memory = std::aligned_alloc(kBlockSize, bytes);
  if (!memory) throw std::bad_alloc();
  blocksAllocated.fetch_add(1, std::memory_order_relaxed);
  Block* block = new (memory) Block;
  block->live.store(1, std::memory_order_relaxed);
  block->used = sizeof(Block);
  block->entries = 0;
  block->size = bytes;
  return block;
}

uint16_t addEntry(Block* block, PathText* path, uint32_t uses) {
  const uint32_t index = ++block->entries;
  const PathEntry entry = entryAt(block, index);
  *entry.text = path;
  new (entry.uses) std::atomic<uint32_t>(uses);
  path->retain();
  return static_cast<uint16_t>(index);
}

void dropUses(PathEntry entry, uint32_t uses) {
  if (entry.uses->fetch_sub(uses, std::memory_order_acq_rel) == uses) (*entry.text)->release();
}

// Uses of the last entry are taken in batches, so that the files of a folder
// take theirs without an atomic step each.
constexpr uint32_t kReservedUses = 64;

// The thread allocating from a block holds this many counts of its `live`
// and gives back those its nodes did not take when it lets the block go, so
// that a node's allocation takes no atomic step.
constexpr int64_t kHeld = int64_t(1) << 40;

struct CurrentBlocks {
  Block* block[2] = {nullptr, nullptr};  // nodes, paths
  int64_t made[2] = {0, 0};              // nodes allocated from each
  void hold(int pool, Block* fresh) {
    if (block[pool]) dropBlock(block[pool], kHeld - made[pool]);
    fresh->live.store(kHeld, std::memory_order_relaxed);
    block[pool] = fresh;
    made[pool] = 0;
  }
  // The entry last added in the node block, and the uses this thread holds of it (never 0 while it is set).
  PathText* lastPath = nullptr;
  uint16_t lastIndex = 0;
  uint32_t reserved = 0;
  void returnReserved() {
    if (lastPath) dropUses(entryAt(block[0], lastIndex), reserved);
    lastPath = nullptr;
    reserved = 0;
  }
  void release() {
    returnReserved();
    for (int pool : {0, 1})
      if (block[pool]) dropBlock(block[pool], kHeld - made[pool]);
    *this = CurrentBlocks{};
  }
};

// Pieces of scaffolding freed on this thread, of one size, for its next ones.
struct ScratchList {
  static constexpr int kMost = 1024;
  void* head = nullptr;
  size_t size = 0;
  int count = 0;
  void release() {
    while (head) {
      void* next;
      std::memcpy(&next, head, sizeof next);
      std::free(head);
      head = next;
    }
    count = 0;
  }
};

// Both are trivially destructible: a thread_local with a destructor makes the
// C library allocate when a thread first touches it, and when that fails it
// aborts the process instead of letting the scan fail. A thread's blocks and
// scraps are given back by a thread-specific key's destructor instead, whose
// slot needs no allocation.
thread_local CurrentBlocks current;
thread_local ScratchList scratch;
thread_local bool releaseRegistered = false;

pthread_key_t releaseKey;
pthread_once_t releaseKeyOnce = PTHREAD_ONCE_INIT;
bool releaseKeyMade = false;

void releaseThread(void*) {
  current.release();
  scratch.release();
}
void makeReleaseKey() { releaseKeyMade = pthread_key_create(&releaseKey, releaseThread) == 0; }

// Whether this thread's blocks and scraps will be given back when it ends.
bool registerThread() {
  if (releaseRegistered) return true;
  pthread_once(&releaseKeyOnce, makeReleaseKey);
  releaseRegistered = releaseKeyMade && pthread_setspecific(releaseKey, &current) == 0;
  return releaseRegistered;
}

size_t roundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }
}  // namespace

namespace {
void countAllocation() {
  if (allocationsLimited.load(std::memory_order_relaxed) &&
      allocationsAllowed.fetch_sub(1, std::memory_order_relaxed) == 0)
    throw std::bad_alloc();
}
}  // namespace

void* allocateNodeMemory(size_t size, size_t alignment, PathText* path, uint16_t& index) {
  countAllocation();
  index = 0;
  if (size > kBlockSize / 8) {
    Block* large = newBlock(roundUp(sizeof(Block) + size + kPathPairSize, kBlockSize));
    large->used = static_cast<uint32_t>(sizeof(Block) + size);
    if (path) index = addEntry(large, path, 1);
    return reinterpret_cast<char*>(large) + sizeof(Block);
  }
  Block*& block = current.block[0];
  size_t at = block ? roundUp(block->used, alignment) : 0;
  // Room for the node and, should it need one, a new entry.
  if (!block || at + size + kPathPairSize > tableStart(block) || block->entries == kMostEntries) {
    if (!registerThread()) throw std::bad_alloc();
    Block* fresh = newBlock(kBlockSize);  // the current block stays when this throws
    current.returnReserved();
    current.hold(0, fresh);
    at = block->used;
  }
  if (path) {
    if (current.lastPath == path) {
      index = current.lastIndex;
      // The use just taken keeps the entry alive while more are reserved.
      if (--current.reserved == 0) {
        entryAt(block, index).uses->fetch_add(kReservedUses, std::memory_order_relaxed);
        current.reserved = kReservedUses;
      }
    } else {
      current.returnReserved();
      index = addEntry(block, path, 1 + kReservedUses);
      current.lastPath = path;
      current.lastIndex = index;
      current.reserved = kReservedUses;
    }
  }
  void* memory = reinterpret_cast<char*>(block) + at;
  block->used = static_cast<uint32_t>(at + size);
  ++current.made[0];
  return memory;
}

void releasePathEntry(const void* inBlock, uint16_t index) {
  if (index != 0) dropUses(entryAt(blockOf(inBlock), index), 1);
}

void* allocatePathMemory(size_t size) {
  countAllocation();
  Block*& block = current.block[1];
  size_t at = block ? roundUp(block->used, 8) : 0;
  if (!block || at + size > block->size) {
    if (!registerThread()) throw std::bad_alloc();
    Block* fresh = newBlock(size > kBlockSize / 8 ? roundUp(sizeof(Block) + size, kBlockSize) : kBlockSize);
    current.hold(1, fresh);
    at = block->used;
  }
  void* memory = reinterpret_cast<char*>(block) + at;
  block->used = static_cast<uint32_t>(at + size);
  ++current.made[1];
  return memory;
}

void* allocateScratchMemory(size_t size) {
  countAllocation();
  if (scratch.head && scratch.size == size) {
    void* memory = scratch.head;
    std::memcpy(&scratch.head, memory, sizeof(void*));
    --scratch.count;
    return memory;
  }
  void* memory = std::malloc(std::max(size, sizeof(void*)));
  if (!memory) throw std::bad_alloc();
  return memory;
}

void freeScratchMemory(void* memory, size_t size) {
  if (scratch.count == 0) scratch.size = size;
  if (scratch.size != size || scratch.count == ScratchList::kMost || !registerThread()) {
    std::free(memory);
    return;
  }
  std::memcpy(memory, &scratch.head, sizeof(void*));
  scratch.head = memory;
  ++scratch.count;
}

void freeNodeMemory(void* memory) {
  auto address = reinterpret_cast<uintptr_t>(memory);
  dropBlock(reinterpret_cast<Block*>(address & ~(uintptr_t(kBlockSize) - 1)));
}

PathText* PathText::make(std::string_view path, int32_t device, uint64_t inode) {
  void* memory = allocatePathMemory(sizeof(PathText) + path.size());
  auto* text = new (memory) PathText;
  text->refs.store(1, std::memory_order_relaxed);
  text->length = static_cast<uint32_t>(path.size());
  text->synthetic = path.starts_with("virtual:");
  text->parent = nullptr;
  text->total = static_cast<uint32_t>(path.size());
  text->device = device;
  text->inode = inode;
  std::memcpy(reinterpret_cast<char*>(text + 1), path.data(), path.size());
  return text;
}

PathText* PathText::child(PathText* parent, std::string_view name, int32_t device, uint64_t inode) {
  void* memory = allocatePathMemory(sizeof(PathText) + name.size());
  auto* text = new (memory) PathText;
  text->refs.store(1, std::memory_order_relaxed);
  text->length = static_cast<uint32_t>(name.size());
  text->synthetic = parent->synthetic;
  text->parent = parent;
  text->total = static_cast<uint32_t>(parent->joinedLength(name.size()));
  text->device = device;
  text->inode = inode;
  parent->retain();
  std::memcpy(reinterpret_cast<char*>(text + 1), name.data(), name.size());
  return text;
}

void PathText::release() {
  PathText* part = this;
  while (part && part->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    PathText* above = part->parent;
    part->~PathText();
    freeNodeMemory(part);
    part = above;
  }
}

namespace {
// Writes the whole path of `part` so that it ends just before `end`.
void fillBackward(const PathText* part, char* end) {
  for (; part; part = part->parent) {
    end -= part->length;
    std::memcpy(end, part->text(), part->length);
    if (part->parent && !part->parent->isSlash()) *--end = '/';
  }
}
}  // namespace

std::string PathText::whole() const {
  std::string result(total, '\0');
  fillBackward(this, result.data() + total);
  return result;
}

std::string PathText::joined(std::string_view leaf) const {
  const size_t size = joinedLength(leaf.size());
  std::string result(size, '\0');
  std::memcpy(result.data() + size - leaf.size(), leaf.data(), leaf.size());
  if (!isSlash()) result[total] = '/';
  fillBackward(this, result.data() + total);
  return result;
}

bool PathText::equals(std::string_view path) const {
  if (path.size() != total) return false;
  size_t end = path.size();
  for (const PathText* part = this; part; part = part->parent) {
    if (end < part->length) return false;
    end -= part->length;
    if (std::memcmp(path.data() + end, part->text(), part->length) != 0) return false;
    if (part->parent && !part->parent->isSlash()) {
      if (end == 0 || path[--end] != '/') return false;
    }
  }
  return end == 0;
}

bool PathText::equalsJoined(std::string_view path, std::string_view leaf) const {
  if (path.size() != joinedLength(leaf.size()) || !path.ends_with(leaf)) return false;
  if (!isSlash() && path[total] != '/') return false;
  return equals(path.substr(0, total));
}

}  // namespace detail

namespace testing {
int64_t liveNodeBlocks() { return detail::blocksAllocated.load(std::memory_order_relaxed); }

void failNodeAllocationAfter(std::optional<int64_t> allocations) {
  detail::allocationsAllowed.store(allocations.value_or(0), std::memory_order_relaxed);
  detail::allocationsLimited.store(allocations.has_value(), std::memory_order_relaxed);
}
}  // namespace testing

}  // namespace volmira
