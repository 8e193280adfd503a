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
void* allocateNodeMemory(size_t size);
// The same from separate blocks for short-lived scaffolding, so that those
// blocks die whole and their memory is reused once the tree is assembled.
void* allocateScratchMemory(size_t size);
void freeNodeMemory(void* memory);

// Shared, immutable path of a directory: its parent's path plus its own name,
// so that a deep tree costs one name per folder rather than one whole path.
// A part without a parent holds a whole path ("/", "/Users/a/Library",
// "virtual:root"). Children point at their parent's.
struct PathText {
  std::atomic<uint32_t> refs;
  uint32_t length : 31;    // of this part
  uint32_t synthetic : 1;  // the whole path begins with "virtual:"
  PathText* parent;        // retained; null for a whole path
  size_t total;            // length of the whole path

  const char* text() const { return reinterpret_cast<const char*>(this + 1); }
  std::string_view part() const { return {text(), length}; }
  // The root "/" adds no separator before a child's name.
  bool isSlash() const { return parent == nullptr && total == 1 && text()[0] == '/'; }

  static PathText* make(std::string_view path);
  // `name` below `parent`; the result holds a reference to `parent`.
  static PathText* child(PathText* parent, std::string_view name);
  void retain() { refs.fetch_add(1, std::memory_order_relaxed); }
  // Frees this part, then each parent that dies with it (never recursive).
  void release();

  std::string whole() const;
  // The whole path, then "/" (unless it is "/") and `leaf`.
  std::string joined(std::string_view leaf) const;
  bool equals(std::string_view path) const;
  // Whether `path` is this path, then "/" (unless it is "/") and `leaf`.
  bool equalsJoined(std::string_view path, std::string_view leaf) const;
  size_t joinedLength(size_t leafLength) const { return total + (isSlash() ? 0 : 1) + leafLength; }
};

// Low bits of EntryNode::word; the rest holds the inode and the device's index.
enum NodeFlags : uint64_t {
  kDirectory = 1u << 0,
  kUnreadable = 1u << 1,
  kHasIdentity = 1u << 2,
  kHasDisplayName = 1u << 3,
  kSeparateModified = 1u << 4,  // `modified` differs from `itemModified`, or the node is a directory
  kChildList = 1u << 5,         // a child count (and room for children) follows `modified`
  kWide = 1u << 6,              // dates or identity too large for the header: see WideFields
  kPurgeable = 1u << 7,         // macOS may remove the file by itself when space runs short
  kDataless = 1u << 8,          // kept in iCloud only: its logical length follows WideFields
  kFlagBits = 9,
};
inline constexpr int kDeviceBits = 12;
inline constexpr int kInodeBits = 64 - kFlagBits - kDeviceBits;

// Identity and own date in full, for the rare node whose values do not fit the header.
struct WideFields {
  Date itemModified;
  int64_t birthSeconds;
  int64_t birthNanoseconds;
  uint64_t inode;
  int32_t device;
  int32_t unused;
};

// Layout: this header; `modified` (kSeparateModified); the child count as 8
// bytes (kChildList); WideFields (kWide); the logical length as 8 bytes
// (kDataless); the child Entry handles; the leaf name (files only) as a short
// text; then the display name as a uint32 length and bytes. Directories take
// their name from their PathText. The fixed-size parts come before the
// children, so that a directory sealed with fewer children than it had room
// for still finds them.
struct EntryNode {
  std::atomic<uint32_t> refs;
  uint32_t modifiedSeconds;  // `itemModified` as Unix seconds, unless kWide
  int64_t bytes;
  PathText* path;  // directories: their own path; others: the parent's (may be null)
  uint64_t word;   // flags, then the device's index, then the inode (unless kWide)
  int64_t birth;   // birth time in nanoseconds since 1970 (unless kWide)

  bool has(uint64_t flag) const { return (word & flag) != 0; }
  char* body() { return reinterpret_cast<char*>(this + 1); }
  const char* body() const { return reinterpret_cast<const char*>(this + 1); }
  size_t wideOffset() const { return (has(kSeparateModified) ? sizeof(Date) : 0) + (has(kChildList) ? 8 : 0); }
  size_t datalessOffset() const { return wideOffset() + (has(kWide) ? sizeof(WideFields) : 0); }
  size_t childOffset() const { return datalessOffset() + (has(kDataless) ? sizeof(int64_t) : 0); }
  uint32_t childCount() const {
    if (!has(kChildList)) return 0;
    uint32_t count;
    std::memcpy(&count, body() + (has(kSeparateModified) ? sizeof(Date) : 0), sizeof count);
    return count;
  }
  Date modified() const;
  Date itemModified() const;
  Entry* children() { return reinterpret_cast<Entry*>(body() + childOffset()); }
  const Entry* children() const { return reinterpret_cast<const Entry*>(body() + childOffset()); }
  const WideFields* wide() const { return reinterpret_cast<const WideFields*>(body() + wideOffset()); }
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
static_assert(sizeof(EntryNode) == 40, "the node header is 40 bytes");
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
