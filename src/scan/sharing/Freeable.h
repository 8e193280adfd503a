#pragma once
// What removing an entry gives back, as the sharing check found it: a side
// table per tree, filled after the scan and published whole, so that the
// tree's nodes carry none of it.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "scan/Entry.h"

namespace volmira {

struct Freeable {
  // Proven: blocks nothing else refers to, and files all of whose names lie inside.
  int64_t atLeast = 0;
  // atLeast plus the shared blocks whose every reference the scan met lies
  // inside; never above the entry's size.
  int64_t likely = 0;
  // Bytes whose facts could not be read (unreadable, compressed, inline): counted in neither figure.
  int64_t unknown = 0;
  // Of the shared bytes, those a local snapshot may keep.
  int64_t snapshots = 0;

  bool operator==(const Freeable&) const = default;
};

// The figures of one tree. The table keeps that tree alive, so no node of
// another tree can have the key of one of its nodes.
class FreeableFigures {
 public:
  FreeableFigures() = default;
  // `differing`: the entries whose figures are not "frees all of its bytes";
  // `members`: the keys of every node of the tree (nothing: every key asked is taken as one). Any order.
  // `complete` false: figures while the check still runs, of the subtrees
  // already read (`members`), with the likely figure not yet known.
  FreeableFigures(Entry root, std::vector<std::pair<const void*, Freeable>> differing, bool snapshotsHidden,
                  std::vector<const void*> members = {}, bool complete = true);

  const Entry& root() const { return root_; }
  bool valid() const { return root_.valid(); }
  bool complete() const { return complete_; }
  // The figures of `entry`; nothing for an entry of another tree.
  std::optional<Freeable> find(const Entry& entry) const;
  // The figures of `entry` of this tree (an entry of another tree frees nothing known).
  Freeable of(const Entry& entry) const;
  // Some snapshot that may hold scanned blocks could not be listed.
  bool snapshotsHidden() const { return snapshotsHidden_; }

 private:
  Entry root_;
  std::vector<std::pair<const void*, Freeable>> differing_;  // by key
  std::vector<const void*> members_;                         // by key
  bool snapshotsHidden_ = false;
  bool complete_ = true;
};

// Sums for a selection of entries that do not contain each other.
Freeable sumOf(const FreeableFigures& figures, const std::vector<Entry>& entries);

}  // namespace volmira
