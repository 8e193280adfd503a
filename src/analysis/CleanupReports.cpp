/*
 * Updates the list of cleanup reports by value: a list goes in and comes back with a flag for
 * whether it changed. A report gets its first reading when filed, can be measured again by id, and
 * its observed change is computed from the two readings.
 */
#include "analysis/CleanupReports.h"

#include <algorithm>
#include <set>

namespace volmira {

ReportsUpdate addCleanupReport(std::vector<CleanupReport> reports, const std::vector<Entry>& items,
                               const std::vector<std::pair<std::string, std::string>>& moved,
                               std::optional<int64_t> before, Date now, const FreedBytesOf& freedOf,
                               const FreeSpaceMeasurement& measure) {
  std::set<std::string, std::less<>> trashed;
  for (const auto& [source, destination] : moved) trashed.insert(source);
  CleanupReport report;
  for (const Entry& item : items) {
    if (!item.valid() || !trashed.contains(item.path())) continue;
    report.count += 1;
    report.estimated += item.bytes();
    // Engaged from the first match on, so a filed report holds a sum, 0 without `freedOf`.
    report.freed = report.freed.value_or(0) + (freedOf ? freedOf(item) : 0);
  }
  if (report.count == 0) return {std::move(reports), false};
  report.id = Uuid::random();
  report.date = now;
  report.freeBefore = before;
  report.freeAfter = measure ? measure() : std::nullopt;
  report.measuredAt = now;
  reports.insert(reports.begin(), std::move(report));
  // The newest went in front, so the cut drops the oldest.
  if (reports.size() > kMaximumCleanupReports) reports.resize(kMaximumCleanupReports);
  return {std::move(reports), true};
}

ReportsUpdate remeasure(std::vector<CleanupReport> reports, const Uuid& id, Date now,
                        const FreeSpaceMeasurement& measure) {
  auto found = std::find_if(reports.begin(), reports.end(), [&id](const CleanupReport& r) { return r.id == id; });
  if (found == reports.end()) return {std::move(reports), false};
  // A failed measurement replaces the earlier reading with nothing and still counts as a change.
  found->freeAfter = measure ? measure() : std::nullopt;
  found->measuredAt = now;
  return {std::move(reports), true};
}

std::optional<int64_t> observedChange(const CleanupReport& report) {
  if (!report.freeBefore || !report.freeAfter) return std::nullopt;
  int64_t change = 0;
  // 500 before and 300 after give -200; a difference outside int64_t gives nothing.
  if (__builtin_sub_overflow(*report.freeAfter, *report.freeBefore, &change)) return std::nullopt;
  return change;
}

}  // namespace volmira
