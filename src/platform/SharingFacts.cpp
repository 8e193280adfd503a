/*
 * Answers questions about block sharing on Linux from the file system type, a file's extent map
 * and the XFS geometry. readExtents opens a file and walks its map batch by batch, and
 * readSharingFacts adds up the extents it finds unshared. On other platforms the functions give
 * fixed answers, apart from the path check, which asks for APFS. No state is kept between calls,
 * and descriptors opened here are closed before returning.
 */
#include "platform/SharingFacts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__linux__)
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#endif

namespace volmira::platform {

#if defined(__linux__)

namespace {
constexpr long kXfsMagic = 0x58465342;
constexpr long kBtrfsMagic = 0x9123683E;

bool sharingType(const struct statfs& info) {
  const auto type = static_cast<long>(info.f_type);
  return type == kXfsMagic || type == kBtrfsMagic;
}
}  // namespace

// A failed query counts as "cannot share", the same answer as for another file system type.
bool mayShareBlocks(int fd) {
  struct statfs info;
  return fstatfs(fd, &info) == 0 && sharingType(info);
}

bool mayShareBlocks(const std::string& path) {
  struct statfs info;
  return statfs(path.c_str(), &info) == 0 && sharingType(info);
}

ExtentsRead readExtents(int dirfd, const char* name, uint64_t inode, std::vector<Extent>& extents) {
  extents.clear();
  // O_NOATIME: reading the map is no use of the file, and spares a metadata write where it is allowed.
  int fd = openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOATIME);
  // Linux refuses O_NOATIME with EPERM to callers who neither own the file nor have the privilege,
  // so the open is tried again without it.
  if (fd < 0 && errno == EPERM) fd = openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // O_NOFOLLOW makes opening a link fail with ELOOP. The link counts as notRegular only if it
    // still has the expected inode; otherwise the name was replaced.
    if (errno != ELOOP) return ExtentsRead::failed;
    struct stat link;
    return fstatat(dirfd, name, &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode) && link.st_ino == inode
               ? ExtentsRead::notRegular
               : ExtentsRead::failed;
  }
  struct stat status;
  // Checked on the descriptor, so a later rename cannot change which file the map belongs to.
  if (fstat(fd, &status) != 0 || status.st_ino != inode) {
    close(fd);
    return ExtentsRead::failed;
  }
  // O_NONBLOCK let a FIFO open without waiting for a writer, so its type can be judged here.
  if (!S_ISREG(status.st_mode)) {
    close(fd);
    return ExtentsRead::notRegular;
  }
  constexpr unsigned kBatch = 128;
  // The kernel writes the extents directly behind the header, so one aligned buffer holds the
  // header and room for 128 of them.
  alignas(struct fiemap) char buffer[sizeof(struct fiemap) + kBatch * sizeof(struct fiemap_extent)];
  auto* map = reinterpret_cast<struct fiemap*>(buffer);
  const auto* found = reinterpret_cast<const struct fiemap_extent*>(buffer + sizeof(struct fiemap));
  uint64_t start = 0;
  bool ok = true;
  for (bool last = false; !last;) {
    // The kernel writes results back into the header, so it is reset before every request.
    std::memset(map, 0, sizeof(struct fiemap));
    map->fm_start = start;
    map->fm_length = FIEMAP_MAX_OFFSET - start;
    map->fm_extent_count = kBatch;
    if (ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
      ok = false;
      break;
    }
    const unsigned mapped = std::min(map->fm_mapped_extents, kBatch);
    // A file with no mapped extents, such as an empty one, ends here and still counts as read,
    // with an empty list.
    if (mapped == 0) break;
    for (unsigned i = 0; i < mapped; ++i) {
      const struct fiemap_extent& extent = found[i];
      constexpr uint32_t kUnknown = FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_ENCODED |
                                    FIEMAP_EXTENT_DATA_ENCRYPTED | FIEMAP_EXTENT_NOT_ALIGNED |
                                    FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DATA_TAIL;
      extents.push_back({extent.fe_physical, extent.fe_length, (extent.fe_flags & FIEMAP_EXTENT_SHARED) != 0,
                         (extent.fe_flags & kUnknown) != 0});
      if (extent.fe_flags & FIEMAP_EXTENT_LAST) last = true;
    }
    const struct fiemap_extent& tail = found[mapped - 1];
    if (tail.fe_logical + tail.fe_length <= start) break;  // no progress: a confused file system
    // The next batch starts where this one ended: a last extent at 1048576 of length 65536 gives
    // 1114112.
    start = tail.fe_logical + tail.fe_length;
  }
  close(fd);
  // A failure in a later batch discards the earlier ones too, so callers never see a partial map.
  if (!ok) extents.clear();
  return ok ? ExtentsRead::read : ExtentsRead::failed;
}

