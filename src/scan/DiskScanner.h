#pragma once
// Walks a directory tree into an Entry tree of allocated sizes: hard links
// counted once, one file system only, unreadable items recorded, progress
// throttled, cancellable. What removing an entry frees is not read here (it
// costs an open per file): the sharing check does that afterwards, from the
// tree and the names of hard-linked files recorded here. One instance serves
// one logical scan; its counters, hard-link set and names span every scan()
// call made on it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/DeviceInode.h"
#include "platform/FileStatus.h"
#include "scan/Entry.h"
#include "scan/StopFlag.h"

namespace volmira {

struct ProgressGate;
class LeftOutLog;

// Called from a scanning thread, at most about four times a second.
using ScanProgress = std::function<void(int64_t count, const std::string& path)>;

// One name of a hard-linked file: the leaf in the tree and the file's link count.
struct LinkedName {
  Entry entry;
  uint32_t linkCount = 0;
};

class DiskScanner {
 public:
  DiskScanner(StopFlagRef state, ScanProgress progress);
  ~DiskScanner();

  // Folders never listed by any scan of this scanner (nor anything below
  // them), beside the private Library folders that are always left out.
  void setLeftOutFolders(std::vector<std::string> paths);

  // Something a scan did not count: a left-out folder (`byUser`: one of
  // setLeftOutFolders'), a private Library folder, or an item on another device.
  struct LeftOut {
    std::string path;
    bool byUser = false;
    bool otherDevice = false;
    bool operator==(const LeftOut&) const = default;
  };
  // What the scans left out so far, sorted by path.
  std::vector<LeftOut> leftOut() const;

  // Beside the tree, what a scan file says of each item and the tree does not
  // keep, gathered while scanning when asked for (one record per item read).
  struct ItemFacts {
    int32_t device = 0;
    uint32_t links : 30 = 0;  // at most 2^30 - 1
    uint32_t regular : 1 = 0;
    uint32_t directory : 1 = 0;
    uint64_t inode = 0;
    int64_t apparent = 0;   // st_size
    int64_t allocated = 0;  // 512 x st_blocks
  };
  void setKeepItemFacts(bool keep) { keepFacts_ = keep; }
  // What the scans gathered, sorted by device and inode; the scanner keeps none after.
  std::vector<ItemFacts> takeItemFacts();

  // Walk threads; the result is the same for every count. Default: the CPUs this
  // process may use (one more on small machines), at most 16, or VOLMIRA_SCAN_THREADS.
  void setThreadCount(int threads);

  // Scans the item at `path` and everything below it; nothing when the item
  // vanished, its status could not be read, it lies on another device than
  // `device`, or the state was already stopped.
  std::optional<Entry> scan(const std::string& path, const std::optional<std::string>& name = std::nullopt,
                            std::optional<int32_t> device = std::nullopt);

  // The "virtual:root" node of the System Data estimate.
  Entry systemRoots();
  // The Library's category entries, then "Other Library Data" when anything is left.
  std::vector<Entry> libraryCategories(const Entry& library);

  int64_t count() const;
  int64_t denied() const { return denied_; }
  // Memory ran out during a scan: that scan returned nothing (its partial tree
  // was freed), and systemRoots() stops and returns an empty root.
  bool failed() const { return failed_; }
  const std::vector<std::string>& deniedPaths() const { return deniedPaths_; }
  // Every name met of a file with more than one, in walk order.
  const std::vector<LinkedName>& linkedNames() const { return links_; }

  struct Walk;
  struct GroupMember;

 private:
  std::optional<Entry> scanItem(const std::string& path, const std::optional<std::string>& name,
                                std::optional<int32_t> device);
  std::optional<Entry> scanFile(const std::string& path, const platform::FileStatus& status,
                                const std::optional<std::string>& name);
  // Settles what only the walk order decides; returns the directories by depth.
  std::vector<std::vector<detail::EntryNode*>> settleInWalkOrder(detail::EntryNode* root,
                                                                 std::vector<GroupMember>& members);

  StopFlagRef state_;
  ScanProgress progress_;
  int threads_;
  platform::DeviceInodeSet seen_;
  std::vector<LinkedName> links_;
  int64_t denied_ = 0;
  bool failed_ = false;
  std::vector<std::string> deniedPaths_;
  std::unique_ptr<ProgressGate> gate_;
  std::unique_ptr<LeftOutLog> leftOut_;
  bool keepFacts_ = false;
  std::vector<ItemFacts> facts_;
};

}  // namespace volmira
