#pragma once
// Local snapshots of the scanned volumes: they keep every block that existed
// when they were taken, so moving items to the Trash does not free those.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace volmira::platform {

struct LocalSnapshot {
  std::string name;
  int64_t createdSeconds = 0;  // Unix time; 0 when the system does not say
};

struct SnapshotListing {
  // False when the system could not be asked (no permission, no tool): the
  // window then says nothing about snapshots rather than "none".
  bool available = false;
  std::vector<LocalSnapshot> snapshots;  // oldest first
};

class SnapshotLister {
 public:
  virtual ~SnapshotLister() = default;
  // The local snapshots of the volumes holding `paths` (the scanned roots).
  virtual SnapshotListing list(const std::vector<std::string>& paths) = 0;
};

// This system's lister: on Linux the read-only btrfs subvolumes (snapshots) of
// the file systems holding the paths, found without privileges.
std::shared_ptr<SnapshotLister> systemSnapshotLister();

}  // namespace volmira::platform
