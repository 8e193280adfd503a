/*
 * Implements the Entry handle, a pointer to a reference-counted node. New entries pass through
 * buildEntry, which turns public fields into a NodeShape for EntryFactory::make; the methods that
 * return a changed copy start from specOf instead and hand over child handles, so subtrees are
 * shared rather than copied. Copying and destroying handles only moves the count, and
 * detail::releaseNode frees a node whose count reaches zero. The accessors here follow node_
 * without testing it, so they need a valid handle.
 */
#include "scan/Entry.h"

#include <utility>
#include <vector>

#include "platform/Paths.h"
#include "scan/EntryStorage.h"

namespace volmira {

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
  // With the item's own inode as the base, the inode difference kept in the node is 0, which is
  // the only difference a packed directory may have.
  const uint64_t inode = f.identity ? f.identity->inode : 0;
  if (f.directory) {
    path = PathText::make(f.path, device, inode);
    defaultName = platform::lastPathComponent(f.path);
  } else {
    std::string_view whole = f.path;
    size_t slash = whole.find_last_of('/');
    if (slash == std::string_view::npos) {
      // Without a slash the path stays null, and path() and hasPath() then use the leaf alone.
      shape.leaf = whole;
    } else {
      // "/a/b" gives the parent "/a" and the leaf "b". In "/b" the slash is at 0 and the substring
      // would be empty, so the root is written out as "/".
      path = PathText::make(slash == 0 ? std::string_view("/") : whole.substr(0, slash), device, inode);
      shape.leaf = whole.substr(slash + 1);
    }
    defaultName = shape.leaf;
  }
  shape.path = path;
  // A name equal to the one name() derives takes no room in the node: directory "/a/b" named "b"
  // stores nothing extra.
  if (f.name != defaultName) {
    shape.hasDisplayName = true;
    shape.displayName = f.name;
  }
  // make moves the handles out of f.children and leaves empty ones behind. The path reference
  // obtained above is dropped only afterwards, because the shape points to that path until the
  // node is built.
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
  // The reference now belongs to this handle; without the reset, the destructor of `built` would
  // release it as well.
  built.node_ = nullptr;
}

Entry::Entry(const Entry& other) noexcept : node_(other.node_) {
  // Relaxed order is enough: the source handle holds a reference, so the count cannot reach zero
  // meanwhile.
  if (node_) node_->refs.fetch_add(1, std::memory_order_relaxed);
}

Entry& Entry::operator=(const Entry& other) noexcept {
  // Retain before release: in `e = e.children()[0]` the source lies inside the node being let go,
  // and self-assignment must not free the node either.
  if (other.node_) other.node_->refs.fetch_add(1, std::memory_order_relaxed);
  EntryNode* old = node_;
  node_ = other.node_;
  detail::releaseNode(old);
  return *this;
}

Entry& Entry::operator=(Entry&& other) noexcept {
  // Without this test, moving an entry onto itself would release its node and leave it empty.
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
  // A directory's PathText spells its whole path; a file's spells the parent folder, and the leaf
  // is added to it.
  if (node_->has(detail::kDirectory)) return node_->path->whole();
  if (!node_->path) return std::string(node_->leaf());
  return node_->path->joined(node_->leaf());
}

bool Entry::hasPath(std::string_view path) const {
  // Follows the same three cases as path(), so the two must change together.
  if (node_->has(detail::kDirectory)) return node_->path->equals(path);
  if (!node_->path) return node_->leaf() == path;
  return node_->path->equalsJoined(path, node_->leaf());
}

bool Entry::isSynthetic() const {
  if (node_->path) return node_->path->synthetic;
  return node_->leaf().starts_with("virtual:");
}

// The result is a view, not a copy: a display name or a leaf lies in the node's own memory and
// dies with its last handle.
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

// The span points at the slots inside the node, so some handle must keep the node alive while it
// is used.
std::span<const Entry> Entry::children() const { return {node_->children(), node_->childCount()}; }

std::optional<FileIdentity> Entry::identity() const { return node_->identity(); }
bool Entry::purgeable() const { return node_->has(detail::kPurgeable); }
bool Entry::dataless() const { return node_->has(detail::kDataless); }
// A dataless file of length 0 gives 0 too; only dataless() tells the two apart.
int64_t Entry::datalessLength() const { return node_->datalessLength().value_or(0); }

EntryFields Entry::fields() const {
  // The vector made from this span copies handles, not subtrees.
  auto kids = children();
  return EntryFields{path(),     std::string(name()), bytes(),    directory(), {kids.begin(), kids.end()}, unreadable(),
                     modified(), itemModified(),      identity(), purgeable(), node_->datalessLength()};
}

namespace {
// Reads a node back into the form make takes. The path pointer is borrowed, so the node must stay
// alive until the new one is built.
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
  // This must be the same default that name() derives; giving that name again removes a stored
  // display name.
  std::string_view defaultName = directory() ? platform::lastPathComponent(node_->path->part()) : node_->leaf();
  shape.hasDisplayName = name != defaultName;
  shape.displayName = name;
  // make empties the array it is given, so it gets copies of the handles: the slots of this node
  // may be shared by other entries.
  std::vector<Entry> kids(children().begin(), children().end());
  return EntryFactory::make(shape, kids.data(), kids.size());
}

Entry Entry::withChildren(std::vector<Entry> children, int64_t bytes) const {
  NodeShape shape = specOf(node_);
  // The size is taken as given, not summed from the children, and their order is kept.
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
  // An explicit stack instead of recursion, so the depth of a tree cannot exhaust the call stack.
  std::vector<std::pair<const Entry*, const Entry*>> pending{{&a, &b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (x->valid() != y->valid()) return false;
    // Two handles to one node need no look below it, so comparing a changed tree with its source
    // skips the subtrees they share.
    if (!x->valid() || x->sameNode(*y)) continue;
    if (x->path() != y->path() || x->name() != y->name() || x->bytes() != y->bytes() ||
        x->directory() != y->directory() || x->unreadable() != y->unreadable() || x->modified() != y->modified() ||
        x->itemModified() != y->itemModified() || x->identity() != y->identity() || x->purgeable() != y->purgeable() ||
        x->dataless() != y->dataless() || x->datalessLength() != y->datalessLength() ||
        x->children().size() != y->children().size())
      return false;
    // The child counts were found equal above, so one index serves both sides.
    for (size_t i = 0; i < x->children().size(); ++i) pending.push_back({&x->children()[i], &y->children()[i]});
  }
  return true;
}

}  // namespace volmira
