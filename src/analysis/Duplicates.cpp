#include "analysis/Duplicates.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "analysis/FileHash.h"
#include "platform/FileStatus.h"
#include "platform/WorkerPool.h"

namespace volmira {

namespace {

using Clock = std::chrono::steady_clock;
using detail::Sha256Digest;

constexpr auto kReportInterval = std::chrono::milliseconds(300);
// Below this many files the status reads are not worth extra threads.
constexpr size_t kParallelStatMinimum = 2048;
// The chunks one class of equal files holds at once: small enough to stay in
// the CPU's cache while they are compared and digested.
constexpr size_t kClassBufferBytes = 1 << 20;
constexpr size_t kMaxChunk = 256 << 10;
constexpr size_t kMinChunk = 4096;
// More files than this in one class are digested one at a time instead (the
// plain way), which keeps the memory bounded however many files share a length.
constexpr size_t kSideBySideLimit = kClassBufferBytes / kMinChunk;
// Up to this many distinct chunks in one class a chunk is compared byte by
// byte with each of them; beyond, a hash picks the ones worth comparing.
constexpr size_t kDirectCompareLimit = 16;
// Before a class is read through, a block from the middle and the last block
// of each file are compared: look-alikes that differ there split without
// being read or digested any further.
constexpr size_t kProbeBytes = 4096;

int threadCount(const DuplicateSearchOptions& options) {
  if (options.threads > 0) return options.threads;
  return std::clamp(platform::WorkerPool::shared().threadCount(), 1, 64);
}

struct FileKey {
  int64_t device;
  uint64_t inode;
  bool operator==(const FileKey&) const = default;
};
struct FileKeyHash {
  size_t operator()(const FileKey& key) const {
    return std::hash<uint64_t>()(key.inode * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(key.device));
  }
};

struct Candidate {
  Entry entry;
  std::string path;
  platform::FileStatus status;  // the first reading; the file counts only if a reading after its content matches
};

// All candidates of one length, in visit order.
struct Bucket {
  int64_t length = 0;
  std::vector<size_t> members;
};

// Runs `body(i)` for every i in [0, count) on up to `threads` threads of the shared pool.
template <typename Body>
void parallelFor(size_t count, int threads, const Body& body) {
  constexpr size_t kSlice = 256;
  platform::parallelForEach(count, kSlice, threads <= 1 || count < kParallelStatMinimum ? 0 : threads - 1, body);
}

// Regular files of positive length below `root`, hard links once, in the
// order of a depth-first walk that always takes the last element of its
// stack, grouped by length; lengths held by one file are left out. Nothing
// when `control` stopped.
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
    usable[i] = !detail::statForReading(paths[i], status, control) && status.isRegular() && status.size > 0;
  });
  if (stopped.load() || control.stopped()) return std::nullopt;
  for (size_t i = 0; i < files.size(); ++i) {
    // Kept in iCloud, when scanned or since: opening it would download it.
    if (files[i].dataless() || (usable[i] && statuses[i].dataless())) {
      usable[i] = 0;
      ++leftOut.inCloud;
    }
  }

  std::unordered_set<FileKey, FileKeyHash> taken;
  std::unordered_map<int64_t, size_t> bucketOfLength;
  std::vector<Bucket> all;
  for (size_t i = 0; i < files.size(); ++i) {
    const platform::FileStatus& status = statuses[i];
    if (!usable[i]) continue;
    if (!taken.insert(FileKey{status.device, status.inode}).second) continue;
    auto [slot, added] = bucketOfLength.try_emplace(status.size, all.size());
    if (added) all.push_back(Bucket{status.size, {}});
    all[slot->second].members.push_back(i);
  }

  std::vector<Candidate> kept;
  for (Bucket& bucket : all) {
    if (bucket.members.size() < 2) continue;
    Bucket next{bucket.length, {}};
    for (size_t file : bucket.members) {
      next.members.push_back(kept.size());
      kept.push_back(Candidate{std::move(files[file]), std::move(paths[file]), statuses[file]});
    }
    buckets.push_back(std::move(next));
  }
  return kept;
}

