#pragma once
// Byte-identical files in a scanned tree: grouped by length, then by the
// SHA-256 digest of their content, largest possible saving first. Files of
// one length are compared chunk by chunk side by side, so each is read once
// and the digest is computed once per group (for a large group possibly on
// another thread, which reads one of its files a second time).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scan/Entry.h"
#include "scan/StopFlag.h"

namespace volmira {

struct DuplicateGroup {
  std::string id;              // "<length>:<lowercase hex SHA-256>"
  std::vector<Entry> entries;  // at least two, in the order the finder visited them
  int64_t logicalSize = 0;     // file length in bytes, not the allocated size

  // Space that keeping one copy gives back: (entries - 1) x the first entry's bytes.
  int64_t estimate() const;
  // The copy to keep: fewest grapheme clusters in its path, then the smallest
  // NFC form by code points. Nothing for an empty group.
  std::optional<Entry> preservedEntry() const;
  // True when some entry is neither one of `removed` nor inside a removed directory.
  bool hasCopy(std::span<const Entry> removed) const;
};

// Receives (files hashed so far, files to hash) on the calling thread.
using DuplicateProgress = std::function<void(int64_t done, int64_t total)>;

// Tuning of the comparison; the groups found are the same for every setting.
struct DuplicateSearchOptions {
  int threads = 0;  // threads reading files, borrowed from the shared worker pool; 0: the pool's size
  // With two threads or more, a set of equal files with at least this many
  // bytes left to read may have its digest computed by another thread than
  // the one comparing it; 0: the default (4 MiB).
  int64_t laneBytes = 0;
};

// What a comparison did not compare.
struct DuplicatesLeftOut {
  // Files kept in iCloud only (as scanned, or as they are now): never opened,
  // since reading one downloads it.
  int64_t inCloud = 0;
};

// The duplicate groups of the regular files below `root`, sorted by estimate,
// larger first; empty when `control` was stopped before the end.
std::vector<DuplicateGroup> findDuplicates(const Entry& root, const StopFlag& control,
                                           const DuplicateProgress& progress);
std::vector<DuplicateGroup> findDuplicates(const Entry& root, const StopFlag& control,
                                           const DuplicateProgress& progress, const DuplicateSearchOptions& options,
                                           DuplicatesLeftOut* leftOut = nullptr);

// Lowercase hex SHA-256 of a regular file's content; nothing when it is not a
// regular file, cannot be read, changed while it was read, or `control` was stopped.
std::optional<std::string> fileHash(const std::string& path, const StopFlag& control);

}  // namespace volmira

namespace volmira::testing {

// Test hook: while set, a comparison that offers a digest to another thread
// waits up to a second for a thread to take it. Not for production use.
void setLaneWait(bool wait);
// How many digests were handed to another thread so far, in this process.
int64_t lanesHandedOver();

}  // namespace volmira::testing
