#include "scan/Entry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/Paths.h"
#include "platform/ThreadSafety.h"
#include "scan/EntryStorage.h"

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
  ~CurrentBlocks() {
    returnReserved();
    for (int pool : {0, 1})
      if (block[pool]) dropBlock(block[pool], kHeld - made[pool]);
  }
};
thread_local CurrentBlocks current;

size_t roundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

uint32_t readLength(const char* at) {
  uint32_t length;
  std::memcpy(&length, at, sizeof length);
  return length;
}

// File names are short: their length takes one byte unless it is 255 or more.
size_t shortTextSize(std::string_view text) { return (text.size() < 255 ? 1 : 5) + text.size(); }

char* writeShortText(char* at, std::string_view text) {
  if (text.size() < 255) {
    *at = static_cast<char>(text.size());
    std::memcpy(at + 1, text.data(), text.size());
    return at + 1 + text.size();
  }
  *at = static_cast<char>(0xFF);
  uint32_t length = static_cast<uint32_t>(text.size());
  std::memcpy(at + 1, &length, sizeof length);
  std::memcpy(at + 5, text.data(), text.size());
  return at + 5 + text.size();
}

std::string_view readShortText(const char* at, const char** end) {
  const auto first = static_cast<unsigned char>(*at);
  size_t length = first;
  const char* text = at + 1;
  if (first == 0xFF) {
    uint32_t wide;
    std::memcpy(&wide, at + 1, sizeof wide);
    length = wide;
    text = at + 5;
  }
  if (end) *end = text + length;
  return {text, length};
}

char* writeText(char* at, std::string_view text) {
  uint32_t length = static_cast<uint32_t>(text.size());
  std::memcpy(at, &length, sizeof length);
  std::memcpy(at + sizeof length, text.data(), text.size());
  return at + sizeof length + text.size();
}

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
    Block* fresh = newBlock(size > kBlockSize / 8 ? roundUp(sizeof(Block) + size, kBlockSize) : kBlockSize);
    current.hold(1, fresh);
    at = block->used;
  }
  void* memory = reinterpret_cast<char*>(block) + at;
  block->used = static_cast<uint32_t>(at + size);
  ++current.made[1];
  return memory;
}

