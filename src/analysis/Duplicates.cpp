#include "analysis/Duplicates.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "analysis/FileHash.h"
#include "platform/FileStatus.h"
#include "platform/ThreadSafety.h"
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
// The most the chunks of one class take side by side: the probe's two blocks
// of each of the most files compared side by side.
constexpr size_t kArenaBytes = kSideBySideLimit * 2 * kProbeBytes;
static_assert(kArenaBytes >= kClassBufferBytes);
// A class whose comparison alone would take longer than a thread's share of
// all the work has its digest computed by another thread, which reads the
// class's first file a second time, while the owner goes on comparing:
// SHA-256 is the slowest step, and the largest class would otherwise set the
// end. With few threads no class qualifies and nothing is read twice. A
// class needs at least this much left to read.
constexpr int64_t kLaneMinimum = 4 << 20;
// The cost of digesting a byte, and of opening, reading the status of and
// closing a file, against reading and comparing a byte: for the work a
// length gives.
constexpr int64_t kDigestWeight = 5;
constexpr double kFileWork = 64 << 10;

std::atomic<bool> laneWaitForTests{false};
std::atomic<int64_t> lanesHandedOverForTests{0};

// The work comparing `length` bytes of `files` equal files gives, in units of reading a byte.
double laneWorkOf(int64_t length, size_t files) {
  return static_cast<double>(length) * static_cast<double>(files + kDigestWeight) +
         kFileWork * static_cast<double>(files);
}

int threadCount(const DuplicateSearchOptions& options) {
  if (options.threads > 0) return options.threads;
  return std::clamp(platform::WorkerPool::shared().threadCount(), 1, 64);
}

