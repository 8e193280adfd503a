#include "analysis/DuplicateCandidates.h"

#include <algorithm>
#include <atomic>
#include <tuple>
#include <utility>

#include "analysis/FileHash.h"
#include "platform/DeviceInode.h"
#include "platform/WorkerPool.h"

namespace volmira::detail::duplicates {

namespace {

// Below this many files the status reads are not worth extra threads.
constexpr size_t kParallelStatMinimum = 2048;

// Runs `body(i)` for every i in [0, count) on up to `threads` threads of the shared pool.
template <typename Body>
void parallelFor(size_t count, int threads, const Body& body) {
  constexpr size_t kSlice = 256;
  platform::parallelForEach(count, kSlice, threads <= 1 || count < kParallelStatMinimum ? 0 : threads - 1, body);
}

}  // namespace

std::optional<std::vector<Candidate>> collectCandidates(const Entry& root, const StopFlag& control, int threads,
                                                        std::vector<Bucket>& buckets, DuplicatesLeftOut& leftOut) {
  std::vector<Entry> files;
  std::vector<Entry> stack(root.children().begin(), root.children().end());
  while (!stack.empty()) {
    if (control.stopped()) return std::nullopt;
    Entry element = std::move(stack.back());
    stack.pop_back();
    if (element.directory()) {
      for (const Entry& child : element.children()) stack.push_back(child);
    } else {
      files.push_back(std::move(element));
    }
  }

  std::vector<std::string> paths(files.size());
  std::vector<platform::FileStatus> statuses(files.size());
  std::vector<char> usable(files.size(), 0);
  std::atomic<bool> stopped{false};
  parallelFor(files.size(), threads, [&](size_t i) {
    if (stopped.load(std::memory_order_relaxed)) return;
    if (control.stopped()) {
      stopped.store(true, std::memory_order_relaxed);
      return;
    }
    paths[i] = files[i].path();
    platform::FileStatus& status = statuses[i];
    if (files[i].dataless()) return;  // not read: its status is not needed either
    usable[i] = detail::statForReading(paths[i], status, control).ok() && status.isRegular() && status.size > 0;
  });
  if (stopped.load() || control.stopped()) return std::nullopt;
  for (size_t i = 0; i < files.size(); ++i) {
    // Kept in iCloud, when scanned or since: opening it would download it.
    if (files[i].dataless() || (usable[i] && statuses[i].dataless())) {
      usable[i] = 0;
      ++leftOut.inCloud;
    }
  }

  // By length, in visit order within one: a run of two or more files of one
  // length keeps the first visited link of each file, and it becomes a
  // bucket when two or more files are left. Buckets in order of first visit.
  std::vector<std::pair<int64_t, uint32_t>> byLength;
  for (size_t i = 0; i < files.size(); ++i) {
    if (usable[i]) byLength.push_back({statuses[i].size, static_cast<uint32_t>(i)});
  }
  std::sort(byLength.begin(), byLength.end());
  std::vector<Bucket> found;
  std::vector<std::pair<platform::DeviceInode, uint32_t>> links;
  for (size_t begin = 0, end = 0; begin < byLength.size(); begin = end) {
    for (end = begin + 1; end < byLength.size() && byLength[end].first == byLength[begin].first;) ++end;
    if (end - begin < 2) continue;
    links.clear();
    for (size_t k = begin; k < end; ++k) {
      const platform::FileStatus& status = statuses[byLength[k].second];
      links.push_back({platform::DeviceInode{status.device, status.inode}, byLength[k].second});
    }
    std::sort(links.begin(), links.end(), [](const auto& a, const auto& b) {
      return std::tie(a.first.device, a.first.inode, a.second) < std::tie(b.first.device, b.first.inode, b.second);
    });
    Bucket bucket{byLength[begin].first, {}};
    for (size_t k = 0; k < links.size(); ++k) {
      if (k == 0 || !(links[k].first == links[k - 1].first)) bucket.members.push_back(links[k].second);
    }
    if (bucket.members.size() < 2) continue;
    std::sort(bucket.members.begin(), bucket.members.end());
    found.push_back(std::move(bucket));
  }
  std::sort(found.begin(), found.end(), [](const Bucket& a, const Bucket& b) { return a.members[0] < b.members[0]; });

  size_t total = 0;
  for (const Bucket& bucket : found) total += bucket.members.size();
  std::vector<Candidate> kept;
  kept.reserve(total);
  for (Bucket& bucket : found) {
    for (size_t& member : bucket.members) {
      kept.push_back(Candidate{std::move(files[member]), std::move(paths[member]), statuses[member]});
      member = kept.size() - 1;
    }
    buckets.push_back(std::move(bucket));
  }
  return kept;
}

}  // namespace volmira::detail::duplicates
