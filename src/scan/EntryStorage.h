#pragma once
// Node layout and allocation behind Entry. Used by the scanner to build trees
// without copying; nothing outside src/scan includes this.
#include <atomic>
#include <cstddef>
#include <cstdint>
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

// Shared, immutable path text of a directory; children point at their parent's.
struct PathText {
  std::atomic<uint32_t> refs;
  uint32_t length;
  char* text() { return reinterpret_cast<char*>(this + 1); }
  const char* text() const { return reinterpret_cast<const char*>(this + 1); }
  std::string_view view() const { return {text(), length}; }

  static PathText* make(std::string_view path);
  void retain() { refs.fetch_add(1, std::memory_order_relaxed); }
  void release();
};

enum NodeFlags : uint32_t {
  kSeparateModified = 1u << 27,
  kDirectory = 1u << 28,
  kUnreadable = 1u << 29,
  kHasIdentity = 1u << 30,
  kHasDisplayName = 1u << 31,
  kChildCountMask = (1u << 27) - 1,
};

// Layout: this header; `modified` when it differs from `itemModified` or the
// node is a directory (a file's subtree is itself, so most nodes skip it); the
// `childCount` Entry handles; the leaf name (files only) as a uint32 length and
// bytes; then the display name the same way.
struct EntryNode {
  std::atomic<uint32_t> refs;
  uint32_t countAndFlags;
  int32_t device;
  int32_t birthNanoseconds;
  int64_t bytes;
  Date itemModified;
  uint64_t inode;
  int64_t birthSeconds;
  PathText* path;  // directories: their own path; others: the parent's (may be null)

  uint32_t childCount() const { return countAndFlags & kChildCountMask; }
  bool has(uint32_t flag) const { return (countAndFlags & flag) != 0; }
  char* body() { return reinterpret_cast<char*>(this + 1); }
  const char* body() const { return reinterpret_cast<const char*>(this + 1); }
  Date modified() const {
    return has(kSeparateModified) ? *reinterpret_cast<const Date*>(body()) : itemModified;
  }
  Entry* children() { return reinterpret_cast<Entry*>(body() + (has(kSeparateModified) ? sizeof(Date) : 0)); }
  const Entry* children() const {
    return reinterpret_cast<const Entry*>(body() + (has(kSeparateModified) ? sizeof(Date) : 0));
  }
  const char* tail() const { return reinterpret_cast<const char*>(children() + childCount()); }
  std::string_view leaf() const;
  std::string_view displayName() const;
};
static_assert(sizeof(EntryNode) == 56);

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
};

class EntryFactory {
 public:
  // Builds a node; `children` are moved into it.
  static Entry make(const NodeShape& shape, Entry* children, size_t childCount);
  // The same, taking over one reference of each child node.
  static Entry makeAdopting(const NodeShape& shape, EntryNode* const* children, size_t childCount);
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
