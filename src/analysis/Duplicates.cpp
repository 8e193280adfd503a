#include "analysis/Duplicates.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <queue>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "analysis/FileHash.h"
#include "platform/Cpus.h"
#include "platform/FileStatus.h"

namespace volmira {

namespace {

using detail::FileReading;
using Clock = std::chrono::steady_clock;

constexpr auto kReportInterval = std::chrono::milliseconds(300);
constexpr auto kCancelPoll = std::chrono::milliseconds(20);
// Most quick reads one worker takes at a time.
constexpr size_t kQuickSlice = 32;
// Below this many files the status reads are not worth extra threads.
constexpr size_t kParallelStatMinimum = 2048;

int threadCount(const DuplicateSearchOptions& options) {
  if (options.threads > 0) return options.threads;
  return std::clamp(platform::usableCpus(), 1, 8);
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
  int64_t length = 0;
  size_t bucket = 0;
  FileReading reading;
};

// All candidates of one length, in visit order.
struct Bucket {
  int64_t length = 0;
  std::vector<size_t> members;
  bool sampled = false;
  size_t pendingSamples = 0;
};

// Runs `body(i)` for every i in [0, count) on up to `threads` threads.
template <typename Body>
void parallelFor(size_t count, int threads, const Body& body) {
  if (threads <= 1 || count < kParallelStatMinimum) {
    for (size_t i = 0; i < count; ++i) body(i);
    return;
  }
  std::atomic<size_t> next{0};
  constexpr size_t kSlice = 256;
  auto run = [&] {
    for (size_t begin = next.fetch_add(kSlice); begin < count; begin = next.fetch_add(kSlice)) {
      size_t end = std::min(count, begin + kSlice);
      for (size_t i = begin; i < end; ++i) body(i);
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(run);
  run();
  for (std::thread& thread : pool) thread.join();
}

struct FileStatusLite {
  bool usable = false;
  int64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
};

// Regular files of positive length below `root`, hard links once, in the
// order of a depth-first walk that always takes the last element of its stack.
// Nothing when `control` stopped.
std::optional<std::vector<Candidate>> collectCandidates(const Entry& root, const ScanState& control, int threads,
                                                        std::vector<Bucket>& buckets) {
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
  std::vector<FileStatusLite> statuses(files.size());
  std::atomic<bool> stopped{false};
  parallelFor(files.size(), threads, [&](size_t i) {
    if (stopped.load(std::memory_order_relaxed)) return;
    if (control.stopped()) {
      stopped.store(true, std::memory_order_relaxed);
      return;
    }
    paths[i] = files[i].path();
    platform::FileStatus status;
    if (platform::statNoFollow(paths[i], status) != 0 || !status.isRegular() || status.size <= 0) return;
    statuses[i] = {true, status.device, status.inode, status.size};
  });
  if (stopped.load() || control.stopped()) return std::nullopt;

  std::unordered_set<FileKey, FileKeyHash> taken;
  std::unordered_map<int64_t, size_t> bucketOfLength;
  std::vector<Candidate> all;
  for (size_t i = 0; i < files.size(); ++i) {
    const FileStatusLite& status = statuses[i];
    if (!status.usable) continue;
    if (!taken.insert(FileKey{status.device, status.inode}).second) continue;
    auto [slot, added] = bucketOfLength.try_emplace(status.size, buckets.size());
    if (added) buckets.push_back(Bucket{status.size, {}, false, 0});
    buckets[slot->second].members.push_back(all.size());
    all.push_back(Candidate{std::move(files[i]), std::move(paths[i]), status.size, slot->second, {}});
  }

  // Lengths held by a single file are never read; renumber what is left.
  std::vector<Candidate> kept;
  std::vector<Bucket> keptBuckets;
  for (Bucket& bucket : buckets) {
    if (bucket.members.size() < 2) continue;
    Bucket next{bucket.length, {}, false, 0};
    for (size_t member : bucket.members) {
      next.members.push_back(kept.size());
      kept.push_back(std::move(all[member]));
      kept.back().bucket = keptBuckets.size();
    }
    keptBuckets.push_back(std::move(next));
  }
  buckets = std::move(keptBuckets);
  return kept;
}

// Hands file reads to a bounded set of worker threads; the calling thread
// collects the results, decides what to read next and reports progress.
class ReadPool {
 public:
  struct Job {
    size_t candidate;
    bool sample;
  };
  struct Done {
    size_t candidate;
    bool sample;
    FileReading reading;
  };

  ReadPool(std::vector<Candidate>& candidates, const ScanState& control, int threads, int64_t sampleBytes)
      : candidates_(candidates), control_(control), sampleBytes_(sampleBytes), threads_(static_cast<size_t>(threads)) {
    for (int t = 0; t < threads; ++t) workers_.emplace_back([this] { work(); });
  }

  ~ReadPool() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    jobsReady_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  // Samples and small whole files are taken before large whole files; large
  // files go largest first so that the slowest reads start early.
  void add(const std::vector<Job>& jobs) {
    if (jobs.empty()) return;
    {
      std::lock_guard lock(mutex_);
      for (const Job& job : jobs) {
        if (job.sample) {
          quick_.push_back(job);
        } else {
          slow_.push({candidates_[job.candidate].length, job.candidate});
        }
      }
    }
    jobsReady_.notify_all();
  }

  // Waits briefly for finished reads; empty after a timeout.
  std::vector<Done> collect() {
    std::unique_lock lock(mutex_);
    resultsReady_.wait_for(lock, kCancelPoll, [this] { return !results_.empty(); });
    std::vector<Done> out;
    out.swap(results_);
    return out;
  }

 private:
  void work() {
    detail::FileReader reader;
    std::vector<Job> jobs;
    std::vector<Done> finished;
    for (;;) {
      jobs.clear();
      {
        std::unique_lock lock(mutex_);
        jobsReady_.wait(lock, [this] { return closing_ || !quick_.empty() || !slow_.empty(); });
        if (closing_) return;
        if (!quick_.empty()) {
          // Quick reads go out in slices so that the queue's lock is not taken per file.
          size_t slice = std::clamp<size_t>(quick_.size() / (4 * threads_ + 1), 1, kQuickSlice);
          for (size_t i = 0; i < slice; ++i) {
            jobs.push_back(quick_.front());
            quick_.pop_front();
          }
        } else {
          jobs.push_back({slow_.top().second, false});
          slow_.pop();
        }
      }
      finished.clear();
      for (const Job& job : jobs) {
        FileReading reading;
        if (!control_.stopped()) {
          const std::string& path = candidates_[job.candidate].path;
          reading = job.sample ? reader.sample(path, control_, sampleBytes_) : reader.digest(path, control_);
        }
        finished.push_back({job.candidate, job.sample, reading});
      }
      {
        std::lock_guard lock(mutex_);
        results_.insert(results_.end(), finished.begin(), finished.end());
      }
      resultsReady_.notify_one();
    }
  }

  std::vector<Candidate>& candidates_;
  const ScanState& control_;
  int64_t sampleBytes_;
  const size_t threads_;
  std::mutex mutex_;
  std::condition_variable jobsReady_;
  std::condition_variable resultsReady_;
  bool closing_ = false;
  std::deque<Job> quick_;
  std::priority_queue<std::pair<int64_t, size_t>> slow_;
  std::vector<Done> results_;
  std::vector<std::thread> workers_;
};

class ProgressReporter {
 public:
  ProgressReporter(const DuplicateProgress& progress, int64_t total) : progress_(progress), total_(total) {}

  void advance() {
    ++done_;
    Clock::time_point now = Clock::now();
    if (!reportedOnce_ || now - last_ > kReportInterval) report(now);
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

// A digest counts only when the file still had the length it was grouped by.
bool digested(const Candidate& candidate, int64_t length) {
  return candidate.reading.kind == FileReading::Kind::digest && candidate.reading.size == length;
}

}  // namespace

std::vector<DuplicateGroup> findDuplicates(const Entry& root, const ScanState& control,
                                           const DuplicateProgress& progress) {
  return findDuplicates(root, control, progress, DuplicateSearchOptions{});
}

std::vector<DuplicateGroup> findDuplicates(const Entry& root, const ScanState& control,
                                           const DuplicateProgress& progress, const DuplicateSearchOptions& options) {
  if (!root.valid()) return {};
  const int threads = threadCount(options);
  const int64_t sampleBytes = std::max<int64_t>(0, options.prefixBytes);

  std::vector<Bucket> buckets;
  std::optional<std::vector<Candidate>> collected = collectCandidates(root, control, threads, buckets);
  if (!collected) return {};
  std::vector<Candidate>& candidates = *collected;
  const int64_t total = static_cast<int64_t>(candidates.size());

  if (total > 0) {
    ProgressReporter reporter(progress, total);
    ReadPool pool(candidates, control, static_cast<int>(std::min<int64_t>(threads, total)), sampleBytes);

    std::vector<ReadPool::Job> first;
    first.reserve(candidates.size());
    for (Bucket& bucket : buckets) {
      bucket.sampled = sampleBytes > 0 && bucket.length > 2 * sampleBytes;
      bucket.pendingSamples = bucket.sampled ? bucket.members.size() : 0;
      // Short files are read whole in this first pass; their digest is all there is to compare.
      for (size_t member : bucket.members) first.push_back({member, sampleBytes > 0});
    }
    pool.add(first);

    int64_t finished = 0;
    while (finished < total) {
      if (control.stopped()) return {};
      std::vector<ReadPool::Done> batch = pool.collect();
      if (control.stopped()) return {};
      std::vector<ReadPool::Job> next;
      for (ReadPool::Done& done : batch) {
        Candidate& candidate = candidates[done.candidate];
        Bucket& bucket = buckets[candidate.bucket];
        candidate.reading = std::move(done.reading);
        if (!done.sample || !bucket.sampled) {
          ++finished;
          reporter.advance();
          continue;
        }
        if (--bucket.pendingSamples > 0) continue;
        // Every sample of this length is in: files whose start and end match
        // no other file of the length cannot be in a group.
        std::unordered_map<uint64_t, int> keyCounts;
        for (size_t member : bucket.members) {
          const FileReading& reading = candidates[member].reading;
          if (reading.kind == FileReading::Kind::sample) ++keyCounts[reading.key];
        }
        for (size_t member : bucket.members) {
          const FileReading& reading = candidates[member].reading;
          if (reading.kind == FileReading::Kind::sample && keyCounts[reading.key] >= 2) {
            next.push_back({member, false});
          } else {
            candidates[member].reading = FileReading{};
            ++finished;
            reporter.advance();
          }
        }
        bucket.sampled = false;  // what comes back now are whole-file digests
      }
      pool.add(next);
    }
    if (control.stopped()) return {};
    reporter.finish();
  }

  std::vector<DuplicateGroup> groups;
  for (const Bucket& bucket : buckets) {
    std::map<detail::Sha256, size_t> groupOfDigest;
    std::vector<DuplicateGroup> found;
    for (size_t member : bucket.members) {
      const Candidate& candidate = candidates[member];
      if (!digested(candidate, bucket.length)) continue;
      auto [slot, added] = groupOfDigest.try_emplace(candidate.reading.digest, found.size());
      if (added) {
        found.push_back(DuplicateGroup{std::to_string(bucket.length) + ":" + detail::hexDigest(candidate.reading.digest),
                                       {}, bucket.length});
      }
      found[slot->second].entries.push_back(candidate.entry);
    }
    for (DuplicateGroup& group : found) {
      if (group.entries.size() >= 2) groups.push_back(std::move(group));
    }
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const DuplicateGroup& a, const DuplicateGroup& b) { return a.estimate() > b.estimate(); });
  return groups;
}

}  // namespace volmira