struct FileKey {
  int64_t device;
  uint64_t inode;
  bool operator==(const FileKey&) const = default;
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
  std::vector<std::pair<FileKey, uint32_t>> links;
  for (size_t begin = 0, end = 0; begin < byLength.size(); begin = end) {
    for (end = begin + 1; end < byLength.size() && byLength[end].first == byLength[begin].first;) ++end;
    if (end - begin < 2) continue;
    links.clear();
    for (size_t k = begin; k < end; ++k) {
      const platform::FileStatus& status = statuses[byLength[k].second];
      links.push_back({FileKey{status.device, status.inode}, byLength[k].second});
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

// A large class's digest, computed by another thread than the class's
// owner: offered by the owner, claimed by a thread with nothing else to do,
// handed over at the owner's next chunk with the digest so far. The lane then
// reads the class's first file on from there by itself, and the owner only
// compares. Whichever of the two finishes second makes the group.
struct Lane {
  Lane(size_t bucketIndex, int64_t fileLength, size_t leadCandidate)
      : bucket(bucketIndex), length(fileLength), lead(leadCandidate) {}
  const size_t bucket;
  const int64_t length;
  const size_t lead;                   // the candidate whose content is digested
  std::atomic<bool> claimed{false};    // a thread waits to be handed the digest
  std::atomic<bool> abandoned{false};  // no class needs the digest any more
  enum class Stage { offered, claimed, handed, withdrawn };
  Mutex lock;
  std::condition_variable changed;
  Stage stage GUARDED_BY(lock) = Stage::offered;
  // Set by the owner when it hands over, read by the lane's thread alone from then on.
  int64_t start = 0;    // where the lane reads on
  Sha256Digest digest;  // of the content before `start`
  bool digested GUARDED_BY(lock) = false;
  std::optional<detail::Sha256> value
      GUARDED_BY(lock);  // nothing when the lane could not read its file to the end unchanged
  bool compared GUARDED_BY(lock) = false;
  std::vector<size_t> members GUARDED_BY(lock);  // candidates equal to the end and unchanged, in visit order
  uint32_t first GUARDED_BY(lock) = 0;           // the class's first member, where the group sorts within its length
};

// What the threads of one comparison share.
struct Comparison {
  Comparison(const std::vector<Candidate>& all, const std::vector<Bucket>& lengths, const std::vector<size_t>& sequence,
             const StopFlag& flag, int64_t laneMinimum, double laneShare)
      : candidates(all),
        buckets(lengths),
        order(sequence),
        control(flag),
        laneBytes(laneMinimum),
        laneWork(laneShare),
        groupsOfBucket(lengths.size()) {}
  const std::vector<Candidate>& candidates;
  const std::vector<Bucket>& buckets;
  const std::vector<size_t>& order;  // buckets, most work first
  const StopFlag& control;
  const int64_t laneBytes;  // 0: every digest is computed by its class's owner
  const double laneWork;    // the least work a class offered to a lane gives: a thread's share of all the work
  DescriptorBudget descriptors;
  std::atomic<size_t> nextBucket{0};
  std::atomic<size_t> bucketsDone{0};
  std::atomic<int64_t> finished{0};  // files settled: grouped, left alone or failed
  std::atomic<int64_t> evicted{0};   // failed reads of files kept in iCloud since they were collected
  std::atomic<bool> stopped{false};

  Mutex laneLock;
  std::condition_variable workChanged;
  std::vector<std::shared_ptr<Lane>> offers GUARDED_BY(laneLock);
  int lanesRunning GUARDED_BY(laneLock) = 0;

  Mutex resultsLock;  // lanes add groups to lengths their owners have left
  // Per bucket, each group with its first member, sorted by that at the end.
  std::vector<std::vector<std::pair<uint32_t, DuplicateGroup>>> groupsOfBucket GUARDED_BY(resultsLock);
};

// One file of the bucket being compared.
struct Member {
  size_t candidate = 0;
  int fd = -1;
  bool token = false;  // fd stays open between chunks
  bool failed = false;
  bool read = false;      // read to its end at least once
  bool unchanged = true;  // each time it was read to its end, its status matched the first reading
};

// Files of one length whose contents agreed up to `offset`, with the digest
// of that common content.
struct Class {
  std::vector<uint32_t> members;  // indices into the bucket's members, in visit order
  int64_t offset = 0;
  // Nothing while a lane computes it, or when it is to be computed anew from
  // the start (a part split off a class whose lane follows another file).
  std::unique_ptr<Sha256Digest> digest;
  std::shared_ptr<Lane> lane;  // offered, or computing the digest once `handed`
  bool handed = false;
  bool probed = false;
};

// Compares the buckets one thread takes: the files of a class are read
// chunk by chunk side by side and split wherever their chunks differ; a file
// left alone in its class is settled at once. Each file is read at most once,
// and only one digest is computed per distinct content.
class BucketComparer {
 public:
  BucketComparer(Comparison& comparison, std::function<void()> tick) : run_(comparison), tick_(std::move(tick)) {}

  // Takes lengths and offered lanes until none is left and no length is
  // still compared (which may offer one). The comparison's calling thread
  // stays until every lane has finished too; meanwhile progress and waiting
  // user-initiated work go on.
  void run(bool caller) {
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

 private:
  // No length is left to take or still compared, no lane offered, and for
  // the calling thread no lane still at work.
  bool over(bool caller) REQUIRES(run_.laneLock) {
    return run_.offers.empty() && run_.bucketsDone.load(std::memory_order_acquire) == run_.order.size() &&
           (!caller || run_.lanesRunning == 0);
  }

  bool stopped() {
    if (run_.stopped.load(std::memory_order_relaxed)) return true;
    if (!run_.control.stopped()) return false;
    run_.stopped.store(true, std::memory_order_relaxed);
    return true;
  }

  const std::string& pathOf(const Member& member) const { return run_.candidates[member.candidate].path; }

  void compareBucket(size_t bucketIndex) {
    const Bucket& bucket = run_.buckets[bucketIndex];
    bucket_ = bucketIndex;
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
      dropLane(next);  // when it stopped early
    }
    for (Class& left : work) dropLane(left);
    for (Member& member : members_) release(member);
    if (stopped()) return;

    MutexLock guard(run_.resultsLock);
    std::vector<std::pair<uint32_t, DuplicateGroup>>& groups = run_.groupsOfBucket[bucketIndex];
    for (auto& item : found_) groups.push_back(std::move(item));
  }

  // Reads the class on from its offset until it splits (the parts that still
  // hold two or more files go onto `work`) or the files end.
  void compareClass(Class& current, std::vector<Class>& work) {
    if (!current.digest && !current.lane && !restartDigest(current)) return;
    const size_t size = current.members.size();
    if (size > kSideBySideLimit) {
      digestEach(current);
      return;
    }
    const size_t chunk = std::min(std::clamp(kClassBufferBytes / size / kMinChunk * kMinChunk, kMinChunk, kMaxChunk),
                                  static_cast<size_t>(length_ - current.offset));
    // Offered before the probe, so that a thread starting late takes it before a length of its own.
    offerLane(current);
    if (!current.probed && current.offset == 0 && length_ > 2 * static_cast<int64_t>(chunk)) {
      probe(current, work);
      return;
    }
    useChunks(chunk);
    std::vector<uint32_t> live;
    while (current.offset < length_) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunk), length_ - current.offset));
      handOverIfClaimed(current);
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
        if (!current.handed) current.digest->update(buffer(parts[0][0]), n);
        if (parts[0].size() != current.members.size()) {
          const bool leadLeft = current.handed && !holdsLead(current, parts[0]);
          std::vector<uint32_t> remaining;
          for (uint32_t position : parts[0]) remaining.push_back(current.members[position]);
          current.members.swap(remaining);
          // Positions now follow the smaller member list; the buffers are read anew each chunk.
          if (leadLeft) {
            // The file the lane reads could not be read here: the digest starts again from another.
            dropLane(current);
            if (!restartDigest(current)) return;
          }
        }
        continue;
      }
      // Split (or at most one file left): the parts of two or more carry the
      // digest of the common content so far, plus their own chunk. While a
      // lane computes it, the part with the lane's file keeps the lane and the
      // others compute theirs anew when their turn comes.
      for (const std::vector<uint32_t>& part : parts) {
        if (part.size() < 2) {
          for (uint32_t position : part) settle(members_[current.members[position]]);
          continue;
        }
        Class piece;
        for (uint32_t position : part) piece.members.push_back(current.members[position]);
        piece.offset = current.offset;
        piece.probed = true;
        if (!current.handed) {
          piece.digest = std::make_unique<Sha256Digest>();
          current.digest->forkInto(*piece.digest);
          piece.digest->update(buffer(part[0]), n);
        } else if (current.lane && holdsLead(current, part)) {
          piece.lane = std::move(current.lane);
          piece.handed = true;
        }
        work.push_back(std::move(piece));
      }
      dropLane(current);
      return;
    }
    finishClass(current);
  }

  // True when `part` (positions in `current`) holds the file its lane reads.
  bool holdsLead(const Class& current, const std::vector<uint32_t>& part) const {
    return std::any_of(part.begin(), part.end(), [&](uint32_t position) {
      return members_[current.members[position]].candidate == current.lane->lead;
    });
  }

  // Offers the digest of a large class to another thread.
  void offerLane(Class& current) {
    if (run_.laneBytes <= 0 || current.lane || current.members.size() < 2 ||
        length_ - current.offset < run_.laneBytes ||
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
  void handOverIfClaimed(Class& current) {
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
  void dropLane(Class& current) {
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
  bool runLane() {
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

  void completeCompared(Lane& lane, std::vector<size_t> members, uint32_t first) {
    MutexLock guard(lane.lock);
    lane.members = std::move(members);
    lane.first = first;
    lane.compared = true;
    if (!lane.digested) return;
    guard.unlock();
    makeLaneGroup(lane);
  }

  void completeDigested(Lane& lane, const std::optional<detail::Sha256>& value) {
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
  void makeLaneGroup(Lane& lane) {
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
  bool readRest(const Candidate& file, int64_t offset, Sha256Digest& digest, const std::atomic<bool>* abandoned) {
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

  // The digest of a class anew from the start, through its first file up to
  // the class's offset; a file that cannot be read leaves and the next one
  // is tried. False when fewer than two files are left or it stopped.
  bool restartDigest(Class& current) {
    char* buffer = spare();
    while (current.members.size() >= 2) {
      Member& first = members_[current.members.front()];
      auto digest = std::make_unique<Sha256Digest>();
      bool read = true;
      for (int64_t at = 0; at < current.offset && read;) {
        platform::WorkerPool::shared().yieldToUrgent();
        if (tick_) tick_();
        if (stopped()) return false;
        const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kMaxChunk), current.offset - at));
        read = readChunk(first, at, n, buffer);
        if (read) digest->update(buffer, n);
        at += static_cast<int64_t>(n);
      }
      if (read) {
        current.digest = std::move(digest);
        return true;
      }
      settle(first);
      current.members.erase(current.members.begin());
    }
    for (uint32_t index : current.members) settle(members_[index]);
    current.members.clear();
    return false;
  }

  // Compares a block from the middle and the last block of each file of a
  // class not yet read; the parts of two or more are then read from the
  // start. An offered lane stays with the class when the probe leaves it
  // whole but for files left alone.
  void probe(Class& current, std::vector<Class>& work) {
    const size_t size = current.members.size();
    const int64_t middle = std::max<int64_t>(0, length_ / 2 - static_cast<int64_t>(kProbeBytes / 2));
    const int64_t last = length_ - static_cast<int64_t>(kProbeBytes);
    useChunks(2 * kProbeBytes);
    std::vector<uint32_t> live;
    for (uint32_t position = 0; position < size; ++position) {
      platform::WorkerPool::shared().yieldToUrgent();
      if (tick_) tick_();
      if (stopped()) return;
      Member& member = members_[current.members[position]];
      if (readChunk(member, middle, kProbeBytes, buffer(position), false) &&
          readChunk(member, last, kProbeBytes, buffer(position) + kProbeBytes, false)) {
        live.push_back(position);
      } else {
        settle(member);
      }
    }
    const std::vector<std::vector<uint32_t>> parts = partition(live, 2 * kProbeBytes);
    const auto pieces = std::count_if(parts.begin(), parts.end(), [](const auto& part) { return part.size() >= 2; });
    for (const std::vector<uint32_t>& part : parts) {
      if (part.size() < 2) {
        for (uint32_t position : part) settle(members_[current.members[position]]);
        continue;
      }
      Class piece;
      for (uint32_t position : part) piece.members.push_back(current.members[position]);
      piece.digest = std::make_unique<Sha256Digest>();
      piece.probed = true;
      if (pieces == 1 && current.lane && holdsLead(current, part)) piece.lane = std::move(current.lane);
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

  // The class's chunks lie side by side in the arena, `chunk` bytes each.
  void useChunks(size_t chunk) {
    chunk_ = chunk;
    allocate();
  }

  // One allocation for the thread's whole comparison: growing it, or giving
  // it back, would make every thread wait for the process's memory map.
  void allocate() {
    if (!arena_) arena_.reset(new char[kArenaBytes + kMaxChunk]);
  }
  char* spare() {
    allocate();
    return arena_.get() + kArenaBytes;
  }

  // A file counts once its content was read to the end and its status then
  // still matched the first reading.
  bool unchangedAfterReading(Member& member) {
    release(member);
    return member.read && member.unchanged;
  }

  // Right after a file's last chunk: its status is read again through the
  // descriptor, which then goes back. Holding the descriptors of a whole
  // class of small files until the class is settled would make the process's
  // descriptor table grow, and every thread waits while it does.
  void checkAfterReading(Member& member) {
    detail::runFileReadHook(pathOf(member));
    platform::FileStatus after;
    const bool same = platform::statDescriptor(member.fd, after).ok() &&
                      detail::unchanged(run_.candidates[member.candidate].status, after);
    member.read = true;
    member.unchanged = member.unchanged && same;
    release(member);
  }

  // A very large class: each file's digest from the common state on, one file
  // at a time, grouped by digest.
  void digestEach(Class& current) {
    std::vector<std::pair<detail::Sha256, uint32_t>> digests;
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(kMaxChunk, length_ - current.offset));
    useChunks(chunk);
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
    if (complete.handed) {
      std::vector<size_t> kept;
      for (uint32_t index : complete.members) {
        Member& member = members_[index];
        if (unchangedAfterReading(member)) kept.push_back(member.candidate);
      }
      for (uint32_t index : complete.members) settle(members_[index]);
      std::shared_ptr<Lane> lane = std::move(complete.lane);
      complete.handed = false;
      completeCompared(*lane, std::move(kept), complete.members.front());
      return;
    }
    dropLane(complete);  // offered, not taken: the digest is here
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
  // the object first seen, or came up short. Read `inOrder` (not a probe),
  // the file's last chunk ends its reading.
  bool readChunk(Member& member, int64_t offset, size_t n, char* buffer, bool inOrder = true) {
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
    if (inOrder && got == static_cast<int64_t>(n) && offset + static_cast<int64_t>(n) == length_) {
      checkAfterReading(member);
    } else if (!member.token) {
      ::close(member.fd);
      member.fd = -1;
    }
    return got == static_cast<int64_t>(n) || fail(member);
  }

  bool fail(Member& member) {
    member.failed = true;
    // Evicted to iCloud since: the read was refused, not a sign of a damaged file.
    platform::FileStatus now;
    if (platform::statNoFollow(pathOf(member), now).ok() && now.dataless()) run_.evicted.fetch_add(1);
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
  size_t bucket_ = 0;
  int64_t length_ = 0;
  std::vector<Member> members_;
  std::vector<std::pair<uint32_t, DuplicateGroup>> found_;
  // The current chunk of the class's file at each position, side by side.
  char* buffer(uint32_t position) const { return arena_.get() + position * chunk_; }
  std::unique_ptr<char[]> arena_;  // the class's chunks, then one chunk for reading a file apart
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

  // The most work starts first, so that no thread is left with a large length at the end.
  std::vector<size_t> order(buckets.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto work = [&](size_t i) { return laneWorkOf(buckets[i].length, buckets[i].members.size()); };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return work(a) > work(b); });

  const int64_t laneBytes = threads < 2 ? 0 : options.laneBytes > 0 ? options.laneBytes : kLaneMinimum;
  double share = 0;
  if (options.laneBytes <= 0) {
    for (size_t i = 0; i < buckets.size(); ++i) share += work(i);
    share /= threads;
  }
  Comparison comparison(candidates, buckets, order, control, laneBytes, share);
  ProgressReporter reporter(progress, total);
  const std::thread::id caller = std::this_thread::get_id();
  auto tick = [&] {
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
  const int helpers = static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), busy)) - 1;
  platform::WorkerPool::shared().runShared(std::max(0, helpers), body);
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
  std::stable_sort(groups.begin(), groups.end(),
                   [](const DuplicateGroup& a, const DuplicateGroup& b) { return a.estimate() > b.estimate(); });
  return groups;
}

}  // namespace volmira

namespace volmira::testing {

void setLaneWait(bool wait) { laneWaitForTests.store(wait); }
int64_t lanesHandedOver() { return lanesHandedOverForTests.load(); }

}  // namespace volmira::testing
