#pragma once
// The worker side of a duplicate search: the threads that compare the files
// of one length side by side, and the lanes that take a large class's digest
// to another thread. What they share is a `Comparison`; each thread runs a
// `BucketComparer` of its own.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/DuplicateCandidates.h"
#include "analysis/Duplicates.h"
#include "analysis/FileHash.h"
#include "platform/ThreadSafety.h"
#include "scan/StopFlag.h"

namespace volmira::detail::duplicates {

using Clock = std::chrono::steady_clock;
using detail::Sha256Digest;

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

// The work comparing `length` bytes of `files` equal files gives, in units of reading a byte.
inline double laneWorkOf(int64_t length, size_t files) {
  return static_cast<double>(length) * static_cast<double>(files + kDigestWeight) +
         kFileWork * static_cast<double>(files);
}

// Descriptors the comparison may keep open between two chunks of a file,
// shared by its threads. What is left of the process's limit is for
// everything else the application has open; without a token a file is
// opened for each chunk.
class DescriptorBudget {
 public:
  DescriptorBudget();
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
  void run(bool caller);

 private:
  // The worker loop and the lanes (DuplicateLanes.cpp).
  bool over(bool caller) REQUIRES(run_.laneLock);
  void offerLane(Class& current);
  void handOverIfClaimed(Class& current);
  void dropLane(Class& current);
  bool runLane();
  void completeCompared(Lane& lane, std::vector<size_t> members, uint32_t first);
  void completeDigested(Lane& lane, const std::optional<detail::Sha256>& value);
  void makeLaneGroup(Lane& lane);
  bool readRest(const Candidate& file, int64_t offset, Sha256Digest& digest, const std::atomic<bool>* abandoned);

  // Comparing the classes of one length (DuplicateComparison.cpp).
  void compareBucket(size_t bucketIndex);
  void compareClass(Class& current, std::vector<Class>& work);
  bool holdsLead(const Class& current, const std::vector<uint32_t>& part) const;
  bool restartDigest(Class& current);
  void probe(Class& current, std::vector<Class>& work);
  std::vector<std::vector<uint32_t>> partition(const std::vector<uint32_t>& live, size_t n);
  void useChunks(size_t chunk);
  void allocate();
  char* spare();
  bool unchangedAfterReading(Member& member);
  void checkAfterReading(Member& member);
  void digestEach(Class& current);
  void finishClass(Class& complete);
  bool readChunk(Member& member, int64_t offset, size_t n, char* buffer, bool inOrder = true);
  bool fail(Member& member);
  void release(Member& member);
  void releaseTokens();
  void settle(Member& member);
  // The members of `current` at `part`'s positions as a class of their own,
  // probed; none when fewer than two, the one left settled as unique.
  std::optional<Class> pieceOf(const Class& current, const std::vector<uint32_t>& part);

  bool stopped() {
    if (run_.stopped.load(std::memory_order_relaxed)) return true;
    if (!run_.control.stopped()) return false;
    run_.stopped.store(true, std::memory_order_relaxed);
    return true;
  }

  const std::string& pathOf(const Member& member) const { return run_.candidates[member.candidate].path; }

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

}  // namespace volmira::detail::duplicates
