#pragma once
// The sharing check: after a scan, reads what the file systems say about the
// blocks of every file that may share them, and works out what removing each
// entry frees. It runs as a job of its own so that the scan costs what a
// plain walk costs; on file systems that share nothing it reads nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "scan/DiskScanner.h"
#include "scan/StopFlag.h"
#include "scan/sharing/Freeable.h"

namespace volmira {

namespace platform {
class SnapshotLister;
}

// Called from the checking thread with the number of files checked so far.
using SharingProgress = std::function<void(int64_t checked)>;

struct SharingCheckOptions {
  // Reading threads; 0: as many as suit the file systems and CPUs.
  int threads = 0;
  // Lists the local snapshots of a volume; none: snapshots are taken to hold
  // every shared block of a btrfs volume.
  std::shared_ptr<platform::SnapshotLister> snapshots;
  SharingProgress progress;
  // Called from a checking thread, at most twice a second, with the figures
  // of the subtrees read so far (FreeableFigures::complete() false).
  std::function<void(FreeableFigures)> partial;
};

// The figures of every entry below `root`; nothing when stopped. `links`: the
// names of hard-linked files the scan met (DiskScanner::linkedNames()).
std::optional<FreeableFigures> checkSharing(const Entry& root, const std::vector<LinkedName>& links,
                                            const StopFlag& stop, const SharingCheckOptions& options = {});

// How many files of the tree the check would read (those that may share blocks).
int64_t filesToCheck(const Entry& root);

}  // namespace volmira
