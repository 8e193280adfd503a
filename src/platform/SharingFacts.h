#pragma once
// What the file system says about a file's blocks: which of them it shares with
// other files (clones, reflinks) or snapshots, read after the scan by the
// sharing check. On Linux the extent map (`FIEMAP` on XFS and btrfs).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileStatus.h"

namespace volmira::platform {

// What a listing that brings sharing facts along (macOS) knows of one file.
struct SharingFacts {
  // False where the file system cannot say.
  bool known = false;
  // Bytes no other file or snapshot references: what deleting it frees at once.
  int64_t privateBytes = 0;
  // Nonzero when the file shares all its blocks with other files.
  uint64_t cloneFamily = 0;
};

// Whether the file system holding the open descriptor, or `path`, can share
// blocks between files (decided by its type); asked once per device.
bool mayShareBlocks(int fd);
bool mayShareBlocks(const std::string& path);

// One extent of a file's map. `unknown`: the map does not tell what deleting
// it frees (data inline in metadata, compressed or otherwise encoded, not yet
// allocated).
struct Extent {
  uint64_t physical = 0;
  uint64_t length = 0;
  bool shared = false;
  bool unknown = false;
};

// The regular file `name` in the open folder `dirfd`, opened without
// following a link and only when it is still the file `inode`: its extents
// in logical order. `notRegular`: a link or special file, whose blocks no
// other file shares; `failed` (and `extents` empty): it could not be opened
// or replaced, or the file system did not give its map.
enum class ExtentsRead { read, notRegular, failed };
ExtentsRead readExtents(int dirfd, const char* name, uint64_t inode, std::vector<Extent>& extents);

// XFS: the size of one allocation group in bytes and how many there are
// (nothing elsewhere). Mapping a file's shared extents looks up reference
// counts under its allocation group's lock, so readers keep to one group each.
struct AllocationGroups {
  uint64_t bytes = 0;
  uint32_t count = 0;
};
AllocationGroups allocationGroupsOf(const std::string& path);

// APFS (macOS): the record of every sharing attribute of the file `name` in
// the open folder `dirfd` (attr::sharingRequest()), not following a link, and
// whether the volume holding `path` tracks full clones. False elsewhere.
namespace attr {
struct Record;
}
bool readSharingRecord(int dirfd, const char* name, attr::Record& out);
bool volumeTracksFullClones(const std::string& path);
// Whether blocks there are shared in the APFS way (clones, private sizes).
bool sharesTheApfsWay(const std::string& path);

// Unused by the scan, kept for listings that bring the facts along.
SharingFacts readSharingFacts(int dirfd, const char* name, const FileStatus& status);

// Whether every snapshot that could hold blocks of files below `path` can be
// listed from there: false for a btrfs subvolume mounted below the top level
// (its siblings are out of sight) and for a subvolume that is itself a
// snapshot (its origin may share its blocks). True where nothing snapshots.
bool everySnapshotListable(const std::string& path);

}  // namespace volmira::platform
