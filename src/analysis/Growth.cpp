/*
 * Compares the sizes of app storage groups with an earlier baseline and turns large increases into
 * alerts. The overload taking a tree computes the groups and hands them to the other, which fills
 * the new baseline while gathering the groups to compare. Nothing is kept between calls: the
 * caller passes the old baseline and alerts in and takes the updated ones from the result.
 */
#include "analysis/Growth.h"

#include <algorithm>
#include <limits>

namespace volmira {

namespace {

// Sizes come from the state file too, so a nonsensical baseline must not
// overflow the subtraction.
int64_t saturatingDifference(int64_t a, int64_t b) {
  int64_t result = 0;
  if (!__builtin_sub_overflow(a, b, &result)) return result;
  // Overflow needs operands of opposite sign, so the sign of b alone tells its direction.
  return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace

GrowthCheck trackGrowth(const Entry& root, const std::optional<GrowthBaseline>& previous,
                        std::vector<GrowthAlert> alerts, Date now) {
  return trackGrowth(appStorageGroups(root), previous, std::move(alerts), now);
}

GrowthCheck trackGrowth(const std::vector<AppStorageGroup>& groups, const std::optional<GrowthBaseline>& previous,
                        std::vector<GrowthAlert> alerts, Date now) {
  GrowthCheck check;
  check.baseline.date = now;
  check.baseline.scopeVersion = kCurrentScopeVersion;
  std::vector<std::pair<const AppStorageGroup*, int64_t>> tracked;
  for (const AppStorageGroup& group : groups) {
    if (group.id == kUnidentifiedGroupId) continue;
    const int64_t size = group.bytes();
    tracked.emplace_back(&group, size);
    check.baseline.sizes[group.id] = size;
    check.baseline.names[group.id] = group.name;
  }

  std::vector<GrowthAlert> raised;
  if (previous && previous->scopeVersion == kCurrentScopeVersion) {
    for (const auto& [group, size] : tracked) {
      auto before = previous->sizes.find(group->id);
      // A group absent from the baseline counts from 0, so a new one of 3,000,000,000 bytes raises
      // an alert at once.
      const int64_t increase = saturatingDifference(size, before == previous->sizes.end() ? 0 : before->second);
      if (increase >= kGrowthAlertThreshold) raised.push_back(GrowthAlert{Uuid::random(), group->name, increase, now});
    }
  }
  check.raised = raised.size();
  alerts.insert(alerts.begin(), std::make_move_iterator(raised.begin()), std::make_move_iterator(raised.end()));
  // New alerts stand in front, so the cut falls on the end of the list.
  if (alerts.size() > kMaximumGrowthAlerts) alerts.resize(kMaximumGrowthAlerts);
  check.alerts = std::move(alerts);
  return check;
}

std::vector<GrowthAlert> dismissGrowth(std::vector<GrowthAlert> alerts, const Uuid& id) {
  std::erase_if(alerts, [&id](const GrowthAlert& alert) { return alert.id == id; });
  return alerts;
}

}  // namespace volmira
