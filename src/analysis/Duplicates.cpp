/*
 * Turns a scanned tree into sorted groups of equal files. Candidates are collected into buckets of
 * one length, the buckets are ordered by expected work, and the calling thread and pool helpers
 * take them from one shared Comparison. Helpers only raise an atomic count of settled files; the
 * calling thread turns it into progress reports. Groups are gathered and sorted once the shared
 * run has returned, and a stop noticed before then gives an empty result.
 */
#include "analysis/Duplicates.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "analysis/DuplicateCandidates.h"
#include "analysis/DuplicateComparison.h"
#include "platform/ThreadSafety.h"
#include "platform/WorkerPool.h"

namespace volmira {

namespace {

using detail::duplicates::Bucket;
using detail::duplicates::BucketComparer;
using detail::duplicates::Candidate;
using detail::duplicates::Clock;
using detail::duplicates::collectCandidates;
using detail::duplicates::Comparison;
using detail::duplicates::kLaneMinimum;
using detail::duplicates::laneWorkOf;

constexpr auto kReportInterval = std::chrono::milliseconds(300);

int threadCount(const DuplicateSearchOptions& options) {
  if (options.threads > 0) return options.threads;
  return std::clamp(platform::WorkerPool::shared().threadCount(), 1, 64);
}

// Holds no lock, so a single thread must make the calls. It keeps a reference to the callback,
// which must outlive it.
class ProgressReporter {
 public:
  ProgressReporter(const DuplicateProgress& progress, int64_t total) : progress_(progress), total_(total) {}

  // Reports every file settled so far, one at a time, so that the first report is (1, total).
  void advanceTo(int64_t settled) {
    while (done_ < settled) {
      ++done_;
      // A first advanceTo(5) reports 1 and passes over 2 to 5 if they follow within 300 ms;
      // finish() then reports 5.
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
  // Reset before the first return, so that old counts do not survive an invalid root.
  left = DuplicatesLeftOut{};
  if (!root.valid()) return {};
  const int threads = threadCount(options);

  std::vector<Bucket> buckets;
  std::optional<std::vector<Candidate>> collected = collectCandidates(root, control, threads, buckets, left);
  if (!collected) return {};
  const std::vector<Candidate>& candidates = *collected;
  const int64_t total = static_cast<int64_t>(candidates.size());
  if (total == 0) return {};

  // The most work starts first, so that no thread is left with a large length at the end.
  std::vector<size_t> order(buckets.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto work = [&](size_t i) { return laneWorkOf(buckets[i].length, buckets[i].members.size()); };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return work(a) > work(b); });

  // Zero turns lanes off: a single thread has no other to hand a digest to.
  const int64_t laneBytes = threads < 2 ? 0 : options.laneBytes > 0 ? options.laneBytes : kLaneMinimum;
  // The work each thread would carry in an even split: works of 90, 20 and 10 on two threads give
  // 60, so only the first length passes the work test. When the caller sets laneBytes this stays 0
  // and length alone decides.
  double share = 0;
  if (options.laneBytes <= 0) {
    for (size_t i = 0; i < buckets.size(); ++i) share += work(i);
    share /= threads;
  }
  Comparison comparison(candidates, buckets, order, control, laneBytes, share);
  ProgressReporter reporter(progress, total);
  const std::thread::id caller = std::this_thread::get_id();
  auto tick = [&] {
    // Helpers run the same tick but skip this, which keeps the callback on the calling thread and
    // the reporter free of races.
    if (std::this_thread::get_id() == caller) reporter.advanceTo(comparison.finished.load(std::memory_order_relaxed));
  };
  const std::function<void()> body = [&] {
    BucketComparer comparer(comparison, tick);
    comparer.run(std::this_thread::get_id() == caller);
  };
  // A length large enough for a lane can keep two threads busy.
  size_t busy = buckets.size();
  if (laneBytes > 0) {
    for (size_t i = 0; i < buckets.size(); ++i) busy += buckets[i].length >= laneBytes && work(i) >= share;
  }
  // The calling thread counts as one: with 8 threads and 3 buckets, one of them large enough for a
  // lane, busy is 4 and 3 helpers are asked for.
  const int helpers = static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), busy)) - 1;
  platform::WorkerPool::shared().runShared(std::max(0, helpers), body);
  // Groups found before a stop are dropped, since the set may be incomplete.
  if (comparison.stopped.load() || control.stopped()) return {};
  reporter.advanceTo(comparison.finished.load());
  reporter.finish();
  left.inCloud += comparison.evicted.load();

  // Within one length, groups in the order their first files were visited.
  std::vector<DuplicateGroup> groups;
  MutexLock guard(comparison.resultsLock);  // every thread is done; the analysis does not know
  for (auto& found : comparison.groupsOfBucket) {
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& item : found) groups.push_back(std::move(item.second));
  }
  // Stable, so groups of equal estimate keep the order of their buckets.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const DuplicateGroup& a, const DuplicateGroup& b) { return a.estimate() > b.estimate(); });
  return groups;
}

}  // namespace volmira