namespace {
// The first version of XFS's geometry, which every kernel answers without privileges.
struct XfsGeometry {
  uint32_t blocksize, rtextsize, agblocks, agcount, logblocks, sectsize, inodesize, imaxpct;
  uint64_t datablocks, rtblocks, rtextents, logstart;
  unsigned char uuid[16];
  uint32_t sunit, swidth;
  int32_t version;
  uint32_t flags, logsectsize, rtsectsize, dirblocksize;
};
// _IOR encodes the struct's size in the request number, so changing the fields of XfsGeometry
// would also change the request.
#define VOLMIRA_XFS_IOC_FSGEOMETRY_V1 _IOR('X', 100, XfsGeometry)
}  // namespace

AllocationGroups allocationGroupsOf(const std::string& path) {
  struct statfs info;
  if (statfs(path.c_str(), &info) != 0 || static_cast<long>(info.f_type) != kXfsMagic) return {};
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  XfsGeometry geometry;
  std::memset(&geometry, 0, sizeof geometry);
  const bool ok = ioctl(fd, VOLMIRA_XFS_IOC_FSGEOMETRY_V1, &geometry) == 0;
  close(fd);
  if (!ok || geometry.agcount == 0 || geometry.agblocks == 0) return {};
  // Widened before multiplying: 2621440 blocks of 4096 bytes make 10737418240, which does not fit
  // in 32 bits.
  return {static_cast<uint64_t>(geometry.agblocks) * geometry.blocksize, geometry.agcount};
}

SharingFacts readSharingFacts(int dirfd, const char* name, const FileStatus& status) {
  std::vector<Extent> extents;
  if (readExtents(dirfd, name, status.inode, extents) != ExtentsRead::read) return {};
  SharingFacts facts;
  facts.known = true;
  int64_t own = 0;
  for (const Extent& extent : extents) {
    // One extent of unknown kind makes the whole answer unknown, as the sum would be incomplete.
    if (extent.unknown) return {};
    if (!extent.shared) own += static_cast<int64_t>(extent.length);
  }
  // Extents can cover more than is allocated: 12288 unshared bytes with 8192 allocated give 8192.
  // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
  facts.privateBytes = std::clamp<int64_t>(own, 0, std::max<int64_t>(status.allocatedBytes(), 0));
  return facts;
}

bool readSharingRecord(int, const char*, attr::Record&) { return false; }
bool volumeTracksFullClones(const std::string&) { return false; }
bool sharesTheApfsWay(const std::string&) { return false; }

#else

// Elsewhere the sharing check asks the file system its own way (SharingRecordMac.cpp on macOS).
bool mayShareBlocks(int) { return false; }
// Only the path form asks about APFS; the descriptor form above answers false.
bool mayShareBlocks(const std::string& path) { return sharesTheApfsWay(path); }
ExtentsRead readExtents(int, const char*, uint64_t, std::vector<Extent>& extents) {
  extents.clear();
  return ExtentsRead::failed;
}
SharingFacts readSharingFacts(int, const char*, const FileStatus&) { return {}; }
bool everySnapshotListable(const std::string&) { return true; }
AllocationGroups allocationGroupsOf(const std::string&) { return {}; }

#endif

}  // namespace volmira::platform
