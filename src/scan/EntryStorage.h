#pragma once
// Node layout and allocation behind Entry. Used by the scanner to build trees
// without copying; nothing outside src/scan includes this.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "scan/Entry.h"

namespace volmira::detail {

// Nodes live in 1 MiB blocks handed out per thread; a block is returned when
// its last node dies. This saves the allocator's per-object overhead, which on
// a million-node tree is the largest cost after the nodes themselves.
//
// A node names its path by a 2-byte index into its block's table of paths
// (kept at the block's end, growing down): one entry per path the block's
// nodes use, counting them and holding one reference to the path, so that
// the files of a folder, made one after another, share one entry instead of
// an 8-byte pointer each.
//
// Memory for a node of `size` bytes at `alignment` (4 or 8) whose path is
// `path` (may be null); `index` receives the path's entry in the node's block
// (0 for none), which holds a reference to it from then on.
void* allocateNodeMemory(size_t size, size_t alignment, PathText* path, uint16_t& index);
// The path of entry `index` in the block that holds `inBlock` (inline: the
// walk asks it of every listed name).
inline constexpr size_t kNodeBlockSize = size_t(1) << 20;
inline constexpr size_t kBlockSizeField = 16;  // where a block's header keeps its size
inline constexpr size_t kPathEntrySize = 12;   // in pairs: two pointers, then two counts
inline constexpr size_t kPathPairSize = 24;
inline PathText* pathOfEntry(const void* inBlock, uint16_t index) {
  const auto* block =
      reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(inBlock) & ~(uintptr_t(kNodeBlockSize) - 1));
  size_t size;
  std::memcpy(&size, block + kBlockSizeField, sizeof size);
  PathText* text;
  std::memcpy(&text, block + size - ((index - 1) / 2 + 1) * kPathPairSize + 8 * ((index - 1) % 2), sizeof text);
  return text;
}
// Drops one use of entry `index`, releasing the path with its last.
void releasePathEntry(const void* inBlock, uint16_t index);
// Memory for a PathText, from blocks of their own (8-byte aligned).
void* allocatePathMemory(size_t size);
// Short-lived scaffolding of a scan, from the general allocator: few pieces
// live at once, so their memory is reused while the tree grows.
void* allocateScratchMemory(size_t size);
void freeScratchMemory(void* memory, size_t size);
void freeNodeMemory(void* memory);

// Shared, immutable path of a directory: its parent's path plus its own name,
// so that a deep tree costs one name per folder rather than one whole path.
// A part without a parent holds a whole path ("/", "/Users/a/Library",
// "virtual:root"). Children point at their parent's. It also keeps the
// folder's device and inode, from which its items' identities are kept as
// small differences.
struct PathText {
  std::atomic<uint32_t> refs;
  uint32_t length : 31;    // of this part
  uint32_t synthetic : 1;  // the whole path begins with "virtual:"
  PathText* parent;        // retained; null for a whole path
  uint32_t total;          // length of the whole path
  int32_t device;          // of the folder (0 when not known)
  uint64_t inode;          // of the folder (0 when not known)

  const char* text() const { return reinterpret_cast<const char*>(this + 1); }
  std::string_view part() const { return {text(), length}; }
  // The root "/" adds no separator before a child's name.
  bool isSlash() const { return parent == nullptr && total == 1 && text()[0] == '/'; }

  static PathText* make(std::string_view path, int32_t device = 0, uint64_t inode = 0);
  // `name` below `parent`; the result holds a reference to `parent`.
  static PathText* child(PathText* parent, std::string_view name, int32_t device = 0, uint64_t inode = 0);
  void retain() { refs.fetch_add(1, std::memory_order_relaxed); }
  // Frees this part, then each parent that dies with it (never recursive).
  void release();

  std::string whole() const;
  // The whole path, then "/" (unless it is "/") and `leaf`.
  std::string joined(std::string_view leaf) const;
  bool equals(std::string_view path) const;
  // Whether `path` is this path, then "/" (unless it is "/") and `leaf`.
  bool equalsJoined(std::string_view path, std::string_view leaf) const;
  size_t joinedLength(size_t leafLength) const { return size_t(total) + (isSlash() ? 0 : 1) + leafLength; }
};
static_assert(sizeof(PathText) == 32);

