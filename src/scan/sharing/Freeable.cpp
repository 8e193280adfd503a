#include "scan/sharing/Freeable.h"

#include <algorithm>

namespace volmira {

FreeableFigures::FreeableFigures(Entry root, std::vector<std::pair<const void*, Freeable>> differing,
                                 bool snapshotsHidden)
    : root_(std::move(root)), differing_(std::move(differing)), snapshotsHidden_(snapshotsHidden) {
  std::sort(differing_.begin(), differing_.end(),
            [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
}

Freeable FreeableFigures::of(const Entry& entry) const {
  auto found = std::lower_bound(differing_.begin(), differing_.end(), entry.key(),
                                [](const auto& item, const void* key) { return std::less<>()(item.first, key); });
  if (found != differing_.end() && found->first == entry.key()) return found->second;
  const int64_t bytes = std::max<int64_t>(entry.bytes(), 0);
  return {bytes, bytes, 0, 0};
}

Freeable sumOf(const FreeableFigures& figures, const std::vector<Entry>& entries) {
  Freeable sum;
  for (const Entry& entry : entries) {
    const Freeable one = figures.of(entry);
    sum.atLeast += one.atLeast;
    sum.likely += one.likely;
    sum.unknown += one.unknown;
    sum.snapshots += one.snapshots;
  }
  return sum;
}

}  // namespace volmira
