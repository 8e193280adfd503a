/*
 * Turns what was read about each file's blocks into the bytes that removing each tree node frees.
 * creditFiles puts each credit on a single node, figuresOf sums the credits up the tree and limits
 * them, and provenSoFar gives early figures for subtrees already read. Nodes are indices into the
 * SweepTree vectors, and the loops that run from the last index down rely on parents coming before
 * children.
 */
#include "scan/sharing/SharingSweep.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace volmira::sharing {

namespace {

// Lifts the deeper node to the other's depth, then both together until they meet, at the root at
// the latest. kNoNode wins over any node, so folding a list of holders through here gives kNoNode
// as soon as one of them lies outside the scan.
uint32_t commonAncestor(const SweepTree& tree, uint32_t a, uint32_t b) {
  if (a == kNoNode || b == kNoNode) return kNoNode;
  while (tree.depth[a] > tree.depth[b]) a = tree.parent[a];
  while (tree.depth[b] > tree.depth[a]) b = tree.parent[b];
  while (a != b) {
    a = tree.parent[a];
    b = tree.parent[b];
  }
  return a;
}

// The deepest node holding every name of `file`; kNoNode when a name lies outside the scan.
uint32_t holderOf(const SweepTree& tree, const SweepFile& file) {
  // With a link count of 3 and two names met, removing both still leaves the third holding the
  // blocks, so no node may take the credit.
  if (file.names.empty() || file.names.size() < file.linkCount) return kNoNode;
  uint32_t holder = file.names.front();
  for (size_t i = 1; i < file.names.size(); ++i) holder = commonAncestor(tree, holder, file.names[i]);
  return holder;
}

struct Range {
  uint64_t start;
  uint64_t end;
  uint32_t file;
};

}  // namespace

// Books the files first, because the families and the sweep both read the holders that pass fills
// in. Unshared and family bytes count in atLeast and likely, swept ranges only in likely.
Credits creditFiles(const SweepTree& tree, const std::vector<SweepFile>& files,
                    const std::vector<SweepFamily>& families) {
  Credits credits;
  credits.own.assign(tree.parent.size(), Freeable{});
  std::vector<uint32_t> holders(files.size(), kNoNode);
  std::unordered_map<int64_t, std::vector<Range>> ranges;  // by device
  for (uint32_t index = 0; index < files.size(); ++index) {
    const SweepFile& file = files[index];
    if (file.names.empty()) continue;
    const uint32_t holder = holders[index] = holderOf(tree, file);
    const int64_t allocated = std::max<int64_t>(file.allocated, 0);
    // Unknown and snapshot bytes go to the first name even without a holder: they promise nothing
    // freed, and that name is the one whose size counts.
    Freeable& first = credits.own[file.names.front()];
    if (file.facts == FileFacts::fullyFrees) {
      if (holder != kNoNode) {
        credits.own[holder].atLeast += allocated;
        credits.own[holder].likely += allocated;
      }
      continue;
    }
    if (file.facts == FileFacts::unknown) {
      first.unknown += allocated;
      continue;
    }
    int64_t own = 0;
    int64_t unknown = 0;
    int64_t shared = 0;
    for (const platform::Extent& extent : file.extents) {
      const auto length = static_cast<int64_t>(extent.length);
      if (extent.unknown)
        unknown += length;
      else if (extent.shared)
        shared += length;
      else
        own += length;
    }
    // Preallocated or encoded extents can claim more than is allocated: never credit beyond it.
    own = std::min(own, allocated);
    // Each kind only gets what the ones before it left: with 100 allocated and extents of 80 own,
    // 30 unknown and 40 shared, the result is 80, 20 and 0.
    unknown = std::min(unknown, allocated - own);
    shared = std::min(shared, allocated - own - unknown);
    if (holder != kNoNode) {
      credits.own[holder].atLeast += own;
      credits.own[holder].likely += own;
    }
    first.unknown += unknown;
    if (file.snapshotMayHold) {
      first.snapshots += shared;
      continue;
    }
    if (shared == 0) continue;
    std::vector<Range>& mine = ranges[file.device];
    for (const platform::Extent& extent : file.extents)
      if (extent.shared && !extent.unknown && extent.length > 0)
        mine.push_back({extent.physical, extent.physical + extent.length, index});
  }

  for (const SweepFamily& family : families) {
    uint32_t holder = family.files.empty() ? kNoNode : holders[family.files.front()];
    for (uint32_t file : family.files) holder = commonAncestor(tree, holder, holders[file]);
    if (holder == kNoNode) continue;
    credits.own[holder].atLeast += family.bytes;
    credits.own[holder].likely += family.bytes;
  }

  // The sweep: between two consecutive range ends the set of files referring
  // to the blocks stays the same, and so does the folder that holds them all.
  struct Event {
    uint64_t at;
    uint32_t file;
    bool opens;
  };
  // With file A at 0 to 100 and file B at 50 to 150, the first 50 bytes go to A's holder, the
  // middle 50 to the common ancestor of both holders, and the last 50 to B's holder.
  for (auto& [device, list] : ranges) {
    std::vector<Event> events;
    events.reserve(list.size() * 2);
    for (const Range& range : list) {
      events.push_back({range.start, range.file, true});
      events.push_back({range.end, range.file, false});
    }
    // Events at one position may come in any order: the loop below takes them all before it
    // measures, and empty ranges were left out, so no range closes before it opens.
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    // A file can refer to the same blocks through several ranges, so it leaves the set only when
    // its last open range ends.
    std::map<uint32_t, uint32_t> active;  // file -> open ranges of it here
    uint32_t holder = kNoNode;
    bool changed = true;
    for (size_t i = 0; i < events.size();) {
      const uint64_t at = events[i].at;
      for (; i < events.size() && events[i].at == at; ++i) {
        const Event& event = events[i];
        if (event.opens) {
          if (active[event.file]++ == 0) changed = true;
        } else if (auto found = active.find(event.file); found != active.end() && --found->second == 0) {
          active.erase(found);
          changed = true;
        }
      }
      // An empty set is a gap between ranges. The second test also keeps events[i] below within
      // bounds.
      if (active.empty() || i == events.size()) continue;
      if (changed) {
        changed = false;
        holder = holders[active.begin()->first];
        for (const auto& [file, count] : active) holder = commonAncestor(tree, holder, holders[file]);
      }
      if (holder != kNoNode) credits.own[holder].likely += static_cast<int64_t>(events[i].at - at);
    }
  }
  return credits;
}