// Descriptors the comparison may keep open between two chunks of a file,
// shared by its threads. What is left of the process's limit is for
// everything else the application has open; without a token a file is
// opened for each chunk.
class DescriptorBudget {
 public:
  DescriptorBudget() {
    struct rlimit limit {};
    int64_t soft = 256;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
      soft = limit.rlim_cur == RLIM_INFINITY ? 8192 : static_cast<int64_t>(limit.rlim_cur);
    }
    tokens_ = static_cast<int>(std::clamp<int64_t>(soft / 2 - 32, 0, 2048));
  }
  bool take() {
    int available = tokens_.load(std::memory_order_relaxed);
    while (available > 0) {
      if (tokens_.compare_exchange_weak(available, available - 1, std::memory_order_relaxed)) return true;
    }
    return false;
  }
  void give() { tokens_.fetch_add(1, std::memory_order_relaxed); }

 private:
  std::atomic<int> tokens_{0};
};

// What the threads of one comparison share.
struct Comparison {
  const std::vector<Candidate>& candidates;
  const std::vector<Bucket>& buckets;
  const std::vector<size_t>& order;  // buckets, most bytes first
  const StopFlag& control;
  DescriptorBudget descriptors;
  std::atomic<size_t> nextBucket{0};
  std::atomic<size_t> bucketsDone{0};
  std::atomic<int64_t> finished{0};  // files settled: grouped, left alone or failed
  std::atomic<int64_t> evicted{0};   // failed reads of files kept in iCloud since they were collected
  std::atomic<bool> stopped{false};
  std::vector<std::vector<DuplicateGroup>> groupsOfBucket;
};

// One file of the bucket being compared.
struct Member {
  size_t candidate = 0;
  int fd = -1;
  bool token = false;  // fd stays open between chunks
  bool failed = false;
};

// Files of one length whose contents agreed up to `offset`, with the digest
// of that common content.
struct Class {
  std::vector<uint32_t> members;  // indices into the bucket's members, in visit order
  int64_t offset = 0;
  std::unique_ptr<Sha256Digest> digest;
  bool probed = false;
};

// Compares the buckets one thread takes: the files of a class are read
// chunk by chunk side by side and split wherever their chunks differ; a file
// left alone in its class is settled at once. Each file is read at most once,
// and only one digest is computed per distinct content.
class BucketComparer {
 public:
  BucketComparer(Comparison& comparison, std::function<void()> tick) : run_(comparison), tick_(std::move(tick)) {}

  void compareAll() {
    for (size_t taken = run_.nextBucket.fetch_add(1); taken < run_.order.size(); taken = run_.nextBucket.fetch_add(1)) {
      if (stopped()) return;
      compareBucket(run_.order[taken]);
      run_.bucketsDone.fetch_add(1, std::memory_order_release);
    }
  }

