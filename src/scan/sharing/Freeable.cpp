/*
 * Keeps figures only for entries that differ from "frees its whole size" and works out the rest on
 * lookup, by binary search in two key lists sorted once at construction.
 */
#include "scan/sharing/Freeable.h"

#include <algorithm>

namespace volmira {

FreeableFigures::FreeableFigures(Entry root, std::vector<std::pair<const void*, Freeable>> differing,
                                 bool snapshotsHidden, std::vector<const void*> members, bool complete)
    : root_(std::move(root)),
      differing_(std::move(differing)),
      members_(std::move(members)),
      snapshotsHidden_(snapshotsHidden),
      complete_(complete) {
  // std::less orders unrelated pointers, which a plain < does not promise; find() must search with
  // this same order.
  std::sort(differing_.begin(), differing_.end(),
            [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
  std::sort(members_.begin(), members_.end(), std::less<>());
}

std::optional<Freeable> FreeableFigures::find(const Entry& entry) const {
  if (!entry.valid() || !root_.valid()) return std::nullopt;
  const void* key = entry.key();
  auto found = std::lower_bound(differing_.begin(), differing_.end(), key,
                                [](const auto& item, const void* k) { return std::less<>()(item.first, k); });
  if (found != differing_.end() && found->first == key) return found->second;
  // Otherwise a node of a subtree not read yet would pass as freeing its whole size.
  if (!members_.empty() && !std::binary_search(members_.begin(), members_.end(), key, std::less<>()))
    return std::nullopt;
  // With 4096 bytes the result is {4096, 4096, 0, 0}; a negative size counts as 0.
  const int64_t bytes = std::max<int64_t>(entry.bytes(), 0);
  return Freeable{bytes, bytes, 0, 0};
}

Freeable FreeableFigures::of(const Entry& entry) const { return find(entry).value_or(Freeable{}); }

Freeable sumOf(const FreeableFigures& figures, const std::vector<Entry>& entries) {
  Freeable sum;
  for (const Entry& entry : entries) {
    // An entry without known figures adds zeros here, and one listed twice counts twice.
    const Freeable one = figures.of(entry);
    sum.atLeast += one.atLeast;
    sum.likely += one.likely;
    sum.unknown += one.unknown;
    sum.snapshots += one.snapshots;
  }
  return sum;
}

}  // namespace volmira
