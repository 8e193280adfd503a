#pragma once
// What deleting one file would free, where the file system can tell: the blocks
// it shares with other files (clones, reflinks) or with snapshots stay allocated.
#include <cstdint>
#include <string>

#include "platform/FileStatus.h"

namespace volmira::platform {

struct SharingFacts {
  // False where the file system cannot say (ext4, tmpfs, …): the file then
  // frees its allocated bytes.
  bool known = false;
  // Bytes no other file or snapshot references: what deleting it frees at once.
  int64_t privateBytes = 0;
  // Nonzero when the file shares all its blocks with other files: files with
  // the same key on the same device are one clone family.
  uint64_t cloneFamily = 0;
};

// Whether the file system holding the open descriptor, or `path`, can share
// blocks between files; asked once per device, since the answer costs a call.
bool mayShareBlocks(int fd);
bool mayShareBlocks(const std::string& path);

// The sharing facts of the regular file `name` in the open folder `dirfd`
// (AT_FDCWD with a path also works). Unknown when the file cannot be opened
// or the file system does not say.
SharingFacts readSharingFacts(int dirfd, const char* name, const FileStatus& status);

// Whether a snapshot of the subvolume holding `path` may keep its blocks (btrfs;
// true when that cannot be told). Files that share all their blocks with each
// other then free nothing even when they go together.
bool snapshotMayHoldBlocksOf(const std::string& path);

// One file's extent map as the facts it implies, apart from the reading so
// that it can be checked on any machine.
struct Extent {
  uint64_t physical = 0;
  uint64_t length = 0;
  bool shared = false;
};
class SharingFactsBuilder {
 public:
  void add(const Extent& extent);
  SharingFacts facts(int64_t allocatedBytes) const;

 private:
  int64_t shared_ = 0;
  bool allShared_ = true;
  bool any_ = false;
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

}  // namespace volmira::platform
