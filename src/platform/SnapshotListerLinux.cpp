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
#include <memory>
#include <set>
#include <string>

#include "platform/FileStatus.h"
#include "platform/Paths.h"

namespace volmira::platform {

namespace {

constexpr long kBtrfsMagic = 0x9123683E;
constexpr int kDeepestNesting = 16;

struct Descriptor {
  int fd = -1;
  explicit Descriptor(int value) : fd(value) {}
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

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
    if (fd.fd < 0 || !onBtrfs(fd.fd) || !fileSystemId(fd.fd, parentId) || std::memcmp(parentId, id, sizeof id) != 0)
      break;
    top = parent;
  }
  return top;
}

class BtrfsSnapshotLister : public SnapshotLister {
 public:
  SnapshotListing list(const std::vector<std::string>& paths) override {
    SnapshotListing listing;
    std::set<uint64_t> visited;
    std::set<std::string> tops;
    for (const std::string& path : paths) {
      Descriptor fd(platform::openDirectory(path));
      uint8_t id[BTRFS_FSID_SIZE];
      if (fd.fd < 0 || !onBtrfs(fd.fd) || !fileSystemId(fd.fd, id)) continue;
      std::string top = mountedTop(path, id);
      if (!tops.insert(top).second) continue;
      Descriptor topFd(platform::openDirectory(top));
      if (topFd.fd < 0) continue;
      if (visit(topFd.fd, top, 0, visited, listing.snapshots)) listing.available = true;
    }
    std::stable_sort(listing.snapshots.begin(), listing.snapshots.end(),
                     [](const LocalSnapshot& a, const LocalSnapshot& b) { return a.createdSeconds < b.createdSeconds; });
    return listing;
  }

 private:
  // Records the subvolume at `fd` when it is read-only, then its children; false when btrfs would not say.
  bool visit(int fd, const std::string& path, int depth, std::set<uint64_t>& visited,
             std::vector<LocalSnapshot>& found) {
    struct btrfs_ioctl_get_subvol_info_args info;
    std::memset(&info, 0, sizeof info);
    if (ioctl(fd, BTRFS_IOC_GET_SUBVOL_INFO, &info) != 0) return false;
    if (!visited.insert(info.treeid).second) return true;
    if (info.flags & BTRFS_ROOT_SUBVOL_RDONLY) found.push_back({path, static_cast<int64_t>(info.otime.sec)});
    if (depth >= kDeepestNesting) return true;

    struct btrfs_ioctl_get_subvol_rootref_args refs;
    std::memset(&refs, 0, sizeof refs);
    for (;;) {
      const int result = ioctl(fd, BTRFS_IOC_GET_SUBVOL_ROOTREF, &refs);
      const bool more = result != 0 && errno == EOVERFLOW;
      if (result != 0 && !more) break;
      for (unsigned i = 0; i < refs.num_items; ++i) visitChild(fd, path, refs.rootref[i].treeid, refs.rootref[i].dirid,
                                                             depth, visited, found);
      if (!more || refs.num_items == 0) break;
      refs.min_treeid = refs.rootref[refs.num_items - 1].treeid + 1;
    }
    return true;
  }

  void visitChild(int fd, const std::string& path, uint64_t treeid, uint64_t dirid, int depth,
                  std::set<uint64_t>& visited, std::vector<LocalSnapshot>& found) {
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
    if (child.fd < 0) return;
    visit(child.fd, path == "/" ? "/" + relative : path + "/" + relative, depth + 1, visited, found);
  }
};

}  // namespace

std::shared_ptr<SnapshotLister> systemSnapshotLister() { return std::make_shared<BtrfsSnapshotLister>(); }

}  // namespace volmira::platform

#endif