// Low bits of the node's word; then, for a file, the allocated size in
// 512-byte blocks and the inode as a signed difference from its folder's
// (PathText::inode); for a directory, whose path is its own and so whose
// difference is 0, the size takes every bit above the flags. A dense file
// (kDense: a small file near its folder's inode, born in the second it was
// last modified, as most files written once are) keeps its birth time's
// nanoseconds in the word too: 10 bits of blocks, 10 of difference, 30 of
// nanoseconds.
enum NodeFlags : uint64_t {
  kDirectory = 1u << 0,
  kUnreadable = 1u << 1,
  kHasIdentity = 1u << 2,
  kHasDisplayName = 1u << 3,
  kSeparateModified = 1u << 4,  // `modified` differs from `itemModified`, or the node is a directory
  kChildList = 1u << 5,         // a child count (and room for children) follows
  kWide = 1u << 6,              // dates or identity too large for the header: see WideFields
  kPurgeable = 1u << 7,         // macOS may remove the file by itself when space runs short
  kDataless = 1u << 8,          // kept in iCloud only: its logical length is kept
  kWideBytes = 1u << 9,         // the size in bytes follows (sizes the blocks cannot hold)
  kBirth = 1u << 10,            // the birth time follows as 4 bytes of nanoseconds from `itemModified`'s second
  kLongBirth = 1u << 11,        // the birth time follows as 8 bytes of nanoseconds since 1970
  kSizeAside = 1u << 12,        // a directory sealed with a size its blocks cannot hold: see sizeAside
  kDense = 1u << 13,            // the word's other layout (above)
  kFlagBits = 14,
};
inline constexpr int kBlockBits = 24;  // files up to 8 GiB
inline constexpr int kDirectoryBlockBits = 64 - kFlagBits;
inline constexpr int kInodeDeltaBits = 64 - kFlagBits - kBlockBits;
inline constexpr int kDenseBlockBits = 10;
inline constexpr int kDenseDeltaBits = 10;
inline constexpr int kDenseBirthShift = kFlagBits + kDenseBlockBits + kDenseDeltaBits;
static_assert(64 - kDenseBirthShift == 30, "nanoseconds of a second take 30 bits");

// Identity and own date in full, for the rare node whose values do not fit the header.
struct WideFields {
  Date itemModified;
  int64_t birthSeconds;
  int64_t birthNanoseconds;
  uint64_t inode;
  int32_t device;
  int32_t unused;
};

// An 8-byte value at a 4-byte boundary (file nodes are packed at 4 bytes).
template <typename T>
struct Unaligned {
  unsigned char bytes[sizeof(T)];
  operator T() const {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  Unaligned& operator=(T value) {
    std::memcpy(bytes, &value, sizeof value);
    return *this;
  }
  T operator->() const { return T(*this); }
};

// A node's path: an index into its block's table (0: none).
struct PathRef {
  uint16_t index;
  operator PathText*() const { return index ? pathOfEntry(this, index) : nullptr; }
  PathText* operator->() const { return *this; }
};

// Layout: this header (18 bytes; 24 with the padding before a child list);
// then, each when its flag says so, `modified` (8),
// the size in bytes (8), WideFields (40), the logical length of a dataless
// file (8), the birth offset (4), the child count (4, then padding to 8) and
// the child Entry handles; then the leaf name (files only) as a short text,
// and the display name as a uint32 length and bytes. Directories take their
// name from their PathText. The fixed-size parts come before the children, so
// that a directory sealed with fewer children than it had room for still
// finds them. Nodes without children take 4-byte alignment, others 8.
struct EntryNode {
  std::atomic<uint32_t> refs;
  uint32_t modifiedSeconds;  // `itemModified` as Unix seconds, unless kWide
  Unaligned<uint64_t> word;  // flags, blocks, inode difference
  PathRef path;              // directories: their own path; others: the parent's (may be null)