namespace {
// Pieces of scaffolding freed on this thread, of one size, for its next ones.
struct ScratchList {
  static constexpr int kMost = 1024;
  void* head = nullptr;
  size_t size = 0;
  int count = 0;
  ~ScratchList() {
    while (head) {
      void* next;
      std::memcpy(&next, head, sizeof next);
      std::free(head);
      head = next;
    }
  }
};
thread_local ScratchList scratch;
}  // namespace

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
  if (scratch.size != size || scratch.count == ScratchList::kMost) {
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

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;
constexpr uint64_t kBlockMask = (uint64_t(1) << kBlockBits) - 1;
constexpr uint64_t kDirectoryBlockMask = (uint64_t(1) << kDirectoryBlockBits) - 1;
constexpr int64_t kBirthSecondsLimit = 9000000000;  // keeps seconds × 10^9 inside 64 bits

// Sizes in 512-byte blocks, when the word can hold them.
bool packedBlocks(int64_t bytes, bool directory, uint64_t& blocks) {
  if (bytes < 0 || bytes % 512 != 0) return false;
  blocks = static_cast<uint64_t>(bytes / 512);
  return blocks <= (directory ? kDirectoryBlockMask : kBlockMask);
}

// Directory sizes sealed beyond what the word holds (2^60 bytes and more):
// never met on a real volume, kept here so that no size is ever cut.
// Never destroyed, so that nodes outliving static destruction still find it.
struct AsideSizes {
  Mutex lock;
  std::unordered_map<const EntryNode*, int64_t> sizes GUARDED_BY(lock);
};
AsideSizes& aside() {
  static AsideSizes* table = new AsideSizes;
  return *table;
}

void setAside(const EntryNode* node, int64_t bytes) {
  AsideSizes& table = aside();
  MutexLock guard(table.lock);
  table.sizes[node] = bytes;
}
void dropAside(const EntryNode* node) {
  AsideSizes& table = aside();
  MutexLock guard(table.lock);
  table.sizes.erase(node);
}
constexpr int64_t kInodeDeltaLimit = int64_t(1) << (kInodeDeltaBits - 1);

bool sameDate(Date a, Date b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// `date` as Unix seconds when it is a whole second from 1970 to 2106.
bool compactSeconds(Date date, uint32_t& seconds) {
  const double unix = unixSecondsFromDate(date);
  if (!(unix >= 0 && unix < 4294967296.0) || unix != std::floor(unix)) return false;
  seconds = static_cast<uint32_t>(unix);
  return sameDate(dateFromUnixSeconds(seconds), date);
}

// The header's identity: the inode as a difference from the folder's
// (`base`, the same device), and the birth time as nanoseconds from the
// second of `seconds` (none when the file system keeps no birth time).
struct Birth {
  uint64_t kind = 0;  // 0 (none), kBirth or kLongBirth
  int64_t value = 0;
};

bool compactIdentity(const std::optional<FileIdentity>& identity, const PathText* base, uint32_t modifiedSeconds,
                     bool directory, int64_t& delta, Birth& birth) {
  delta = 0;
  birth = {};
  if (!identity) return true;
  if (!base || identity->device != base->device) return false;
  const uint64_t inode = identity->inode;
  if (inode >= base->inode) {
    if (inode - base->inode >= uint64_t(kInodeDeltaLimit)) return false;
    delta = static_cast<int64_t>(inode - base->inode);
  } else {
    if (base->inode - inode > uint64_t(kInodeDeltaLimit)) return false;
    delta = -static_cast<int64_t>(base->inode - inode);
  }
  // A directory's word holds its size where a file's holds the difference.
  if (directory && delta != 0) return false;
  if (identity->birthSeconds != 0 || identity->birthNanoseconds != 0) {
    if (identity->birthNanoseconds < 0 || identity->birthNanoseconds >= kNanosecondsPerSecond) return false;
    if (identity->birthSeconds > kBirthSecondsLimit || identity->birthSeconds < -kBirthSecondsLimit) return false;
    // Both within the limit: the difference cannot overflow, and only a few seconds of it fit 4 bytes.
    const int64_t seconds = identity->birthSeconds - int64_t(modifiedSeconds);
    const int64_t offset = seconds * kNanosecondsPerSecond + identity->birthNanoseconds;
    if (seconds >= -3 && seconds <= 3 && offset >= INT32_MIN && offset <= INT32_MAX)
      birth = {kBirth, offset};
    else
      birth = {kLongBirth, identity->birthSeconds * kNanosecondsPerSecond + identity->birthNanoseconds};
  }
  return true;
}

}  // namespace

Date EntryNode::itemModified() const {
  if (has(kWide)) return wide().itemModified;
  return dateFromUnixSeconds(modifiedSeconds);
}

Date EntryNode::modified() const {
  if (!has(kSeparateModified)) return itemModified();
  Date date;
  std::memcpy(&date, body(), sizeof date);
  return date;
}

int32_t EntryNode::device() const {
  if (has(kWide)) return wide().device;
  const PathText* base = path;
  return base ? base->device : 0;
}

uint64_t EntryNode::inode() const {
  if (has(kWide)) return wide().inode;
  const uint64_t bits = word;
  // A directory's inode is its path's own: its word holds its size there.
  int64_t delta = 0;
  if (has(kDense))
    delta = static_cast<int64_t>(bits << (64 - kDenseBirthShift)) >> (64 - kDenseDeltaBits);
  else if (!has(kDirectory))
    delta = static_cast<int64_t>(bits) >> (kFlagBits + kBlockBits);
  const PathText* base = path;
  return (base ? base->inode : 0) + static_cast<uint64_t>(delta);
}

std::optional<FileIdentity> EntryNode::identity() const {
  if (!has(kHasIdentity)) return std::nullopt;
  if (has(kWide)) {
    const WideFields w = wide();
    return FileIdentity{w.device, w.inode, w.birthSeconds, w.birthNanoseconds};
  }
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  if (has(kDense)) {
    seconds = modifiedSeconds;
    nanoseconds = static_cast<int64_t>(uint64_t(word) >> kDenseBirthShift);
  } else if (has(kBirth) || has(kLongBirth)) {
    int64_t base = 0;
    int64_t offset;
    if (has(kBirth)) {
      int32_t near;
      std::memcpy(&near, body() + birthOffset(), sizeof near);
      offset = near;
      base = modifiedSeconds;
    } else {
      std::memcpy(&offset, body() + birthOffset(), sizeof offset);
    }
    seconds = base + offset / kNanosecondsPerSecond;
    nanoseconds = offset % kNanosecondsPerSecond;
    if (nanoseconds < 0) {
      nanoseconds += kNanosecondsPerSecond;
      seconds -= 1;
    }
  }
  return FileIdentity{device(), inode(), seconds, nanoseconds};
}

std::string_view EntryNode::leaf() const {
  if (has(kDirectory)) return {};
  const char* at = tail();
  return readShortText(at, nullptr);
}

std::string_view EntryNode::displayName() const {
  if (!has(kHasDisplayName)) return {};
  const char* at = tail();
  if (!has(kDirectory)) readShortText(at, &at);
  return {at + sizeof(uint32_t), readLength(at)};
}

namespace {

// Allocates and fills a node; `placeChildren` constructs the child handles in place.
template <typename PlaceChildren>
Entry buildNode(const NodeShape& shape, size_t childCount, PlaceChildren placeChildren) {
  uint32_t seconds = 0;
  uint64_t word = 0;
  int64_t delta = 0;
  Birth birth;
  const bool compactTime = compactSeconds(shape.itemModified, seconds);
  const bool wide =
      !compactTime || !compactIdentity(shape.identity, shape.path, seconds, shape.directory, delta, birth);
  if (wide) {
    delta = 0;
    birth = {};
  }
  const bool separateModified = shape.directory || !sameDate(shape.modified, shape.itemModified);
  const bool childList = shape.directory || childCount > 0;
  const bool dataless = shape.datalessLength.has_value();
  uint64_t blocks = 0;
  const bool wideBytes = !packedBlocks(shape.bytes, shape.directory, blocks);
  if (separateModified) word |= kSeparateModified;
  if (childList) word |= kChildList;
  if (wide) word |= kWide;
  if (shape.directory) word |= kDirectory;
  if (shape.unreadable) word |= kUnreadable;
  if (shape.identity) word |= kHasIdentity;
  if (shape.hasDisplayName) word |= kHasDisplayName;
  if (shape.purgeable) word |= kPurgeable;
  if (dataless) word |= kDataless;
  constexpr int64_t kDenseDeltaLimit = int64_t(1) << (kDenseDeltaBits - 1);
  const bool dense = !shape.directory && !wide && !wideBytes && birth.kind == kBirth && birth.value >= 0 &&
                     birth.value < kNanosecondsPerSecond && blocks < (uint64_t(1) << kDenseBlockBits) &&
                     delta >= -kDenseDeltaLimit && delta < kDenseDeltaLimit;
  if (dense) {
    word |= kDense | blocks << kFlagBits |
            (static_cast<uint64_t>(delta) & ((uint64_t(1) << kDenseDeltaBits) - 1)) << (kFlagBits + kDenseBlockBits) |
            static_cast<uint64_t>(birth.value) << kDenseBirthShift;
    birth = {};
  } else {
    word |= birth.kind | static_cast<uint64_t>(delta) << (kFlagBits + kBlockBits);
    if (wideBytes)
      word |= kWideBytes;
    else
      word |= blocks << kFlagBits;
  }

  EntryNode header;
  header.word = word;
  const size_t childAt = header.bodyOffset() + header.childOffset();
  size_t size = childAt + childCount * sizeof(Entry);
  if (!shape.directory) size += shortTextSize(shape.leaf);
  if (shape.hasDisplayName) size += sizeof(uint32_t) + shape.displayName.size();
  uint16_t pathIndex = 0;
  void* memory = allocateNodeMemory(size, childList ? 8 : 4, shape.path, pathIndex);
  auto* node = new (memory) EntryNode;
  node->refs.store(1, std::memory_order_relaxed);
  node->word = word;
  node->modifiedSeconds = wide ? 0 : seconds;
  node->path.index = pathIndex;
  char* body = node->body();
  if (separateModified) std::memcpy(body, &shape.modified, sizeof(Date));
  if (wideBytes) std::memcpy(body + node->bytesOffset(), &shape.bytes, sizeof(int64_t));
  if (wide) {
    const FileIdentity identity = shape.identity.value_or(FileIdentity{});
    const WideFields fields{shape.itemModified, identity.birthSeconds, identity.birthNanoseconds,
                            identity.inode,     identity.device,       0};
    std::memcpy(body + node->wideOffset(), &fields, sizeof fields);
  }
  if (dataless) std::memcpy(body + node->datalessOffset(), &*shape.datalessLength, sizeof(int64_t));
  if (birth.kind == kBirth) {
    const int32_t offset = static_cast<int32_t>(birth.value);
    std::memcpy(body + node->birthOffset(), &offset, sizeof offset);
  } else if (birth.kind == kLongBirth) {
    std::memcpy(body + node->birthOffset(), &birth.value, sizeof birth.value);
  }
  if (childList) {
    const uint32_t count = static_cast<uint32_t>(childCount);
    std::memcpy(body + node->countOffset(), &count, sizeof count);
    std::memset(body + node->countOffset() + 4, 0, childAt - node->bodyOffset() - node->countOffset() - 4);
  }
  Entry* slots = node->children();
  placeChildren(slots);
  char* at = reinterpret_cast<char*>(slots + childCount);
  if (!shape.directory) at = writeShortText(at, shape.leaf);
  if (shape.hasDisplayName) writeText(at, shape.displayName);
  return EntryFactory::adopt(node);
}

}  // namespace

Entry EntryFactory::make(const NodeShape& shape, Entry* children, size_t childCount) {
  return buildNode(shape, childCount, [&](Entry* slots) {
    for (size_t i = 0; i < childCount; ++i) new (&slots[i]) Entry(std::move(children[i]));
  });
}

EntryNode* EntryFactory::skeleton(const NodeShape& shape, size_t capacity) {
  Entry entry = buildNode(shape, capacity, [](Entry*) {});
  EntryNode* node = take(entry);
  setChildCount(node, 0);
  return node;
}

void EntryFactory::setChildCount(EntryNode* node, uint32_t count) {
  std::memcpy(node->body() + node->countOffset(), &count, sizeof count);
}

namespace {
// Sets the size of a node nobody else holds yet; allocates only for a size
// that fits neither its bytes nor its word.
void setBytes(EntryNode* node, int64_t bytes) {
  if (node->has(kWideBytes)) {
    std::memcpy(node->body() + node->bytesOffset(), &bytes, sizeof bytes);
    return;
  }
  const bool directory = node->has(kDirectory);
  const uint64_t fileMask = node->has(kDense) ? (uint64_t(1) << kDenseBlockBits) - 1 : kBlockMask;
  const uint64_t mask = (directory ? kDirectoryBlockMask : fileMask) << kFlagBits;
  uint64_t word = uint64_t(node->word) & ~mask & ~uint64_t(kSizeAside);
  if (node->has(kSizeAside)) dropAside(node);
  if (bytes >= 0 && bytes % 512 == 0 && uint64_t(bytes / 512) <= mask >> kFlagBits) {
    word |= uint64_t(bytes / 512) << kFlagBits;
  } else {
    setAside(node, bytes);
    word |= kSizeAside;
  }
  node->word = word;
}
}  // namespace

int64_t EntryNode::wideBytes() const {
  if (has(kSizeAside)) return sizeAside(this);
  int64_t value;
  std::memcpy(&value, body() + bytesOffset(), sizeof value);
  return value;
}

int64_t EntryNode::sizeAside(const EntryNode* node) {
  AsideSizes& table = aside();
  MutexLock guard(table.lock);
  return table.sizes.at(node);
}

// Directories always carry `modified` and a child list.
void EntryFactory::seal(EntryNode* node, uint32_t childCount, int64_t bytes, Date modified) {
  setChildCount(node, childCount);
  setBytes(node, bytes);
  std::memcpy(node->body(), &modified, sizeof(Date));
}

void EntryFactory::clearBytes(EntryNode* node) { setBytes(node, 0); }

Entry EntryFactory::retained(EntryNode* node) {
  if (node) node->refs.fetch_add(1, std::memory_order_relaxed);
  return Entry(node);
}

void releaseNode(EntryNode* node) {
  if (!node || node->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Iterative, so that very deep trees never exhaust the stack.
  std::vector<EntryNode*> dying;
  EntryNode* next = node;
  for (;;) {
    const uint32_t count = next->childCount();
    Entry* slots = next->children();
    for (uint32_t i = 0; i < count; ++i) {
      EntryNode* child = EntryFactory::node(slots[i]);
      if (child && child->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) dying.push_back(child);
      new (&slots[i]) Entry();  // forget the handle without running its destructor logic twice
    }
    releasePathEntry(next, next->path.index);
    if (next->has(kSizeAside)) dropAside(next);
    next->~EntryNode();
    freeNodeMemory(next);
    if (dying.empty()) return;
    next = dying.back();
    dying.pop_back();
  }
}

}  // namespace detail

namespace testing {
int64_t liveNodeBlocks() { return detail::blocksAllocated.load(std::memory_order_relaxed); }

void failNodeAllocationAfter(std::optional<int64_t> allocations) {
  detail::allocationsAllowed.store(allocations.value_or(0), std::memory_order_relaxed);
  detail::allocationsLimited.store(allocations.has_value(), std::memory_order_relaxed);
}
}  // namespace testing

using detail::EntryFactory;
using detail::EntryNode;
using detail::NodeShape;
using detail::PathText;

namespace {

// Builds a node from public fields; file paths are split into a parent path and a leaf.
Entry buildEntry(EntryFields& f) {
  NodeShape shape;
  shape.bytes = f.bytes;
  shape.directory = f.directory;
  shape.unreadable = f.unreadable;
  shape.modified = f.modified;
  shape.itemModified = f.itemModified;
  shape.identity = f.identity;
  shape.purgeable = f.purgeable;
  shape.datalessLength = f.datalessLength;
  PathText* path = nullptr;
  std::string_view defaultName;
  // The path's own part keeps the entry's device and inode, so that its identity packs.
  const int32_t device = f.identity ? f.identity->device : 0;
  const uint64_t inode = f.identity ? f.identity->inode : 0;
  if (f.directory) {
    path = PathText::make(f.path, device, inode);
    defaultName = platform::lastPathComponent(f.path);
  } else {
    std::string_view whole = f.path;
    size_t slash = whole.find_last_of('/');
    if (slash == std::string_view::npos) {
      shape.leaf = whole;
    } else {
      path = PathText::make(slash == 0 ? std::string_view("/") : whole.substr(0, slash), device, inode);
      shape.leaf = whole.substr(slash + 1);
    }
    defaultName = shape.leaf;
  }
  shape.path = path;
  if (f.name != defaultName) {
    shape.hasDisplayName = true;
    shape.displayName = f.name;
  }
  Entry entry = EntryFactory::make(shape, f.children.data(), f.children.size());
  if (path) path->release();
  return entry;
}

}  // namespace

Entry::Entry(std::string path, std::string name, int64_t bytes, bool directory, std::vector<Entry> children,
             bool unreadable, Date modified, Date itemModified, std::optional<FileIdentity> identity)
    : Entry(EntryFields{std::move(path), std::move(name), bytes, directory, std::move(children), unreadable, modified,
                        itemModified, identity, false, std::nullopt}) {}

Entry::Entry(EntryFields fields) {
  Entry built = buildEntry(fields);
  node_ = built.node_;
  built.node_ = nullptr;
}

Entry::Entry(const Entry& other) noexcept : node_(other.node_) {
  if (node_) node_->refs.fetch_add(1, std::memory_order_relaxed);
}

Entry& Entry::operator=(const Entry& other) noexcept {
  if (other.node_) other.node_->refs.fetch_add(1, std::memory_order_relaxed);
  EntryNode* old = node_;
  node_ = other.node_;
  detail::releaseNode(old);
  return *this;
}

Entry& Entry::operator=(Entry&& other) noexcept {
  if (this != &other) {
    EntryNode* old = node_;
    node_ = other.node_;
    other.node_ = nullptr;
    detail::releaseNode(old);
  }
  return *this;
}

Entry::~Entry() { detail::releaseNode(node_); }

std::string Entry::path() const {
  if (node_->has(detail::kDirectory)) return node_->path->whole();
  if (!node_->path) return std::string(node_->leaf());
  return node_->path->joined(node_->leaf());
}

bool Entry::hasPath(std::string_view path) const {
  if (node_->has(detail::kDirectory)) return node_->path->equals(path);
  if (!node_->path) return node_->leaf() == path;
  return node_->path->equalsJoined(path, node_->leaf());
}

bool Entry::isSynthetic() const {
  if (node_->path) return node_->path->synthetic;
  return node_->leaf().starts_with("virtual:");
}

std::string_view Entry::name() const {
  if (node_->has(detail::kHasDisplayName)) return node_->displayName();
  if (node_->has(detail::kDirectory)) return platform::lastPathComponent(node_->path->part());
  return node_->leaf();
}

int64_t Entry::bytes() const { return node_->bytes(); }
bool Entry::directory() const { return node_->has(detail::kDirectory); }
bool Entry::unreadable() const { return node_->has(detail::kUnreadable); }
Date Entry::modified() const { return node_->modified(); }
Date Entry::itemModified() const { return node_->itemModified(); }

std::span<const Entry> Entry::children() const { return {node_->children(), node_->childCount()}; }

std::optional<FileIdentity> Entry::identity() const { return node_->identity(); }
bool Entry::purgeable() const { return node_->has(detail::kPurgeable); }
bool Entry::dataless() const { return node_->has(detail::kDataless); }
int64_t Entry::datalessLength() const { return node_->datalessLength().value_or(0); }

EntryFields Entry::fields() const {
  auto kids = children();
  return EntryFields{path(),     std::string(name()), bytes(),    directory(), {kids.begin(), kids.end()}, unreadable(),
                     modified(), itemModified(),      identity(), purgeable(), node_->datalessLength()};
}

namespace {
NodeShape specOf(const EntryNode* node) {
  NodeShape shape;
  shape.path = node->path;
  shape.leaf = node->leaf();
  shape.hasDisplayName = node->has(detail::kHasDisplayName);
  shape.displayName = node->displayName();
  shape.bytes = node->bytes();
  shape.directory = node->has(detail::kDirectory);
  shape.unreadable = node->has(detail::kUnreadable);
  shape.modified = node->modified();
  shape.itemModified = node->itemModified();
  shape.identity = node->identity();
  shape.purgeable = node->has(detail::kPurgeable);
  shape.datalessLength = node->datalessLength();
  return shape;
}
}  // namespace

Entry Entry::withName(std::string_view name) const {
  NodeShape shape = specOf(node_);
  std::string_view defaultName = directory() ? platform::lastPathComponent(node_->path->part()) : node_->leaf();
  shape.hasDisplayName = name != defaultName;
  shape.displayName = name;
  std::vector<Entry> kids(children().begin(), children().end());
  return EntryFactory::make(shape, kids.data(), kids.size());
}

Entry Entry::withChildren(std::vector<Entry> children, int64_t bytes) const {
  NodeShape shape = specOf(node_);
  shape.bytes = bytes;
  return EntryFactory::make(shape, children.data(), children.size());
}

Entry Entry::withBytes(int64_t bytes) const {
  NodeShape shape = specOf(node_);
  shape.bytes = bytes;
  std::vector<Entry> kids(children().begin(), children().end());
  return EntryFactory::make(shape, kids.data(), kids.size());
}

bool sameTree(const Entry& a, const Entry& b) {
  std::vector<std::pair<const Entry*, const Entry*>> pending{{&a, &b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (x->valid() != y->valid()) return false;
    if (!x->valid() || x->sameNode(*y)) continue;
    if (x->path() != y->path() || x->name() != y->name() || x->bytes() != y->bytes() ||
        x->directory() != y->directory() || x->unreadable() != y->unreadable() || x->modified() != y->modified() ||
        x->itemModified() != y->itemModified() || x->identity() != y->identity() || x->purgeable() != y->purgeable() ||
        x->dataless() != y->dataless() || x->datalessLength() != y->datalessLength() ||
        x->children().size() != y->children().size())
      return false;
    for (size_t i = 0; i < x->children().size(); ++i) pending.push_back({&x->children()[i], &y->children()[i]});
  }
  return true;
}

}  // namespace volmira
