// Read-only btrfs subvolumes, the snapshots that keep blocks after their files
// are removed, found through the subvolume ioctls that need no privileges:
// each subvolume's children (GET_SUBVOL_ROOTREF), their paths
// (INO_LOOKUP_USER, which checks access along the way) and their flags and
// creation times (GET_SUBVOL_INFO).
#include "platform/SnapshotLister.h"

#if defined(__linux__)

#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/btrfs_tree.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/Descriptors.h"
#include "platform/FileStatus.h"
#include "platform/Paths.h"
#include "platform/SharingFacts.h"

namespace volmira::platform {

namespace {

constexpr long kBtrfsMagic = 0x9123683E;
constexpr int kDeepestNesting = 16;

bool onBtrfs(int fd) {
  struct statfs info;
  return fstatfs(fd, &info) == 0 && static_cast<long>(info.f_type) == kBtrfsMagic;
}

bool fileSystemId(int fd, uint8_t (&id)[BTRFS_FSID_SIZE]) {
  struct btrfs_ioctl_fs_info_args info;
  std::memset(&info, 0, sizeof info);
  if (ioctl(fd, BTRFS_IOC_FS_INFO, &info) != 0) return false;
  std::memcpy(id, info.fsid, sizeof id);
  return true;
}

// The highest folder above `path` on the same btrfs file system: the mounted
// subvolume's root, from which the subvolumes below it can be found.
std::string mountedTop(const std::string& path, const uint8_t (&id)[BTRFS_FSID_SIZE]) {
  std::string top = path;
  while (top != "/") {
    std::string parent = platform::parentPath(top);
    Descriptor fd(platform::openDirectory(parent));
    uint8_t parentId[BTRFS_FSID_SIZE];
    if (fd.get() < 0 || !onBtrfs(fd.get()) || !fileSystemId(fd.get(), parentId) ||
        std::memcmp(parentId, id, sizeof id) != 0)
      break;
    top = parent;
  }
  return top;
}

// Every subvolume this user can reach below a mounted top, each once.
class SubvolumeWalk {
 public:
  using Visit = std::function<void(const std::string& path, const struct btrfs_ioctl_get_subvol_info_args& info)>;
  explicit SubvolumeWalk(Visit visit) : visit_(std::move(visit)) {}

  // False when btrfs would not say.
  bool from(const std::string& top) {
    Descriptor fd(platform::openDirectory(top));
    return fd.get() >= 0 && visit(fd.get(), top, 0);
  }

 private:
  bool visit(int fd, const std::string& path, int depth) {
    struct btrfs_ioctl_get_subvol_info_args info;
    std::memset(&info, 0, sizeof info);
    if (ioctl(fd, BTRFS_IOC_GET_SUBVOL_INFO, &info) != 0) return false;
    if (!visited_.insert(info.treeid).second) return true;
    visit_(path, info);
    if (depth >= kDeepestNesting) return true;

    struct btrfs_ioctl_get_subvol_rootref_args refs;
    std::memset(&refs, 0, sizeof refs);
    for (;;) {
      const int result = ioctl(fd, BTRFS_IOC_GET_SUBVOL_ROOTREF, &refs);
      const bool more = result != 0 && errno == EOVERFLOW;
      if (result != 0 && !more) break;
      for (unsigned i = 0; i < refs.num_items; ++i)
        visitChild(fd, path, refs.rootref[i].treeid, refs.rootref[i].dirid, depth);
      if (!more || refs.num_items == 0) break;
      refs.min_treeid = refs.rootref[refs.num_items - 1].treeid + 1;
    }
    return true;
  }

  void visitChild(int fd, const std::string& path, uint64_t treeid, uint64_t dirid, int depth) {
    // Large (about 4 KiB): on the heap, not on a stack that may be deep.
    auto lookup = std::make_unique<struct btrfs_ioctl_ino_lookup_user_args>();
    std::memset(lookup.get(), 0, sizeof *lookup);
    lookup->dirid = dirid;
    lookup->treeid = treeid;
    if (ioctl(fd, BTRFS_IOC_INO_LOOKUP_USER, lookup.get()) != 0) return;  // not reachable for this user
    lookup->name[sizeof lookup->name - 1] = 0;
    lookup->path[sizeof lookup->path - 1] = 0;
    std::string relative = lookup->path;
    if (!relative.empty() && relative.back() != '/') relative += '/';
    relative += lookup->name;
    Descriptor child(platform::openDirectoryBelow(fd, relative));
    if (child.get() < 0) return;
    visit(child.get(), path == "/" ? "/" + relative : path + "/" + relative, depth + 1);
  }

  Visit visit_;
  std::set<uint64_t> visited_;
};

// The mounted top above `path` when it lies on btrfs.
std::optional<std::string> btrfsTop(const std::string& path, int fd) {
  uint8_t id[BTRFS_FSID_SIZE];
  if (fd < 0 || !onBtrfs(fd) || !fileSystemId(fd, id)) return std::nullopt;
  return mountedTop(path, id);
}

class BtrfsSnapshotLister : public SnapshotLister {
 public:
  SnapshotListing list(const std::vector<std::string>& paths) override {
    SnapshotListing listing;
    SubvolumeWalk walk([&](const std::string& path, const struct btrfs_ioctl_get_subvol_info_args& info) {
      if (info.flags & BTRFS_ROOT_SUBVOL_RDONLY)
        listing.snapshots.push_back({path, static_cast<int64_t>(info.otime.sec)});
    });
    std::set<std::string> tops;
    for (const std::string& path : paths) {
      Descriptor fd(platform::openDirectory(path));
      const std::optional<std::string> top = btrfsTop(path, fd.get());
      if (!top || !tops.insert(*top).second) continue;
      if (walk.from(*top)) listing.available = true;
    }
    std::stable_sort(
        listing.snapshots.begin(), listing.snapshots.end(),
        [](const LocalSnapshot& a, const LocalSnapshot& b) { return a.createdSeconds < b.createdSeconds; });
    return listing;
  }
};

}  // namespace

std::shared_ptr<SnapshotLister> systemSnapshotLister() { return std::make_shared<BtrfsSnapshotLister>(); }

bool everySnapshotListable(const std::string& path) {
  Descriptor fd(platform::openDirectory(path));
  const std::optional<std::string> top = btrfsTop(path, fd.get());
  if (!top) return true;  // not btrfs: nothing snapshots here
  struct btrfs_ioctl_get_subvol_info_args own;
  std::memset(&own, 0, sizeof own);
  if (ioctl(fd.get(), BTRFS_IOC_GET_SUBVOL_INFO, &own) != 0) return false;
  // A snapshot of a subvolume that still exists shares its blocks with it.
  static constexpr uint8_t kNone[BTRFS_UUID_SIZE] = {};
  if (std::memcmp(own.parent_uuid, kNone, sizeof kNone) != 0) return false;
  Descriptor topFd(platform::openDirectory(*top));
  struct btrfs_ioctl_get_subvol_info_args mounted;
  std::memset(&mounted, 0, sizeof mounted);
  if (topFd.get() < 0 || ioctl(topFd.get(), BTRFS_IOC_GET_SUBVOL_INFO, &mounted) != 0) return false;
  // Only from the top-level subvolume are all others reachable.
  return mounted.treeid == BTRFS_FS_TREE_OBJECTID;
}

}  // namespace volmira::platform

#endif
