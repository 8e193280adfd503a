#pragma once
// One node of the size tree. An Entry is an immutable, shared handle: copying
// it (and so a whole tree) is O(1); a changed tree is built anew, sharing every
// unchanged subtree.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scan/Date.h"
#include "scan/FileIdentity.h"

namespace volmira {

namespace detail {
struct EntryNode;
struct PathText;
class EntryFactory;
}  // namespace detail

class Entry;

// Every field of an entry, for building one or a changed copy.
struct EntryFields {
  std::string path;
  std::string name;
  int64_t bytes = 0;
  bool directory = false;
  std::vector<Entry> children;
  bool unreadable = false;
  Date modified = kDistantPast;
  Date itemModified = kDistantPast;
  std::optional<FileIdentity> identity;
  // macOS may remove the file by itself when space runs short.
  bool purgeable = false;
  // A file kept in iCloud only (dataless): its logical length; `bytes` is
  // what the disk holds of it, usually 0.
  std::optional<int64_t> datalessLength;
};

class Entry {
 public:
  // An empty handle; only valid() may be asked of it.
  Entry() = default;
  Entry(std::string path, std::string name, int64_t bytes, bool directory, std::vector<Entry> children, bool unreadable,
        Date modified = kDistantPast, Date itemModified = kDistantPast,
        std::optional<FileIdentity> identity = std::nullopt);
  explicit Entry(EntryFields fields);

  Entry(const Entry& other) noexcept;
  Entry(Entry&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
  Entry& operator=(const Entry& other) noexcept;
  Entry& operator=(Entry&& other) noexcept;
  ~Entry();

  bool valid() const { return node_ != nullptr; }

  std::string path() const;
  // The display name: the last path component unless another name was given.
  std::string_view name() const;
  int64_t bytes() const;
  bool directory() const;
  // Largest first.
  std::span<const Entry> children() const;
  bool unreadable() const;
  Date modified() const;
  Date itemModified() const;
  std::optional<FileIdentity> identity() const;
  bool purgeable() const;
  // Kept in iCloud only, not on this Mac: never read (reading downloads it).
  bool dataless() const;
  // The logical length of a dataless file; 0 for any other.
  int64_t datalessLength() const;

  // Path helpers that avoid building the path text.
  bool isSynthetic() const;  // path begins with "virtual:"
  bool hasPath(std::string_view path) const;

  EntryFields fields() const;
  Entry withName(std::string_view name) const;
  Entry withChildren(std::vector<Entry> children, int64_t bytes) const;
  Entry withBytes(int64_t bytes) const;

  // The same node, not merely equal fields.
  bool sameNode(const Entry& other) const { return node_ == other.node_; }
  // Names the node while some handle keeps it alive: side tables of figures
  // about a tree (what removing an entry frees) are keyed by it.
  const void* key() const { return node_; }

 private:
  friend class detail::EntryFactory;
  explicit Entry(detail::EntryNode* adopted) : node_(adopted) {}
  detail::EntryNode* node_ = nullptr;
};

// Field-by-field equality of two trees (paths, names, sizes,
// flags, dates, identities and children in order).
bool sameTree(const Entry& a, const Entry& b);

}  // namespace volmira
