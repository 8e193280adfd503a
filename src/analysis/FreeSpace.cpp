/*
 * Reads volume capacity through the platform layer to give free and purgeable byte counts, and
 * sums the purgeable files of a scanned tree.
 */
#include "analysis/FreeSpace.h"

#include <vector>

#include "platform/Locations.h"

namespace volmira {

std::optional<int64_t> availableBytes(const std::string& path) { return platform::readVolumeCapacity(path).available; }

std::optional<int64_t> volumeFreeBytes() { return availableBytes(platform::homeDirectory()); }

platform::VolumeCapacity homeVolumeCapacity() { return platform::readVolumeCapacity(platform::homeDirectory()); }

int64_t purgeableBytes(const platform::VolumeCapacity& capacity) {
  if (!capacity.available || !capacity.importantUse) return 0;
  // With 50 available and 70 for important use the result is 20; equal or inverted figures give 0
  // instead of a negative count.
  if (*capacity.importantUse <= *capacity.available) return 0;
  return *capacity.importantUse - *capacity.available;
}

PurgeableFiles purgeableFiles(const Entry& root) {
  PurgeableFiles found;
  if (!root.valid()) return found;
  // By pointer: the tree outlives the walk.
  std::vector<const Entry*> pending{&root};
  // An explicit stack keeps a deep tree from exhausting the call stack.
  while (!pending.empty()) {
    const Entry* next = pending.back();
    pending.pop_back();
    if (next->purgeable()) {
      ++found.count;
      found.bytes += next->bytes();
    }
    for (const Entry& child : next->children()) pending.push_back(&child);
  }
  return found;
}

}  // namespace volmira
