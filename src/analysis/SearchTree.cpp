// Search by name over a scanned tree, split over the shared pool's workers.
#include "analysis/SearchTree.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "analysis/NameMatcher.h"
#include "platform/WorkerPool.h"

namespace volmira {

namespace {

std::atomic<int64_t> traversals{0};

}  // namespace

int64_t testing::searchTraversalsStarted() { return traversals.load(std::memory_order_relaxed); }

namespace {

// A piece of the walk: one node alone, or a node with everything below it.
struct WalkPiece {
  const Entry* entry;
  bool subtree;
};

// The walk (take the last entry off a stack, push its children in order) cut
// into pieces listed in the order the walk meets them, so that the matches of
// the pieces, concatenated, come out in the walk's order.
std::vector<WalkPiece> walkPieces(const Entry& root, size_t wanted) {
  std::vector<WalkPiece> pieces;
  auto children = root.children();
  for (size_t i = children.size(); i-- > 0;) pieces.push_back({&children[i], true});
  for (int depth = 0; depth < 6 && pieces.size() < wanted; ++depth) {
    std::vector<WalkPiece> finer;
    bool split = false;
    for (const WalkPiece& piece : pieces) {
      auto below = piece.entry->children();
      if (!piece.subtree || below.empty()) {
        finer.push_back(piece);
        continue;
      }
      finer.push_back({piece.entry, false});
      for (size_t i = below.size(); i-- > 0;) finer.push_back({&below[i], true});
      split = true;
    }
    pieces.swap(finer);
    if (!split) break;
  }
  return pieces;
}

// Appends the matches of one piece in walk order; false when cancelled.
bool matchPiece(const WalkPiece& piece, const NameMatcher& matcher, const StopFlag& cancelled,
                std::vector<const Entry*>& matches, std::vector<const Entry*>& stack) {
  if (!piece.subtree) {
    if (cancelled.stopped()) return false;
    if (matcher.matches(piece.entry->name())) matches.push_back(piece.entry);
    return true;
  }
  stack.assign(1, piece.entry);
  while (!stack.empty()) {
    const Entry* entry = stack.back();
    stack.pop_back();
    if (cancelled.stopped()) return false;
    if (matcher.matches(entry->name())) matches.push_back(entry);
    for (const Entry& child : entry->children()) stack.push_back(&child);
  }
  return true;
}

// The shared pool's workers, at most 8.
size_t searchThreads() {
  return std::clamp<size_t>(static_cast<size_t>(platform::WorkerPool::shared().threadCount()), 1, 8);
}

}  // namespace

std::vector<Entry> searchTree(const Entry& root, const std::string& needle, const StopFlag& cancelled) {
  traversals.fetch_add(1, std::memory_order_relaxed);
  const NameMatcher matcher(needle);
  const size_t threads = searchThreads();
  const std::vector<WalkPiece> pieces = walkPieces(root, threads == 1 ? 0 : threads * 32);

  // Workers take pieces in turn; each piece's matches stay in walk order.
  std::vector<std::vector<const Entry*>> matches(pieces.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> stopped{false};
  auto work = [&] {
    std::vector<const Entry*> stack;
    for (size_t i = next.fetch_add(1); i < pieces.size() && !stopped.load(std::memory_order_relaxed);
         i = next.fetch_add(1)) {
      if (!matchPiece(pieces[i], matcher, cancelled, matches[i], stack)) stopped.store(true);
    }
  };
  const size_t helpers = std::min(threads, pieces.size()) > 1 ? std::min(threads, pieces.size()) - 1 : 0;
  platform::WorkerPool::shared().runShared(static_cast<int>(helpers), work);
  if (stopped.load() || cancelled.stopped()) return {};

  std::vector<const Entry*> found;
  for (const auto& piece : matches) found.insert(found.end(), piece.begin(), piece.end());
  // The largest first; among equal sizes the walk's order (a stable sort's
  // result), so only the kept ones need sorting.
  std::vector<uint32_t> order(found.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  const size_t kept = std::min(found.size(), kSearchResultLimit);
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept), order.end(),
                    [&](uint32_t a, uint32_t b) {
                      const int64_t left = found[a]->bytes();
                      const int64_t right = found[b]->bytes();
                      return left != right ? left > right : a < b;
                    });
  std::vector<Entry> results;
  results.reserve(kept);
  for (size_t i = 0; i < kept; ++i) results.push_back(*found[order[i]]);
  return results;
}

}  // namespace volmira