  // Until the other threads are done too: progress and waiting user-initiated work go on.
  void waitForOthers() {
    while (run_.bucketsDone.load(std::memory_order_acquire) < run_.order.size() && !stopped()) {
      if (tick_) tick_();
      platform::WorkerPool::shared().yieldToUrgent();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  bool stopped() {
    if (run_.stopped.load(std::memory_order_relaxed)) return true;
    if (!run_.control.stopped()) return false;
    run_.stopped.store(true, std::memory_order_relaxed);
    return true;
  }

  const std::string& pathOf(const Member& member) const { return run_.candidates[member.candidate].path; }

  void compareBucket(size_t bucketIndex) {
    const Bucket& bucket = run_.buckets[bucketIndex];
    length_ = bucket.length;
    members_.clear();
    for (size_t candidate : bucket.members) {
      Member member;
      member.candidate = candidate;
      members_.push_back(member);
    }
    found_.clear();

    std::vector<Class> work;
    Class all;
    for (uint32_t i = 0; i < members_.size(); ++i) all.members.push_back(i);
    all.digest = std::make_unique<Sha256Digest>();
    work.push_back(std::move(all));
    while (!work.empty() && !stopped()) {
      Class next = std::move(work.back());
      work.pop_back();
      compareClass(next, work);
    }
    for (Member& member : members_) release(member);
    if (stopped()) return;

    // Within one length, groups in the order their first files were visited.
    std::sort(found_.begin(), found_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<DuplicateGroup>& groups = run_.groupsOfBucket[bucketIndex];
    for (auto& [first, group] : found_) groups.push_back(std::move(group));
  }

  // Reads the class on from its offset until it splits (the parts that still
  // hold two or more files go onto `work`) or the files end.
  void compareClass(Class& current, std::vector<Class>& work) {
    const size_t size = current.members.size();
    if (size > kSideBySideLimit) {
      digestEach(current);
      return;
    }
    const size_t chunk = std::min(std::clamp(kClassBufferBytes / size / kMinChunk * kMinChunk, kMinChunk, kMaxChunk),
                                  static_cast<size_t>(length_ - current.offset));
    if (!current.probed && current.offset == 0 && length_ > 2 * static_cast<int64_t>(chunk)) {
      probe(current, work);
      return;
    }
    reserve(size, chunk);
    std::vector<uint32_t> live;
    while (current.offset < length_) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunk), length_ - current.offset));
      live.clear();
      for (uint32_t position = 0; position < current.members.size(); ++position) {
        platform::WorkerPool::shared().yieldToUrgent();
        if (tick_) tick_();
        if (stopped()) return;
        Member& member = members_[current.members[position]];
        if (readChunk(member, current.offset, n, buffer(position))) {
          live.push_back(position);
        } else {
          settle(member);
        }
      }
      std::vector<std::vector<uint32_t>> parts = partition(live, n);
      current.offset += static_cast<int64_t>(n);
      if (parts.size() == 1 && parts[0].size() >= 2) {
        current.digest->update(buffer(parts[0][0]), n);
        if (parts[0].size() != current.members.size()) {
          std::vector<uint32_t> remaining;
          for (uint32_t position : parts[0]) remaining.push_back(current.members[position]);
          current.members.swap(remaining);
          // Positions now follow the smaller member list; the buffers are read anew each chunk.
        }
        continue;
      }
      // Split (or at most one file left): the parts of two or more carry the
      // digest of the common content so far, plus their own chunk.
      for (const std::vector<uint32_t>& part : parts) {
        if (part.size() < 2) {
          for (uint32_t position : part) settle(members_[current.members[position]]);
          continue;
        }
        Class piece;
        for (uint32_t position : part) piece.members.push_back(current.members[position]);
        piece.offset = current.offset;
        piece.digest = std::make_unique<Sha256Digest>();
        current.digest->forkInto(*piece.digest);
        piece.digest->update(buffer(part[0]), n);
        work.push_back(std::move(piece));
      }
      return;
    }
    finishClass(current);
  }

  // Compares a block from the middle and the last block of each file of a
  // class not yet read; the parts of two or more are then read from the start.
  void probe(Class& current, std::vector<Class>& work) {
    const size_t size = current.members.size();
    const int64_t middle = std::max<int64_t>(0, length_ / 2 - static_cast<int64_t>(kProbeBytes / 2));
    const int64_t last = length_ - static_cast<int64_t>(kProbeBytes);
    reserve(size, 2 * kProbeBytes);
    std::vector<uint32_t> live;
    for (uint32_t position = 0; position < size; ++position) {
      platform::WorkerPool::shared().yieldToUrgent();
      if (tick_) tick_();
      if (stopped()) return;
      Member& member = members_[current.members[position]];
      if (readChunk(member, middle, kProbeBytes, buffer(position)) &&
          readChunk(member, last, kProbeBytes, buffer(position) + kProbeBytes)) {
        live.push_back(position);
      } else {
        settle(member);
      }
    }
    for (const std::vector<uint32_t>& part : partition(live, 2 * kProbeBytes)) {
      if (part.size() < 2) {
        for (uint32_t position : part) settle(members_[current.members[position]]);
        continue;
      }
      Class piece;
      for (uint32_t position : part) piece.members.push_back(current.members[position]);
      piece.digest = std::make_unique<Sha256Digest>();
      piece.probed = true;
      work.push_back(std::move(piece));
    }
  }

  // Splits the files at `live` (positions in the class) by the content of
  // their current chunk; parts in the order of their first file. Each chunk is
  // compared byte for byte with the first chunk of the parts found so far;
  // once there are many parts, a hash of the chunk narrows the comparisons.
  std::vector<std::vector<uint32_t>> partition(const std::vector<uint32_t>& live, size_t n) {
    std::vector<std::vector<uint32_t>> parts;
    std::vector<uint64_t> hashes;  // of each part's first chunk, once hashing started
    auto hashOf = [&](uint32_t position) {
      return std::hash<std::string_view>()(std::string_view(buffer(position), n));
    };
    for (uint32_t position : live) {
      const char* bytes = buffer(position);
      const bool hashing = !hashes.empty();
      const uint64_t hash = hashing ? hashOf(position) : 0;
      bool placed = false;
      for (size_t p = 0; p < parts.size() && !placed; ++p) {
        if (hashing && hashes[p] != hash) continue;
        if (std::memcmp(buffer(parts[p][0]), bytes, n) == 0) {
          parts[p].push_back(position);
          placed = true;
        }
      }
      if (placed) continue;
      parts.push_back({position});
      if (hashing) {
        hashes.push_back(hash);
      } else if (parts.size() > kDirectCompareLimit) {
        for (const std::vector<uint32_t>& part : parts) hashes.push_back(hashOf(part[0]));
      }
    }
    return parts;
  }

  void reserve(size_t count, size_t chunk) {
    chunk_ = chunk;
    if (arenaBytes_ < count * chunk) {
      arenaBytes_ = count * chunk;
      arena_.reset(new char[arenaBytes_]);
    }
  }

  // A file counts once its content was read to the end and its status still
  // matches the first reading.
  bool unchangedAfterReading(Member& member) {
    detail::runFileReadHook(pathOf(member));
    platform::FileStatus after;
    // A file still open is asked through its descriptor, without walking its path again.
    const bool read = member.fd >= 0 ? !platform::statDescriptor(member.fd, after)
                                     : !detail::statForReading(pathOf(member), after, run_.control);
    release(member);
    return read && detail::unchanged(run_.candidates[member.candidate].status, after);
  }

  // A very large class: each file's digest from the common state on, one file
  // at a time, grouped by digest.
  void digestEach(Class& current) {
    std::vector<std::pair<detail::Sha256, uint32_t>> digests;
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(kMaxChunk, length_ - current.offset));
    reserve(1, chunk);
    for (uint32_t index : current.members) {
      Member& member = members_[index];
      Sha256Digest digest;
      current.digest->forkInto(digest);
      bool read = true;
      for (int64_t offset = current.offset; offset < length_ && read; offset += static_cast<int64_t>(chunk)) {
        platform::WorkerPool::shared().yieldToUrgent();
        if (tick_) tick_();
        if (stopped()) return;
        const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunk), length_ - offset));
        read = readChunk(member, offset, n, buffer(0));
        if (read) digest.update(buffer(0), n);
      }
      detail::Sha256 value;
      if (read && unchangedAfterReading(member) && digest.finish(value)) digests.push_back({value, index});
      settle(member);
    }
    std::map<detail::Sha256, size_t> groupOfDigest;
    std::vector<std::pair<uint32_t, DuplicateGroup>> found;
    for (const auto& [value, index] : digests) {
      auto [slot, added] = groupOfDigest.try_emplace(value, found.size());
      if (added)
        found.push_back({index, DuplicateGroup{std::to_string(length_) + ":" + detail::hexDigest(value), {}, length_}});
      found[slot->second].second.entries.push_back(run_.candidates[members_[index].candidate].entry);
    }
    for (auto& item : found) {
      if (item.second.entries.size() >= 2) found_.push_back(std::move(item));
    }
  }

  // Every chunk matched: a file still counts when it did not change while it was read.
  void finishClass(Class& complete) {
    std::vector<Entry> entries;
    for (uint32_t index : complete.members) {
      Member& member = members_[index];
      if (unchangedAfterReading(member)) entries.push_back(run_.candidates[member.candidate].entry);
    }
    detail::Sha256 digest;
    if (entries.size() >= 2 && complete.digest->finish(digest)) {
      DuplicateGroup group{std::to_string(length_) + ":" + detail::hexDigest(digest), std::move(entries), length_};
      found_.push_back({complete.members.front(), std::move(group)});
    }
    for (uint32_t index : complete.members) settle(members_[index]);
  }

  // Reads `n` bytes at `offset`; false when the file is gone, is no longer
  // the object first seen, or came up short.
  bool readChunk(Member& member, int64_t offset, size_t n, char* buffer) {
    if (member.failed) return false;
    if (member.fd < 0) {
      const platform::FileStatus& before = run_.candidates[member.candidate].status;
      const int fd = detail::openForReading(pathOf(member), run_.control, [this] { releaseTokens(); });
      if (fd < 0) return fail(member);
      struct stat opened;
      if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
          static_cast<uint64_t>(opened.st_ino) != before.inode || opened.st_size != before.size) {
        ::close(fd);
        return fail(member);
      }
      member.fd = fd;
      member.token = run_.descriptors.take();
    }
    const int64_t got = detail::readAt(member.fd, buffer, n, offset);
    if (!member.token) {
      ::close(member.fd);
      member.fd = -1;
    }
    return got == static_cast<int64_t>(n) || fail(member);
  }

  bool fail(Member& member) {
    member.failed = true;
    // Evicted to iCloud since: the read was refused, not a sign of a damaged file.
    platform::FileStatus now;
    if (!platform::statNoFollow(pathOf(member), now) && now.dataless()) run_.evicted.fetch_add(1);
    return false;
  }

  void release(Member& member) {
    if (member.fd >= 0) ::close(member.fd);  // an error on close changes nothing that was read
    member.fd = -1;
    if (member.token) run_.descriptors.give();
    member.token = false;
  }

  // Out of descriptors: this thread's kept files are opened per chunk from now on.
  void releaseTokens() {
    for (Member& member : members_) release(member);
  }

  void settle(Member& member) {
    release(member);
    run_.finished.fetch_add(1, std::memory_order_relaxed);
  }

  Comparison& run_;
  std::function<void()> tick_;
  int64_t length_ = 0;
  std::vector<Member> members_;
  std::vector<std::pair<uint32_t, DuplicateGroup>> found_;
  // The current chunk of the class's file at each position, side by side.
  char* buffer(uint32_t position) const { return arena_.get() + position * chunk_; }
  std::unique_ptr<char[]> arena_;
  size_t arenaBytes_ = 0;
  size_t chunk_ = 0;
};