  bool has(uint64_t flag) const { return (uint64_t(word) & flag) != 0; }
  // Nodes with children are 8-byte aligned, and so is what follows their header.
  size_t bodyOffset() const { return has(kChildList) ? 24 : 18; }
  char* body() { return reinterpret_cast<char*>(this) + bodyOffset(); }
  const char* body() const { return reinterpret_cast<const char*>(this) + bodyOffset(); }
  size_t bytesOffset() const { return has(kSeparateModified) ? sizeof(Date) : 0; }
  size_t wideOffset() const { return bytesOffset() + (has(kWideBytes) ? 8 : 0); }
  size_t datalessOffset() const { return wideOffset() + (has(kWide) ? sizeof(WideFields) : 0); }
  size_t birthOffset() const { return datalessOffset() + (has(kDataless) ? 8 : 0); }
  size_t countOffset() const { return birthOffset() + (has(kBirth) ? 4 : 0) + (has(kLongBirth) ? 8 : 0); }
  // Children start at an 8-byte boundary of the node.
  size_t childOffset() const {
    if (!has(kChildList)) return countOffset();
    return (bodyOffset() + countOffset() + 4 + 7) / 8 * 8 - bodyOffset();
  }
  uint32_t childCount() const {
    if (!has(kChildList)) return 0;
    uint32_t count;
    std::memcpy(&count, body() + countOffset(), sizeof count);
    return count;
  }
  // Sorting a folder's children reads this for every comparison: one load and a mask.
  int64_t bytes() const {
    const uint64_t bits = word;
    if (bits & (kWideBytes | kSizeAside)) [[unlikely]]
      return wideBytes();
    static constexpr uint64_t kMasks[4] = {(uint64_t(1) << kBlockBits) - 1, (uint64_t(1) << kDirectoryBlockBits) - 1,
                                           (uint64_t(1) << kDenseBlockBits) - 1, 0};
    static_assert(kDirectory == 1 && kDense == 1u << 13);
    return int64_t((bits >> kFlagBits) & kMasks[(bits & kDirectory) | ((bits >> 12) & 2)]) * 512;
  }
  int64_t wideBytes() const;
  static int64_t sizeAside(const EntryNode* node);
  Date modified() const;
  Date itemModified() const;
  Entry* children() { return reinterpret_cast<Entry*>(body() + childOffset()); }
  const Entry* children() const { return reinterpret_cast<const Entry*>(body() + childOffset()); }
  WideFields wide() const {
    WideFields fields;
    std::memcpy(&fields, body() + wideOffset(), sizeof fields);
    return fields;
  }
  std::optional<int64_t> datalessLength() const {
    if (!has(kDataless)) return std::nullopt;
    int64_t value;
    std::memcpy(&value, body() + datalessOffset(), sizeof value);
    return value;
  }
  const char* tail() const { return reinterpret_cast<const char*>(children() + childCount()); }
  std::string_view leaf() const;
  std::string_view displayName() const;
  int32_t device() const;
  uint64_t inode() const;
  std::optional<FileIdentity> identity() const;
};
static_assert(sizeof(EntryNode) == 20 && alignof(EntryNode) == 4, "the node header is 18 bytes and padding");
static_assert(sizeof(WideFields) == 40);

struct NodeShape {
  PathText* path = nullptr;  // retained by the node
  std::string_view leaf;     // files only
  std::string_view displayName;
  bool hasDisplayName = false;
  int64_t bytes = 0;
  bool directory = false;
  bool unreadable = false;
  Date modified = kDistantPast;
  Date itemModified = kDistantPast;
  std::optional<FileIdentity> identity;
  bool purgeable = false;
  std::optional<int64_t> datalessLength;  // kept in iCloud only: its logical length
};

class EntryFactory {
 public:
  // Builds a node; `children` are moved into it.
  static Entry make(const NodeShape& shape, Entry* children, size_t childCount);
  static EntryNode* node(const Entry& entry) { return entry.node_; }
  static Entry retained(EntryNode* node);
  // A directory node with room for `capacity` children and none yet; the
  // scanner fills its slots, then seals it before anyone else sees it.
  static EntryNode* skeleton(const NodeShape& shape, size_t capacity);
  static void setChildCount(EntryNode* node, uint32_t count);
  static void seal(EntryNode* node, uint32_t childCount, int64_t bytes, Date modified);
  // Hands the handle's reference to the caller, and back.
  static EntryNode* take(Entry& entry) {
    EntryNode* node = entry.node_;
    entry.node_ = nullptr;
    return node;
  }
  static Entry adopt(EntryNode* node) { return Entry(node); }
  // A file node nobody else holds yet counts no bytes (a further name of a hard-linked file).
  static void clearBytes(EntryNode* node);
};

// Drops one reference; frees the node and, iteratively, everything that dies with it.
void releaseNode(EntryNode* node);

}  // namespace volmira::detail

namespace volmira::testing {
// Node blocks currently held.
int64_t liveNodeBlocks();
// After `allocations` further node allocations, one fails as if memory had
// run out (nothing: none fails).
void failNodeAllocationAfter(std::optional<int64_t> allocations);
}  // namespace volmira::testing
