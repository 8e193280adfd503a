#pragma once
// What deleting one file would free, where the file system can tell: the blocks
// it shares with other files (clones, reflinks) or with snapshots stay allocated.
#include <cstdint>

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

}  // namespace volmira::platform