class ProgressReporter {
 public:
  ProgressReporter(const DuplicateProgress& progress, int64_t total) : progress_(progress), total_(total) {}

  // Reports every file settled so far, one at a time, so that the first report is (1, total).
  void advanceTo(int64_t settled) {
    while (done_ < settled) {
      ++done_;
      Clock::time_point now = Clock::now();
      if (!reportedOnce_ || now - last_ > kReportInterval) report(now);
    }
  }

  // The last count always reaches the caller, however recent the previous report.
  void finish() {
    if (reported_ != done_) report(Clock::now());
  }

 private:
  void report(Clock::time_point now) {
    last_ = now;
    reportedOnce_ = true;
    reported_ = done_;
    if (progress_) progress_(done_, total_);
  }

  const DuplicateProgress& progress_;
  int64_t total_;
  int64_t done_ = 0;
  int64_t reported_ = 0;
  bool reportedOnce_ = false;  // the first report is never held back
  Clock::time_point last_{};
};

}  // namespace

std::vector<DuplicateGroup> findDuplicates(const Entry& root, const StopFlag& control,
                                           const DuplicateProgress& progress) {
  return findDuplicates(root, control, progress, DuplicateSearchOptions{});
}

std::vector<DuplicateGroup> findDuplicates(const Entry& root, const StopFlag& control,
                                           const DuplicateProgress& progress, const DuplicateSearchOptions& options,
                                           DuplicatesLeftOut* leftOut) {
  DuplicatesLeftOut unused;
  DuplicatesLeftOut& left = leftOut ? *leftOut : unused;
  left = DuplicatesLeftOut{};
  if (!root.valid()) return {};
  const int threads = threadCount(options);

  std::vector<Bucket> buckets;
  std::optional<std::vector<Candidate>> collected = collectCandidates(root, control, threads, buckets, left);
  if (!collected) return {};
  const std::vector<Candidate>& candidates = *collected;
  const int64_t total = static_cast<int64_t>(candidates.size());
  if (total == 0) return {};

  // The largest buckets start first, so that no thread is left with one at the end.
  std::vector<size_t> order(buckets.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto work = [&](size_t i) { return static_cast<double>(buckets[i].length) * buckets[i].members.size(); };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return work(a) > work(b); });

  Comparison comparison{candidates, buckets, order, control, {}, {}, {}, {}, {}, {}, {}};
  comparison.groupsOfBucket.resize(buckets.size());
  ProgressReporter reporter(progress, total);
  const std::thread::id caller = std::this_thread::get_id();
  auto tick = [&] {
    if (std::this_thread::get_id() == caller) reporter.advanceTo(comparison.finished.load(std::memory_order_relaxed));
  };
  const std::function<void()> body = [&] {
    BucketComparer comparer(comparison, tick);
    comparer.compareAll();
    if (std::this_thread::get_id() == caller) comparer.waitForOthers();
  };
  const int helpers = static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), buckets.size())) - 1;
  platform::WorkerPool::shared().runShared(std::max(0, helpers), body);
  if (comparison.stopped.load() || control.stopped()) return {};
  reporter.advanceTo(comparison.finished.load());
  reporter.finish();
  left.inCloud += comparison.evicted.load();

  std::vector<DuplicateGroup> groups;
  for (std::vector<DuplicateGroup>& found : comparison.groupsOfBucket) {
    for (DuplicateGroup& group : found) groups.push_back(std::move(group));
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const DuplicateGroup& a, const DuplicateGroup& b) { return a.estimate() > b.estimate(); });
  return groups;
}

}  // namespace volmira
