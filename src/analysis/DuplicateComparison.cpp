#include "analysis/DuplicateComparison.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

#include "platform/FileStatus.h"
#include "platform/WorkerPool.h"

namespace volmira::detail::duplicates {

DescriptorBudget::DescriptorBudget() {
  struct rlimit limit {};
  int64_t soft = 256;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    soft = limit.rlim_cur == RLIM_INFINITY ? 8192 : static_cast<int64_t>(limit.rlim_cur);
  }
  tokens_ = static_cast<int>(std::clamp<int64_t>(soft / 2 - 32, 0, 2048));
}

void BucketComparer::compareBucket(size_t bucketIndex) {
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
void BucketComparer::compareClass(Class& current, std::vector<Class>& work) {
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
      std::optional<Class> made = pieceOf(current, part);
      if (!made) continue;
      Class& piece = *made;
      piece.offset = current.offset;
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

std::optional<Class> BucketComparer::pieceOf(const Class& current, const std::vector<uint32_t>& part) {
  if (part.size() < 2) {
    for (uint32_t position : part) settle(members_[current.members[position]]);
    return std::nullopt;
  }
  Class piece;
  for (uint32_t position : part) piece.members.push_back(current.members[position]);
  piece.probed = true;
  return piece;
}

// True when `part` (positions in `current`) holds the file its lane reads.
bool BucketComparer::holdsLead(const Class& current, const std::vector<uint32_t>& part) const {
  return std::any_of(part.begin(), part.end(), [&](uint32_t position) {
    return members_[current.members[position]].candidate == current.lane->lead;
  });
}

// The digest of a class anew from the start, through its first file up to
// the class's offset; a file that cannot be read leaves and the next one
// is tried. False when fewer than two files are left or it stopped.
bool BucketComparer::restartDigest(Class& current) {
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
void BucketComparer::probe(Class& current, std::vector<Class>& work) {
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
    std::optional<Class> made = pieceOf(current, part);
    if (!made) continue;
    Class& piece = *made;
    piece.digest = std::make_unique<Sha256Digest>();
    if (pieces == 1 && current.lane && holdsLead(current, part)) piece.lane = std::move(current.lane);
    work.push_back(std::move(piece));
  }
}

// Splits the files at `live` (positions in the class) by the content of
// their current chunk; parts in the order of their first file. Each chunk is
// compared byte for byte with the first chunk of the parts found so far;
// once there are many parts, a hash of the chunk narrows the comparisons.
std::vector<std::vector<uint32_t>> BucketComparer::partition(const std::vector<uint32_t>& live, size_t n) {
  std::vector<std::vector<uint32_t>> parts;
  std::vector<uint64_t> hashes;  // of each part's first chunk, once hashing started
  auto hashOf = [&](uint32_t position) { return std::hash<std::string_view>()(std::string_view(buffer(position), n)); };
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
void BucketComparer::useChunks(size_t chunk) {
  chunk_ = chunk;
  allocate();
}

// One allocation for the thread's whole comparison: growing it, or giving
// it back, would make every thread wait for the process's memory map.
void BucketComparer::allocate() {
  if (!arena_) arena_.reset(new char[kArenaBytes + kMaxChunk]);
}

char* BucketComparer::spare() {
  allocate();
  return arena_.get() + kArenaBytes;
}

// A file counts once its content was read to the end and its status then
// still matched the first reading.
bool BucketComparer::unchangedAfterReading(Member& member) {
  release(member);
  return member.read && member.unchanged;
}

// Right after a file's last chunk: its status is read again through the
// descriptor, which then goes back. Holding the descriptors of a whole
// class of small files until the class is settled would make the process's
// descriptor table grow, and every thread waits while it does.
void BucketComparer::checkAfterReading(Member& member) {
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
void BucketComparer::digestEach(Class& current) {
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
void BucketComparer::finishClass(Class& complete) {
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
bool BucketComparer::readChunk(Member& member, int64_t offset, size_t n, char* buffer, bool inOrder) {
  if (member.failed) return false;
  if (member.fd < 0) {
    const platform::FileStatus& before = run_.candidates[member.candidate].status;
    const int fd = detail::openForReading(pathOf(member), run_.control, [this] { releaseTokens(); });
    if (fd < 0) return fail(member);
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || static_cast<uint64_t>(opened.st_ino) != before.inode ||
        opened.st_size != before.size) {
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

bool BucketComparer::fail(Member& member) {
  member.failed = true;
  // Evicted to iCloud since: the read was refused, not a sign of a damaged file.
  platform::FileStatus now;
  if (platform::statNoFollow(pathOf(member), now).ok() && now.dataless()) run_.evicted.fetch_add(1);
  return false;
}

void BucketComparer::release(Member& member) {
  if (member.fd >= 0) ::close(member.fd);  // an error on close changes nothing that was read
  member.fd = -1;
  if (member.token) run_.descriptors.give();
  member.token = false;
}

// Out of descriptors: this thread's kept files are opened per chunk from now on.
void BucketComparer::releaseTokens() {
  for (Member& member : members_) release(member);
}

void BucketComparer::settle(Member& member) {
  release(member);
  run_.finished.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace volmira::detail::duplicates
