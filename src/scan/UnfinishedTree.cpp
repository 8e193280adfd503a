#include "scan/UnfinishedTree.h"

#include <algorithm>
#include <new>
#include <string>

namespace volmira::walk {

using detail::EntryFactory;
using detail::NodeShape;
using platform::FileStatus;

PendingDir* PendingDir::make(detail::PathText* path, const FileStatus& status, uintptr_t* target) {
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

void PendingDir::destroy(PendingDir* dir) {
  if (dir->path) dir->path->release();
  dir->~PendingDir();
  detail::freeScratchMemory(dir, sizeof(PendingDir));
}

Entry leafNode(detail::PathText* parent, std::string_view leaf, const FileStatus& status, int64_t bytes) {
  NodeShape shape;
  shape.path = parent;
  shape.leaf = leaf;
  shape.bytes = bytes;
  shape.directory = status.isDirectory();
  shape.itemModified = dateFromUnixSeconds(status.modifiedSeconds);
  shape.modified = shape.itemModified;
  shape.identity = FileIdentity::from(status);
  if (!shape.directory) {
    shape.purgeable = status.purgeable;
    // Its allocated bytes stay what the disk holds; the length is what iCloud keeps.
    if (status.dataless()) shape.datalessLength = status.size;
  }
  return EntryFactory::make(shape, nullptr, 0);
}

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

namespace {
constexpr uint32_t kInsertionSortLimit = 24;
}  // namespace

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

namespace {

// An unfinished directory being discarded keeps its parent in the place of its `modified` date.
void setParentLink(detail::EntryNode* node, detail::EntryNode* parent) {
  std::memcpy(node->body(), &parent, sizeof parent);
}
detail::EntryNode* parentLink(const detail::EntryNode* node) {
  detail::EntryNode* parent;
  std::memcpy(&parent, node->body(), sizeof parent);
  return parent;
}

}  // namespace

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

}  // namespace volmira::walk
