#include "scan/Entry.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/Paths.h"
#include "scan/EntryStorage.h"

namespace volmira {
namespace detail {

namespace {

constexpr size_t kBlockSize = size_t(1) << 20;

struct alignas(16) Block {
  std::atomic<int64_t> live;  // nodes in the block, plus one while a thread allocates from it
  size_t used;
};

void dropBlock(Block* block) {
  if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) std::free(block);
}

Block* newBlock(size_t bytes) {
  void* memory = std::aligned_alloc(kBlockSize, bytes);
  if (!memory) throw std::bad_alloc();
  Block* block = new (memory) Block;
  block->live.store(1, std::memory_order_relaxed);
  block->used = sizeof(Block);
  return block;
}

struct CurrentBlocks {
  Block* block[2] = {nullptr, nullptr};  // nodes, scratch
  ~CurrentBlocks() {
    for (Block* b : block)
      if (b) dropBlock(b);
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
void* allocateFrom(int pool, size_t size) {
  size = roundUp(size, 8);
  if (size > kBlockSize / 8) {
    Block* large = newBlock(roundUp(sizeof(Block) + size, kBlockSize));
    return reinterpret_cast<char*>(large) + sizeof(Block);
  }
  Block*& block = current.block[pool];
  if (!block || block->used + size > kBlockSize) {
    if (block) dropBlock(block);
    block = newBlock(kBlockSize);
  }
  void* memory = reinterpret_cast<char*>(block) + block->used;
  block->used += size;
  block->live.fetch_add(1, std::memory_order_relaxed);
  return memory;
}
}  // namespace

void* allocateNodeMemory(size_t size) { return allocateFrom(0, size); }
void* allocateScratchMemory(size_t size) { return allocateFrom(1, size); }

void freeNodeMemory(void* memory) {
  auto address = reinterpret_cast<uintptr_t>(memory);
  dropBlock(reinterpret_cast<Block*>(address & ~(uintptr_t(kBlockSize) - 1)));
}

PathText* PathText::make(std::string_view path) {
  void* memory = allocateNodeMemory(sizeof(PathText) + path.size() + 1);
  auto* text = new (memory) PathText;
  text->refs.store(1, std::memory_order_relaxed);
  text->length = static_cast<uint32_t>(path.size());
  std::memcpy(text->text(), path.data(), path.size());
  text->text()[path.size()] = 0;
  return text;
}

void PathText::release() {
  if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    this->~PathText();
    freeNodeMemory(this);
  }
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
  const bool separateModified = shape.directory || !(shape.modified == shape.itemModified);
  size_t size = sizeof(EntryNode) + childCount * sizeof(Entry);
  if (separateModified) size += sizeof(Date);
  if (!shape.directory) size += shortTextSize(shape.leaf);
  if (shape.hasDisplayName) size += sizeof(uint32_t) + shape.displayName.size();
  void* memory = allocateNodeMemory(size);
  auto* node = new (memory) EntryNode;
  node->refs.store(1, std::memory_order_relaxed);
  uint32_t flags = static_cast<uint32_t>(childCount);
  if (separateModified) flags |= kSeparateModified;
  if (shape.directory) flags |= kDirectory;
  if (shape.unreadable) flags |= kUnreadable;
  if (shape.identity) flags |= kHasIdentity;
  if (shape.hasDisplayName) flags |= kHasDisplayName;
  node->countAndFlags = flags;
  node->bytes = shape.bytes;
  node->itemModified = shape.itemModified;
  if (separateModified) std::memcpy(node->body(), &shape.modified, sizeof(Date));
  const FileIdentity identity = shape.identity.value_or(FileIdentity{});
  node->device = identity.device;
  node->inode = identity.inode;
  node->birthSeconds = identity.birthSeconds;
  node->birthNanoseconds = static_cast<int32_t>(identity.birthNanoseconds);
  node->path = shape.path;
  if (shape.path) shape.path->retain();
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

Entry EntryFactory::makeAdopting(const NodeShape& shape, EntryNode* const* children, size_t childCount) {
  return buildNode(shape, childCount, [&](Entry* slots) {
    for (size_t i = 0; i < childCount; ++i) new (&slots[i]) Entry(adopt(children[i]));
  });
}

EntryNode* EntryFactory::skeleton(const NodeShape& shape, size_t capacity) {
  Entry entry = buildNode(shape, capacity, [](Entry*) {});
  EntryNode* node = take(entry);
  setChildCount(node, 0);
  return node;
}

void EntryFactory::setChildCount(EntryNode* node, uint32_t count) {
  node->countAndFlags = (node->countAndFlags & ~kChildCountMask) | count;
}

void EntryFactory::seal(EntryNode* node, uint32_t childCount, int64_t bytes, Date modified) {
  setChildCount(node, childCount);
  node->bytes = bytes;
  std::memcpy(node->body(), &modified, sizeof(Date));
}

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
    if (next->path) next->path->release();
    next->~EntryNode();
    freeNodeMemory(next);
    if (dying.empty()) return;
    next = dying.back();
    dying.pop_back();
  }
}

}  // namespace detail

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
  PathText* path = nullptr;
  std::string_view defaultName;
  if (f.directory) {
    path = PathText::make(f.path);
    defaultName = platform::lastPathComponent(f.path);
  } else {
    std::string_view whole = f.path;
    size_t slash = whole.find_last_of('/');
    if (slash == std::string_view::npos) {
      shape.leaf = whole;
    } else {
      path = PathText::make(slash == 0 ? std::string_view("/") : whole.substr(0, slash));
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
    : Entry(EntryFields{std::move(path), std::move(name), bytes, directory, std::move(children), unreadable,
                        modified, itemModified, identity}) {}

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
  if (node_->has(detail::kDirectory)) return std::string(node_->path->view());
  std::string_view leaf = node_->leaf();
  if (!node_->path) return std::string(leaf);
  std::string_view parent = node_->path->view();
  std::string result;
  result.reserve(parent.size() + 1 + leaf.size());
  result.append(parent);
  if (parent != "/") result += '/';
  result.append(leaf);
  return result;
}

bool Entry::hasPath(std::string_view path) const {
  if (node_->has(detail::kDirectory)) return node_->path->view() == path;
  std::string_view leaf = node_->leaf();
  if (!node_->path) return leaf == path;
  std::string_view parent = node_->path->view();
  size_t separator = parent == "/" ? 0 : 1;
  return path.size() == parent.size() + separator + leaf.size() && path.starts_with(parent) &&
         (separator == 0 || path[parent.size()] == '/') && path.ends_with(leaf);
}

std::string_view Entry::directoryPathView() const {
  return node_->path ? node_->path->view() : std::string_view();
}

bool Entry::isSynthetic() const {
  if (node_->has(detail::kDirectory)) return node_->path->view().starts_with("virtual:");
  if (node_->path) return node_->path->view().starts_with("virtual:");
  return node_->leaf().starts_with("virtual:");
}

std::string_view Entry::name() const {
  if (node_->has(detail::kHasDisplayName)) return node_->displayName();
  if (node_->has(detail::kDirectory)) return platform::lastPathComponent(node_->path->view());
  return node_->leaf();
}

int64_t Entry::bytes() const { return node_->bytes; }
bool Entry::directory() const { return node_->has(detail::kDirectory); }
bool Entry::unreadable() const { return node_->has(detail::kUnreadable); }
Date Entry::modified() const { return node_->modified(); }
Date Entry::itemModified() const { return node_->itemModified; }

std::span<const Entry> Entry::children() const { return {node_->children(), node_->childCount()}; }

std::optional<FileIdentity> Entry::identity() const {
  if (!node_->has(detail::kHasIdentity)) return std::nullopt;
  return FileIdentity{node_->device, node_->inode, node_->birthSeconds, node_->birthNanoseconds};
}

EntryFields Entry::fields() const {
  auto kids = children();
  return EntryFields{path(),       std::string(name()), bytes(),        directory(), {kids.begin(), kids.end()},
                     unreadable(), modified(),          itemModified(), identity()};
}

namespace {
NodeShape specOf(const EntryNode* node) {
  NodeShape shape;
  shape.path = node->path;
  shape.leaf = node->leaf();
  shape.hasDisplayName = node->has(detail::kHasDisplayName);
  shape.displayName = node->displayName();
  shape.bytes = node->bytes;
  shape.directory = node->has(detail::kDirectory);
  shape.unreadable = node->has(detail::kUnreadable);
  shape.modified = node->modified();
  shape.itemModified = node->itemModified;
  if (node->has(detail::kHasIdentity))
    shape.identity = FileIdentity{node->device, node->inode, node->birthSeconds, node->birthNanoseconds};
  return shape;
}
}  // namespace

Entry Entry::withName(std::string_view name) const {
  NodeShape shape = specOf(node_);
  std::string_view defaultName = directory() ? platform::lastPathComponent(node_->path->view()) : node_->leaf();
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
        x->directory() != y->directory() || x->unreadable() != y->unreadable() ||
        x->modified() != y->modified() || x->itemModified() != y->itemModified() ||
        x->identity() != y->identity() || x->children().size() != y->children().size())
      return false;
    for (size_t i = 0; i < x->children().size(); ++i) pending.push_back({&x->children()[i], &y->children()[i]});
  }
  return true;
}

}  // namespace volmira