uint32_t holderOfFile(const SweepTree& tree, const SweepFile& file) { return holderOf(tree, file); }

// Does the crediting and the summing in one go, with shared extents adding nothing. The pairs come
// out from the highest index down, children before their parent, and incomplete nodes are left
// out.
std::vector<std::pair<uint32_t, Freeable>> provenSoFar(const SweepTree& tree, const std::vector<SweepFile>& files,
                                                       const std::vector<uint32_t>& holders,
                                                       const std::vector<uint32_t>& readers,
                                                       const std::vector<uint8_t>& complete,
                                                       const std::vector<bool>& directory) {
  const size_t nodes = tree.parent.size();
  std::vector<Freeable> sums(nodes);
  for (size_t index = 0; index < files.size(); ++index) {
    const SweepFile& file = files[index];
    if (file.names.empty()) continue;
    // A file whose folder is still being read is not looked at: its facts are being written.
    if (readers[index] != kNoNode && !complete[readers[index]]) continue;
    const uint32_t holder = holders[index];
    const uint32_t first = file.names.front();
    if (holder != kNoNode && complete[holder]) {
      const int64_t allocated = std::max<int64_t>(file.allocated, 0);
      if (file.facts == FileFacts::fullyFrees) {
        sums[holder].atLeast += allocated;
      } else if (file.facts == FileFacts::read) {
        int64_t own = 0;
        for (const platform::Extent& extent : file.extents)
          if (!extent.shared && !extent.unknown) own += static_cast<int64_t>(extent.length);
        sums[holder].atLeast += std::min(own, allocated);
      }
    }
    if (complete[first] && file.facts == FileFacts::unknown)
      sums[first].unknown += std::max<int64_t>(file.allocated, 0);
  }
  std::vector<int64_t> childBytes(nodes, 0);
  // A directory's bytes include its children's: with 1000 in the directory and children of 600 and
  // 300, the remaining 100 are its own. Node 0 is skipped because it has no parent.
  for (size_t i = nodes; i-- > 1;) childBytes[tree.parent[i]] += tree.bytes[i];
  std::vector<std::pair<uint32_t, Freeable>> proven;
  for (size_t i = nodes; i-- > 0;) {
    if (!complete[i]) continue;  // its sum is not final; neither is any above it
    Freeable& sum = sums[i];
    const int64_t bytes = std::max<int64_t>(tree.bytes[i], 0);
    if (directory[i]) sum.atLeast += std::max<int64_t>(tree.bytes[i] - childBytes[i], 0);
    sum.atLeast = std::clamp<int64_t>(sum.atLeast, 0, bytes);
    sum.likely = sum.atLeast;  // the likely figure needs every file of the tree
    sum.unknown = std::clamp<int64_t>(sum.unknown, 0, bytes - sum.atLeast);
    proven.emplace_back(static_cast<uint32_t>(i), sum);
    if (i == 0) continue;
    Freeable& up = sums[tree.parent[i]];
    up.atLeast += sum.atLeast;
    up.unknown += sum.unknown;
  }
  return proven;
}

std::vector<Freeable> figuresOf(const SweepTree& tree, const Credits& credits, const std::vector<bool>& directory) {
  std::vector<Freeable> sums = credits.own;
  std::vector<int64_t> childBytes(tree.parent.size(), 0);
  for (size_t i = tree.parent.size(); i-- > 1;) childBytes[tree.parent[i]] += tree.bytes[i];
  // Children come after their parents: from the end, each node is complete before it is added upwards.
  for (size_t i = tree.parent.size(); i-- > 0;) {
    Freeable& sum = sums[i];
    if (directory[i]) {
      const int64_t own = std::max<int64_t>(tree.bytes[i] - childBytes[i], 0);
      sum.atLeast += own;
      sum.likely += own;
    }
    const int64_t bytes = std::max<int64_t>(tree.bytes[i], 0);
    // The order of the limits sets which figure yields: at a size of 100, sums of 120 likely, 90
    // atLeast, 30 unknown and 10 snapshots become 100, 90, 0 and 0. Parents then add up the
    // limited figures.
    sum.likely = std::clamp<int64_t>(sum.likely, 0, bytes);
    sum.atLeast = std::clamp<int64_t>(sum.atLeast, 0, sum.likely);
    sum.unknown = std::clamp<int64_t>(sum.unknown, 0, bytes - sum.likely);
    sum.snapshots = std::clamp<int64_t>(sum.snapshots, 0, bytes - sum.likely - sum.unknown);
    if (i == 0) continue;
    Freeable& up = sums[tree.parent[i]];
    up.atLeast += sum.atLeast;
    up.likely += sum.likely;
    up.unknown += sum.unknown;
    up.snapshots += sum.snapshots;
  }
  return sums;
}

}  // namespace volmira::sharing
