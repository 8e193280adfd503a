#pragma once
// The tree while the walk builds it. A directory's node is allocated with
// room for every listed name, and its child slots hold tagged pointers until
// the node is finished (sorted, summed and sealed); a folder not listed yet
// waits as a PendingDir that knows the slot its node goes into.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/FileStatus.h"
#include "scan/EntryStorage.h"
#include "scan/FileIdentity.h"
#include "scan/HeldFolders.h"

namespace volmira::walk {

struct PendingDir {
  detail::PathText* path;              // handed over to the directory's node (then null)
  uintptr_t* target;                   // the parent's slot (or the root holder) that receives the node
  detail::EntryNode* parentNode;       // the unfinished node holding `target`; null for the root
  std::shared_ptr<OpenFolder> parent;  // when set, the open parent folder
  int64_t ownBytes;
  int64_t modifiedSeconds;
  FileIdentity identity;

  // Takes over `path`'s reference, also when it throws.
  static PendingDir* make(detail::PathText* path, const platform::FileStatus& status, uintptr_t* target);
  static void destroy(PendingDir* dir);
};

enum SlotKind : uintptr_t { kLeaf = 0, kLinkedLeaf = 1, kDirectory = 2, kDenied = 3, kKindMask = 3 };

inline uintptr_t tagged(const void* pointer, SlotKind kind) { return reinterpret_cast<uintptr_t>(pointer) | kind; }
inline SlotKind kindOf(uintptr_t slot) { return static_cast<SlotKind>(slot & kKindMask); }
template <typename T>
T* untagged(uintptr_t slot) {
  return reinterpret_cast<T*>(slot & ~uintptr_t(kKindMask));
}
inline uintptr_t* slotsOf(detail::EntryNode* node) { return reinterpret_cast<uintptr_t*>(node->children()); }

// Until a directory is sealed, the place of its `modified` date holds how many
// of its slots need the walk-order pass (subdirectories, hard links, denied
// items), so that pass can skip plain folders of files.
inline void setOrderedSlots(detail::EntryNode* node, uint64_t count) {
  std::memcpy(node->body(), &count, sizeof count);
}
inline uint64_t orderedSlots(const detail::EntryNode* node) {
  uint64_t count;
  std::memcpy(&count, node->body(), sizeof count);
  return count;
}
// One of the parent's subfolders was finished while listed: the walk-order
// pass has one slot less to visit there. Sibling folders may end at once.
inline void settledEarly(detail::EntryNode* parent) {
  __atomic_fetch_sub(reinterpret_cast<uint64_t*>(parent->body()), 1, __ATOMIC_RELAXED);
}

// A finished node for a file (or an empty folder) named `leaf` in `parent`.
Entry leafNode(detail::PathText* parent, std::string_view leaf, const platform::FileStatus& status, int64_t bytes);
// The unfinished node of a pending directory, with room for `capacity` children.
detail::EntryNode* skeletonNode(PendingDir* dir, size_t capacity, bool unreadable);
// Sorts, sums and seals a directory whose children are all finished.
void finishDirectory(detail::EntryNode* node);
// Frees a tree whose directories are not finished yet, without allocating.
void discardUnfinished(detail::EntryNode* node);

// Frees the unfinished tree below `slot` unless released first.
struct UnfinishedTree {
  uintptr_t* slot;
  ~UnfinishedTree() {
    if (slot && kindOf(*slot) == kDirectory) discardUnfinished(untagged<detail::EntryNode>(*slot));
  }
};

}  // namespace volmira::walk
