#include <unistd.h>

#include <algorithm>
#include <thread>

#include "analysis/DuplicateComparison.h"
#include "platform/FileStatus.h"
#include "platform/WorkerPool.h"

namespace volmira::detail::duplicates {

namespace {

std::atomic<bool> laneWaitForTests{false};
std::atomic<int64_t> lanesHandedOverForTests{0};

}  // namespace

void BucketComparer::run(bool caller) {
  for (;;) {
    if (stopped()) return;
    if (runLane()) continue;  // the digests that would otherwise bound the end come first
    const size_t taken = run_.nextBucket.fetch_add(1);
    if (taken < run_.order.size()) {
      compareBucket(run_.order[taken]);
      if (run_.bucketsDone.fetch_add(1, std::memory_order_acq_rel) + 1 == run_.order.size()) {
        MutexLock guard(run_.laneLock);  // no waiter misses it between its check and its wait
        run_.workChanged.notify_all();
      }
      continue;
    }
    if (runLane()) continue;
    if (tick_) tick_();
    platform::WorkerPool::shared().yieldToUrgent();
    MutexLock guard(run_.laneLock);
    if (over(caller)) return;
    if (run_.offers.empty()) guard.waitUntil(run_.workChanged, Clock::now() + std::chrono::milliseconds(10));
  }
}

// No length is left to take or still compared, no lane offered, and for
// the calling thread no lane still at work.
bool BucketComparer::over(bool caller) {
  return run_.offers.empty() && run_.bucketsDone.load(std::memory_order_acquire) == run_.order.size() &&
         (!caller || run_.lanesRunning == 0);
}

// Offers the digest of a large class to another thread.
void BucketComparer::offerLane(Class& current) {
  if (run_.laneBytes <= 0 || current.lane || current.members.size() < 2 || length_ - current.offset < run_.laneBytes ||
      laneWorkOf(length_ - current.offset, current.members.size()) < run_.laneWork)
    return;
  current.lane = std::make_shared<Lane>(bucket_, length_, members_[current.members.front()].candidate);
  {
    MutexLock guard(run_.laneLock);
    run_.offers.push_back(current.lane);
  }
  run_.workChanged.notify_one();
  if (laneWaitForTests.load(std::memory_order_relaxed)) {
    // Tests: wait a while for a thread to claim it, so that the lane is taken however busy the machine is.
    for (int i = 0; i < 200 && !current.lane->claimed.load() && !stopped(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Between two chunks: a thread claimed the lane, so it gets the digest so far.
void BucketComparer::handOverIfClaimed(Class& current) {
  if (!current.lane || current.handed || !current.lane->claimed.load(std::memory_order_acquire)) return;
  Lane& lane = *current.lane;
  {
    MutexLock guard(lane.lock);
    lane.start = current.offset;
    current.digest->forkInto(lane.digest);
    lane.stage = Lane::Stage::handed;
  }
  lane.changed.notify_all();
  current.handed = true;
  current.digest.reset();
  lanesHandedOverForTests.fetch_add(1, std::memory_order_relaxed);
}

// The class no longer needs its lane: an offer is taken back, a lane at
// work stops and makes no group.
void BucketComparer::dropLane(Class& current) {
  if (!current.lane) return;
  std::shared_ptr<Lane> lane = std::move(current.lane);
  if (current.handed) {
    lane->abandoned.store(true, std::memory_order_relaxed);
    completeCompared(*lane, {}, 0);
  } else {
    {
      MutexLock guard(run_.laneLock);
      std::erase(run_.offers, lane);
    }
    {
      MutexLock guard(lane->lock);
      lane->stage = Lane::Stage::withdrawn;
    }
    lane->changed.notify_all();
  }
  current.handed = false;
}

// Claims an offered lane, the longest first, and computes its digest.
// False when none is offered.
bool BucketComparer::runLane() {
  std::shared_ptr<Lane> lane;
  {
    MutexLock guard(run_.laneLock);
    if (run_.offers.empty()) return false;
    auto longest = std::max_element(run_.offers.begin(), run_.offers.end(),
                                    [](const auto& a, const auto& b) { return a->length < b->length; });
    lane = *longest;
    run_.offers.erase(longest);
    ++run_.lanesRunning;
  }
  bool handed = false;
  {
    MutexLock guard(lane->lock);
    if (lane->stage == Lane::Stage::offered) {
      lane->stage = Lane::Stage::claimed;
      lane->claimed.store(true, std::memory_order_release);
      while (lane->stage == Lane::Stage::claimed && !stopped())
        guard.waitUntil(lane->changed, Clock::now() + std::chrono::milliseconds(10));
    }
    handed = lane->stage == Lane::Stage::handed;
  }
  if (handed) {
    std::optional<detail::Sha256> value;
    detail::Sha256 digest;
    if (readRest(run_.candidates[lane->lead], lane->start, lane->digest, &lane->abandoned) &&
        lane->digest.finish(digest))
      value = digest;
    completeDigested(*lane, value);
  }
  {
    MutexLock guard(run_.laneLock);
    --run_.lanesRunning;
    run_.workChanged.notify_all();
  }
  return true;
}

void BucketComparer::completeCompared(Lane& lane, std::vector<size_t> members, uint32_t first) {
  MutexLock guard(lane.lock);
  lane.members = std::move(members);
  lane.first = first;
  lane.compared = true;
  if (!lane.digested) return;
  guard.unlock();
  makeLaneGroup(lane);
}

void BucketComparer::completeDigested(Lane& lane, const std::optional<detail::Sha256>& value) {
  MutexLock guard(lane.lock);
  lane.value = value;
  lane.digested = true;
  if (!lane.compared) return;
  guard.unlock();
  makeLaneGroup(lane);
}

// Both halves are in: the files compared equal form a group. When the lane
// could not read its file to the end unchanged, any of the equal files
// gives the digest.
void BucketComparer::makeLaneGroup(Lane& lane) {
  std::vector<size_t> members;
  std::optional<detail::Sha256> value;
  uint32_t first = 0;
  {
    MutexLock guard(lane.lock);
    members = std::move(lane.members);
    value = lane.value;
    first = lane.first;
  }
  if (lane.abandoned.load(std::memory_order_relaxed) || members.size() < 2 || stopped()) return;
  for (size_t i = 0; !value && i < members.size() && !stopped(); ++i) {
    Sha256Digest digest;
    detail::Sha256 whole;
    if (readRest(run_.candidates[members[i]], 0, digest, nullptr) && digest.finish(whole)) value = whole;
  }
  if (!value) return;
  DuplicateGroup group{std::to_string(lane.length) + ":" + detail::hexDigest(*value), {}, lane.length};
  for (size_t candidate : members) group.entries.push_back(run_.candidates[candidate].entry);
  MutexLock guard(run_.resultsLock);
  run_.groupsOfBucket[lane.bucket].push_back({first, std::move(group)});
}

// Feeds `digest` the file's content from `offset` to its end, reading it
// on a descriptor of its own. False when it cannot be read whole, is no
// longer the object first seen, changed since its first reading, or is no
// longer needed.
bool BucketComparer::readRest(const Candidate& file, int64_t offset, Sha256Digest& digest,
                              const std::atomic<bool>* abandoned) {
  const int fd = detail::openForReading(file.path, run_.control);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }  // an error on close changes nothing that was read
  } closer{fd};
  platform::FileStatus opened;
  if (!platform::statDescriptor(fd, opened).ok() || !opened.isRegular() || opened.inode != file.status.inode ||
      opened.size != file.status.size)
    return false;
  char* buffer = spare();
  for (int64_t at = offset; at < file.status.size;) {
    platform::WorkerPool::shared().yieldToUrgent();
    if (tick_) tick_();
    if (stopped() || (abandoned && abandoned->load(std::memory_order_relaxed))) return false;
    const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kMaxChunk), file.status.size - at));
    if (detail::readAt(fd, buffer, n, at) != static_cast<int64_t>(n)) return false;
    digest.update(buffer, n);
    at += static_cast<int64_t>(n);
  }
  detail::runFileReadHook(file.path);
  platform::FileStatus after;
  return platform::statDescriptor(fd, after).ok() && detail::unchanged(file.status, after);
}

}  // namespace volmira::detail::duplicates

namespace volmira::testing {

void setLaneWait(bool wait) { detail::duplicates::laneWaitForTests.store(wait); }
int64_t lanesHandedOver() { return detail::duplicates::lanesHandedOverForTests.load(); }

}  // namespace volmira::testing
