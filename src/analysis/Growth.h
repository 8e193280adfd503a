#pragma once
// Growth of the app storage groups from one completed scan to the next.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/AppStorage.h"
#include "scan/Date.h"
#include "store/Records.h"

namespace volmira {

// Growth of one group between two scans that raises an alert (decimal bytes).
inline constexpr int64_t kGrowthAlertThreshold = 2'000'000'000;

struct GrowthCheck {
  GrowthBaseline baseline;          // always the sizes of this scan
  std::vector<GrowthAlert> alerts;  // newest first, at most 100
  size_t raised = 0;                // alerts added by this check
};

// Compares the app storage groups of `root` with `previous`, raises an alert
// (dated `now`) for every group grown by at least the threshold, puts them in
// group order in front of `alerts`, and makes the groups the new baseline. A
// missing baseline, or one of another scope version, raises nothing. The
// unidentified group is never tracked.
GrowthCheck trackGrowth(const Entry& root, const std::optional<GrowthBaseline>& previous,
                        std::vector<GrowthAlert> alerts, Date now);

// Same, from groups already computed (largest first).
GrowthCheck trackGrowth(const std::vector<AppStorageGroup>& groups, const std::optional<GrowthBaseline>& previous,
                        std::vector<GrowthAlert> alerts, Date now);

// `alerts` without every alert whose id is `id`, others in order.
std::vector<GrowthAlert> dismissGrowth(std::vector<GrowthAlert> alerts, const Uuid& id);

}  // namespace volmira
