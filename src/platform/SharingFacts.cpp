#include "platform/SharingFacts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#if defined(__linux__)
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#endif

namespace volmira::platform {

void SharingFactsBuilder::add(const Extent& extent) {
  any_ = true;
  if (extent.shared) {
    shared_ += static_cast<int64_t>(extent.length);
  } else {
    allShared_ = false;
  }
  // FNV-1a over the physical extent list: equal lists give equal keys.
  for (uint64_t value : {extent.physical, extent.length}) {
    for (int i = 0; i < 8; ++i) {
      hash_ ^= (value >> (8 * i)) & 0xFF;
      hash_ *= 0x100000001b3ull;
    }
  }
}

SharingFacts SharingFactsBuilder::facts(int64_t allocatedBytes) const {
  SharingFacts facts;
  facts.known = true;
  const int64_t allocated = std::max<int64_t>(allocatedBytes, 0);
  facts.privateBytes = std::clamp<int64_t>(allocated - shared_, 0, allocated);
  if (any_ && allShared_) facts.cloneFamily = hash_ == 0 ? 1 : hash_;
  return facts;
}

#if defined(__linux__)

namespace {
constexpr long kXfsMagic = 0x58465342;
constexpr long kBtrfsMagic = 0x9123683E;

bool sharingType(const struct statfs& info) {
  const auto type = static_cast<long>(info.f_type);
  return type == kXfsMagic || type == kBtrfsMagic;
}
}  // namespace

bool mayShareBlocks(int fd) {
  struct statfs info;
  return fstatfs(fd, &info) == 0 && sharingType(info);
}

bool mayShareBlocks(const std::string& path) {
  struct statfs info;
  return statfs(path.c_str(), &info) == 0 && sharingType(info);
}

SharingFacts readSharingFacts(int dirfd, const char* name, const FileStatus& status) {
  int fd = openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  constexpr unsigned kBatch = 64;
  alignas(struct fiemap) char buffer[sizeof(struct fiemap) + kBatch * sizeof(struct fiemap_extent)];
  auto* map = reinterpret_cast<struct fiemap*>(buffer);
  const auto* extents = reinterpret_cast<const struct fiemap_extent*>(buffer + sizeof(struct fiemap));
  SharingFactsBuilder builder;
  uint64_t start = 0;
  bool ok = true;
  for (bool last = false; !last;) {
    std::memset(buffer, 0, sizeof buffer);
    map->fm_start = start;
    map->fm_length = FIEMAP_MAX_OFFSET - start;
    map->fm_extent_count = kBatch;
    if (ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
      ok = false;
      break;
    }
    const unsigned mapped = std::min(map->fm_mapped_extents, kBatch);
    if (mapped == 0) break;
    for (unsigned i = 0; i < mapped; ++i) {
      const struct fiemap_extent& extent = extents[i];
      // Data not yet written out has no blocks to share; inline data lives in metadata of its own.
      const bool shared = (extent.fe_flags & FIEMAP_EXTENT_SHARED) != 0 &&
                          (extent.fe_flags & (FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC)) == 0;
      builder.add({extent.fe_physical, extent.fe_length, shared});
      if (extent.fe_flags & FIEMAP_EXTENT_LAST) last = true;
    }
    const struct fiemap_extent& tail = extents[mapped - 1];
    if (tail.fe_logical + tail.fe_length <= start) break;  // no progress: a confused file system
    start = tail.fe_logical + tail.fe_length;
  }
  close(fd);
  if (!ok) return {};
  return builder.facts(status.allocatedBytes());
}

#else

// Elsewhere the listing supplies the facts, or nobody can tell.
bool mayShareBlocks(int) { return false; }
bool mayShareBlocks(const std::string&) { return false; }
SharingFacts readSharingFacts(int, const char*, const FileStatus&) { return {}; }
bool snapshotMayHoldBlocksOf(const std::string&) { return false; }

#endif

}  // namespace volmira::platform
