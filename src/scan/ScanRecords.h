#pragma once
// What a scan records beside its tree: the throttled progress count, what it
// left out, and on request each item's facts.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/FileStatus.h"
#include "platform/ThreadSafety.h"
#include "scan/DiskScanner.h"

namespace volmira {

// Throttles progress: only every 256th item is considered, and then only when
// more than a quarter of a second has passed since the last report. Listing
// threads count in batches, so they do not contend on one counter per item.
struct ProgressGate {
  static constexpr int64_t kStep = 256;
  std::atomic<int64_t> count{0};

  // Counts `items`; when that passes a multiple of 256, offers a report of that multiple.
  template <typename PathOf>
  void add(int64_t items, const ScanProgress& progress, PathOf pathOf) {
    const int64_t before = count.fetch_add(items, std::memory_order_relaxed);
    const int64_t after = before + items;
    if (after / kStep > before / kStep) report(progress, after / kStep * kStep, pathOf);
  }
  // The path is built only for a report that is made: in a deep tree it is long.
  template <typename PathOf>
  void report(const ScanProgress& progress, int64_t value, PathOf pathOf) EXCLUDES(lock_) {
    if (!progress) return;
    // A thread that finds another reporting skips its report.
    if (!lock_.try_lock()) return;
    MutexLock guard(lock_, std::adopt_lock);
    auto now = std::chrono::steady_clock::now();
    if (reported_ && now - last_ <= std::chrono::milliseconds(250)) return;
    reported_ = true;
    last_ = now;
    progress(value, pathOf());
  }

 private:
  Mutex lock_;
  std::chrono::steady_clock::time_point last_ GUARDED_BY(lock_){};
  bool reported_ GUARDED_BY(lock_) = false;
};

// The folders left out by the user, and what the walk threads left out.
class LeftOutLog {
 public:
  void setFolders(std::vector<std::string> paths);
  void record(std::string path, bool byUser, bool otherDevice) EXCLUDES(lock_);
  // What was recorded, sorted by path, each once.
  std::vector<DiskScanner::LeftOut> found() const EXCLUDES(lock_);
  // The left-out names inside the folder at `path`, if any.
  const std::vector<std::string>* namesIn(const std::string& path) const;
  bool anyNamed() const { return !byParent_.empty(); }
  bool covers(std::string_view path) const;

 private:
  std::vector<std::string> folders_;
  // Each left-out folder's name under its parent folder's path.
  std::unordered_map<std::string, std::vector<std::string>> byParent_;
  mutable Mutex lock_;
  std::vector<DiskScanner::LeftOut> found_ GUARDED_BY(lock_);
};

// Private Library folders, never listed.
bool isPrivateLibraryFolder(std::string_view name);

DiskScanner::ItemFacts factsOf(const platform::FileStatus& status);
// Sorts by device and inode, on up to `threads` threads.
void sortItemFacts(std::vector<DiskScanner::ItemFacts>& facts, int threads);

}  // namespace volmira
