#include "scan/sharing/SharingCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/AttributeBuffer.h"
#include "platform/Cpus.h"
#include "platform/FileStatus.h"
#include "platform/Paths.h"
#include "platform/SharingFacts.h"
#include "platform/SnapshotLister.h"
#include "platform/ThreadSafety.h"
#include "platform/WorkerPool.h"
#include "scan/EntryStorage.h"
#include "scan/EntryWalk.h"
#include "scan/sharing/MacCredit.h"
#include "scan/sharing/SharingSweep.h"

namespace volmira {

using sharing::FileFacts;
using sharing::kNoNode;
using sharing::SweepFile;
using sharing::SweepTree;

namespace {

struct Device {
  bool checked = false;  // mayShare and the rest were asked
  bool mayShare = false;
  // btrfs: snapshots may hold blocks of files born before `newestSnapshot`.
  bool snapshotsKnown = true;
  bool anySnapshot = false;
  int64_t newestSnapshot = 0;
  platform::AllocationGroups groups;  // XFS
  bool apfs = false;                  // facts from attributes, not extent maps
  sharing::MacVolume mac;
};

// A folder with files to read: (node, file index) of each.
struct Folder {
  uint32_t node;
  std::vector<std::pair<uint32_t, uint32_t>> files;
};

struct Flattened {
  SweepTree tree;
  std::vector<const Entry*> entries;
  std::vector<bool> directory;
};

Flattened flatten(const Entry& root) {
  Flattened flat;
  std::vector<std::pair<const Entry*, uint32_t>> stack{{&root, kNoNode}};
  while (!stack.empty()) {
    auto [entry, parent] = stack.back();
    stack.pop_back();
    const auto index = static_cast<uint32_t>(flat.entries.size());
    flat.entries.push_back(entry);
    flat.tree.parent.push_back(parent);
    flat.tree.depth.push_back(parent == kNoNode ? 0 : flat.tree.depth[parent] + 1);
    flat.tree.bytes.push_back(entry->bytes());
    flat.directory.push_back(entry->directory());
    const auto children = entry->children();
    for (size_t i = children.size(); i-- > 0;) stack.push_back({&children[i], index});
  }
  return flat;
}

std::string_view leafName(const Entry& entry) { return detail::EntryFactory::node(entry)->leaf(); }

// Reading threads. On XFS every map of a shared extent looks up the reference
// counts under the allocation group's lock, so threads beyond a few only wait.
int readingThreads(int asked) {
  if (asked > 0) return asked;
  if (const char* text = std::getenv("VOLMIRA_SHARING_THREADS"); text && *text) {
    const int value = std::atoi(text);
    if (value > 0) return std::min(value, 64);
  }
  return std::clamp(platform::usableCpus(), 1, 4);
}

}  // namespace

int64_t filesToCheck(const Entry& root) {
  int64_t count = 0;
  walkBelow(root, [&](const Entry& child) {
    if (child.directory()) return true;
    if (child.bytes() > 0) ++count;
    return false;
  });
  return count;
}

std::optional<FreeableFigures> checkSharing(const Entry& root, const std::vector<LinkedName>& links,
                                            const StopFlag& stop, const SharingCheckOptions& options) {
  if (!root.valid()) return FreeableFigures();
  // Where nothing can share blocks and no file has a second name, every entry
  // frees its size: one look at each device's first folder settles it.
  if (links.empty()) {
    std::unordered_map<int32_t, bool> sharing;
    std::vector<const Entry*> folders{&root};
    bool any = false;
    while (!folders.empty() && !any) {
      const Entry* folder = folders.back();
      folders.pop_back();
      if (const auto identity = folder->identity(); identity && !folder->isSynthetic()) {
        auto [known, added] = sharing.emplace(identity->device, false);
        if (added) known->second = platform::mayShareBlocks(folder->path());
        any = known->second;
      } else if (!folder->isSynthetic()) {
        any = true;  // no identity: not a scanned folder, checked the long way
      }
      for (const Entry& child : folder->children())
        if (child.directory()) folders.push_back(&child);
    }
    if (!any) {
      std::vector<const void*> keys{root.key()};
      walkBelow(root, [&](const Entry& child) {
        keys.push_back(child.key());
        return true;
      });
      return FreeableFigures(root, {}, false, std::move(keys));
    }
  }
  Flattened flat = flatten(root);
  const size_t nodes = flat.entries.size();

  std::unordered_map<const void*, uint32_t> linkCounts;
  for (const LinkedName& name : links) linkCounts[name.entry.key()] = name.linkCount;

  // Devices, asked once each from the first real folder met on them.
  std::unordered_map<int64_t, Device> devices;
  auto deviceOf = [&](uint32_t node) -> Device& {
    const Entry& entry = *flat.entries[node];
    const auto identity = entry.identity();
    Device& device = devices[identity ? identity->device : -1];
    // A folder, or the scanned item itself when it is a file.
    if (device.checked || !identity || (!entry.directory() && node != 0) || entry.isSynthetic()) return device;
    device.checked = true;
    const std::string path = entry.path();
    device.mayShare = platform::mayShareBlocks(path);
    if (!device.mayShare) return device;
    device.groups = platform::allocationGroupsOf(path);
    device.apfs = platform::sharesTheApfsWay(path);
    if (device.apfs) {
      device.mac.tracksFullClones = platform::volumeTracksFullClones(path);
      if (options.snapshots) {
        const platform::SnapshotListing listing = options.snapshots->list({path});
        device.mac.snapshotsListed = listing.available;
        for (const platform::LocalSnapshot& snapshot : listing.snapshots) {
          device.mac.anySnapshot = true;
          device.mac.newestSnapshot = std::max(device.mac.newestSnapshot, snapshot.createdSeconds);
        }
      }
      return device;
    }
    device.snapshotsKnown = platform::everySnapshotListable(path);
    if (!options.snapshots) {
      device.snapshotsKnown = false;
      return device;
    }
    const platform::SnapshotListing listing = options.snapshots->list({path});
    if (!listing.available) return device;  // XFS, or nothing to list
    for (const platform::LocalSnapshot& snapshot : listing.snapshots) {
      device.anySnapshot = true;
      device.newestSnapshot = std::max(device.newestSnapshot, snapshot.createdSeconds);
    }
    return device;
  };

  // Files: one per inode, with all its names met; the folders whose files are read.
  std::vector<SweepFile> files;
  std::map<std::pair<int32_t, uint64_t>, uint32_t> byInode;  // (device, inode) of hard-linked files
  std::vector<Folder> folders;
  std::unordered_map<uint32_t, uint32_t> folderOf;  // folder node -> index in folders
  deviceOf(0);
  // A scanned file on its own is read from the folder that holds it.
  for (uint32_t node = flat.directory[0] ? 1 : 0; node < nodes; ++node) {
    if (flat.directory[node]) {
      deviceOf(node);
      continue;
    }
    const Entry& entry = *flat.entries[node];
    const auto identity = entry.identity();
    const uint32_t parent = node == 0 ? 0 : flat.tree.parent[node];
    auto linked = linkCounts.find(entry.key());
    if (linked != linkCounts.end() && identity) {
      auto [found, added] =
          byInode.emplace(std::pair{identity->device, identity->inode}, static_cast<uint32_t>(files.size()));
      if (!added) {
        // The name whose size counts (the scan met it first) leads.
        SweepFile& file = files[found->second];
        file.names.push_back(node);
        if (entry.bytes() > file.allocated) {
          std::swap(file.names.front(), file.names.back());
          file.allocated = entry.bytes();
        }
        continue;
      }
    }
    SweepFile file;
    file.names.push_back(node);
    file.linkCount = linked != linkCounts.end() ? linked->second : 1;
    file.device = identity ? identity->device : -1;
    file.allocated = entry.bytes();
    const Device& device = identity ? devices[identity->device] : devices[-1];
    const bool real = identity && !entry.isSynthetic() && !flat.entries[parent]->isSynthetic();
    if (!device.mayShare || entry.bytes() <= 0 || !real) {
      // Shares nothing, or has no blocks to share (a virtual entry's size is its children's).
      file.facts = real || entry.bytes() <= 0 ? FileFacts::fullyFrees : FileFacts::unknown;
      files.push_back(std::move(file));
      continue;
    }
    file.facts = FileFacts::unknown;  // until read
    if (device.anySnapshot || !device.snapshotsKnown)
      file.snapshotMayHold =
          !device.snapshotsKnown || identity->birthSeconds == 0 || identity->birthSeconds <= device.newestSnapshot;
    auto [at, added] = folderOf.emplace(parent, static_cast<uint32_t>(folders.size()));
    if (added) folders.push_back({parent, {}});
    folders[at->second].files.push_back({node, static_cast<uint32_t>(files.size())});
    files.push_back(std::move(file));
  }
  if (stop.stopped()) return std::nullopt;

  // Which subtrees are read: each node counts the folders below it still to
  // read; the figures of those at 0 are published while the rest is read.
  std::vector<uint32_t> holders(files.size());
  std::vector<uint32_t> readers(files.size(), kNoNode);
  for (size_t i = 0; i < files.size(); ++i) holders[i] = sharing::holderOfFile(flat.tree, files[i]);
  std::unique_ptr<std::atomic<uint32_t>[]> unread(new std::atomic<uint32_t>[nodes]);
  for (size_t i = 0; i < nodes; ++i) unread[i].store(0, std::memory_order_relaxed);
  for (const Folder& folder : folders) {
    for (const auto& [node, fileIndex] : folder.files) readers[fileIndex] = folder.node;
    for (uint32_t at = folder.node; at != kNoNode; at = flat.tree.parent[at]) unread[at].fetch_add(1);
  }
  struct {
    Mutex lock;  // a thread that finds it taken leaves the publishing to the holder
    std::chrono::steady_clock::time_point last GUARDED_BY(lock) = std::chrono::steady_clock::now();
  } published;
  auto publishSoFar = [&] {
    if (!published.lock.try_lock()) return;
    MutexLock guard(published.lock, std::adopt_lock);
    const auto now = std::chrono::steady_clock::now();
    if (now - published.last < std::chrono::milliseconds(500)) return;
    published.last = now;
    std::vector<uint8_t> complete(nodes);
    for (size_t i = 0; i < nodes; ++i)
      complete[i] =
          flat.directory[i] || i == 0 ? unread[i].load(std::memory_order_acquire) == 0 : complete[flat.tree.parent[i]];
    std::vector<std::pair<const void*, Freeable>> known;
    std::vector<const void*> members;
    for (const auto& [node, figure] :
         sharing::provenSoFar(flat.tree, files, holders, readers, complete, flat.directory)) {
      members.push_back(flat.entries[node]->key());
      const int64_t bytes = std::max<int64_t>(flat.tree.bytes[node], 0);
      if (!(figure == Freeable{bytes, bytes, 0, 0})) known.emplace_back(flat.entries[node]->key(), figure);
    }
    options.partial(FreeableFigures(root, std::move(known), false, std::move(members), false));
  };
  auto folderRead = [&](const Folder& folder) {
    for (uint32_t at = folder.node; at != kNoNode; at = flat.tree.parent[at])
      unread[at].fetch_sub(1, std::memory_order_acq_rel);
    if (options.partial) publishSoFar();
  };

  // The reading, folder by folder on a few threads: each folder is opened
  // once (checked to be the scanned one) and its files by name below it.
  std::atomic<int64_t> checked{0};
  Mutex progressLock;  // one report at a time; a thread that finds it taken skips its report
  auto openFolder = [&](const Folder& folder) {
    const Entry& entry = *flat.entries[folder.node];
    // The scanned file's own folder, which is not in the tree: the file's inode is checked when it is opened.
    if (!flat.directory[folder.node]) return platform::openDirectory(platform::parentPath(entry.path()));
    const int fd = platform::openDirectory(entry.path());
    platform::FileStatus status;
    const auto identity = entry.identity();
    const bool same = fd >= 0 && platform::statDescriptor(fd, status).ok() && identity &&
                      status.inode == identity->inode && static_cast<int32_t>(status.device) == identity->device;
    if (same) return fd;
    if (fd >= 0) close(fd);
    return -1;  // replaced since the scan: its files stay unknown
  };
  std::vector<sharing::MacFile> macFiles;  // by file index, on APFS volumes only
  bool anyApfs = false;
  for (const auto& [id, device] : devices) anyApfs = anyApfs || device.apfs;
  if (anyApfs) macFiles.resize(files.size());
  auto readFile = [&](int fd, uint32_t node, uint32_t fileIndex) {
    SweepFile& file = files[fileIndex];
    const std::string name(leafName(*flat.entries[node]));
    if (anyApfs && devices.find(file.device)->second.apfs) {
      platform::attr::Record record;
      if (!platform::readSharingRecord(fd, name.c_str(), record) ||
          record.status.inode != flat.entries[node]->identity()->inode) {
        file.facts = FileFacts::unknown;
        return;
      }
      sharing::MacFile& mac = macFiles[fileIndex] = sharing::macFileFrom(record, devices.find(file.device)->second.mac);
      file.facts = mac.facts;
      file.snapshotMayHold = mac.snapshotMayHold;
      if (mac.facts == FileFacts::read) {
        // The private bytes are proven; the rest is shared, with snapshots where they may hold it.
        file.extents.push_back({0, static_cast<uint64_t>(mac.privateBytes), false, false});
        if (mac.snapshotMayHold)
          file.extents.push_back(
              {0, static_cast<uint64_t>(std::max<int64_t>(file.allocated - mac.privateBytes, 0)), true, false});
      }
      return;
    }
    const platform::ExtentsRead read =
        platform::readExtents(fd, name.c_str(), flat.entries[node]->identity()->inode, file.extents);
    file.facts = read == platform::ExtentsRead::read         ? FileFacts::read
                 : read == platform::ExtentsRead::notRegular ? FileFacts::fullyFrees
                                                             : FileFacts::unknown;
  };
  auto counted = [&](size_t count) {
    const int64_t before = checked.fetch_add(static_cast<int64_t>(count), std::memory_order_relaxed);
    const int64_t after = before + static_cast<int64_t>(count);
    if (options.progress && after / 256 > before / 256) {
      if (progressLock.try_lock()) {
        MutexLock guard(progressLock, std::adopt_lock);
        options.progress(after);
      }
    }
  };
  // Reads the files of `folder` from `first` on, with the folder open or opening it.
  auto readFolder = [&](const Folder& folder, int fd, size_t first) {
    if (fd == -2) fd = openFolder(folder);
    if (fd >= 0) {
      for (size_t i = first; i < folder.files.size(); ++i) {
        if (stop.stopped()) break;
        readFile(fd, folder.files[i].first, folder.files[i].second);
      }
      close(fd);
    }
    folderRead(folder);
    counted(folder.files.size());
  };

  const int threads = readingThreads(options.threads);
  std::vector<size_t> grouped;  // folders on XFS, read by allocation group
  std::vector<size_t> plain;
  for (size_t i = 0; i < folders.size(); ++i) {
    const Device& device = devices[flat.entries[folders[i].node]->identity()->device];
    (device.groups.count > 1 && threads > 1 ? grouped : plain).push_back(i);
  }
  platform::parallelForEach(plain.size(), 4, plain.size() > 8 ? threads - 1 : 0, [&](size_t i) {
    if (!stop.stopped()) readFolder(folders[plain[i]], -2, 0);
  });
  if (!grouped.empty()) {
    // One reader per allocation group at a time: each folder goes to the
    // group of its first file's data (its files mostly live together), and a
    // thread that takes a group reads every folder queued for it.
    struct Lane {
      std::vector<std::pair<size_t, size_t>> queue;  // (folder, first file still to read)
      size_t next = 0;
      bool owned = false;
    };
    struct {
      Mutex lock;                                                             // also guards the lanes' own fields
      std::map<std::pair<int64_t, uint64_t>, Lane> byGroup GUARDED_BY(lock);  // (device, group)
    } lanes;
    std::atomic<size_t> nextProbe{0};
    auto drain = [&](Lane& lane) {
      for (;;) {
        std::pair<size_t, size_t> item;
        {
          MutexLock guard(lanes.lock);
          if (lane.next == lane.queue.size() || stop.stopped()) {
            lane.owned = false;
            return;
          }
          item = lane.queue[lane.next++];
        }
        readFolder(folders[item.first], -2, item.second);
      }
    };
    auto reader = [&] {
      for (;;) {
        if (stop.stopped()) return;
        const size_t probe = nextProbe.fetch_add(1, std::memory_order_relaxed);
        if (probe < grouped.size()) {
          const Folder& folder = folders[grouped[probe]];
          const int64_t deviceId = flat.entries[folder.node]->identity()->device;
          const Device& device = devices.find(deviceId)->second;  // no insertion while threads read
          const int fd = openFolder(folder);
          uint64_t group = 0;
          if (fd >= 0) {
            readFile(fd, folder.files.front().first, folder.files.front().second);
            const SweepFile& first = files[folder.files.front().second];
            if (!first.extents.empty()) group = first.extents.front().physical / device.groups.bytes;
          }
          Lane* mine = nullptr;
          {
            MutexLock guard(lanes.lock);
            Lane& lane = lanes.byGroup[{deviceId, group}];
            if (lane.owned) {
              if (fd >= 0) close(fd);
              // Its first file is read; the rest waits for the group's reader.
              lane.queue.push_back({grouped[probe], fd >= 0 ? 1 : 0});
              continue;
            }
            lane.owned = true;
            mine = &lane;
          }
          if (fd >= 0) {
            readFolder(folder, fd, 1);
          } else {
            folderRead(folder);
            counted(folder.files.size());
          }
          drain(*mine);
          continue;
        }
        Lane* free = nullptr;
        {
          MutexLock guard(lanes.lock);
          for (auto& [key, lane] : lanes.byGroup) {
            if (!lane.owned && lane.next < lane.queue.size()) {
              lane.owned = true;
              free = &lane;
              break;
            }
          }
        }
        if (!free) return;
        drain(*free);
      }
    };
    platform::WorkerPool::shared().runShared(threads - 1, reader);
  }
  if (stop.stopped()) return std::nullopt;
  if (options.progress && checked.load() > 0) options.progress(checked.load());

  std::vector<sharing::SweepFamily> families;
  if (anyApfs) {
    std::vector<sharing::MacFile> members;
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < macFiles.size(); ++i) {
      if (macFiles[i].family == 0) continue;
      members.push_back(macFiles[i]);
      indices.push_back(i);
    }
    families = sharing::macFamilies(members, indices);
  }
  const sharing::Credits credits = sharing::creditFiles(flat.tree, files, families);
  const std::vector<Freeable> figures = sharing::figuresOf(flat.tree, credits, flat.directory);
  std::vector<std::pair<const void*, Freeable>> differing;
  for (uint32_t node = 0; node < nodes; ++node) {
    const int64_t bytes = std::max<int64_t>(flat.tree.bytes[node], 0);
    const Freeable& figure = figures[node];
    if (figure == Freeable{bytes, bytes, 0, 0}) continue;
    differing.emplace_back(flat.entries[node]->key(), figure);
  }
  bool hidden = false;
  for (const auto& [id, device] : devices)
    if (device.mayShare && !device.snapshotsKnown) hidden = true;
  std::vector<const void*> keys;
  keys.reserve(nodes);
  for (const Entry* entry : flat.entries) keys.push_back(entry->key());
  return FreeableFigures(root, std::move(differing), hidden, std::move(keys));
}

}  // namespace volmira
