#pragma once
// Reports that set the size moved to the Trash against the observed change
// in free space.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/FreeSpace.h"
#include "scan/Date.h"
#include "scan/Entry.h"
#include "store/Records.h"

namespace volmira {

// Measures the free space now; nothing when it cannot be read.
using FreeSpaceMeasurement = std::function<std::optional<int64_t>()>;

struct ReportsUpdate {
  std::vector<CleanupReport> reports;  // newest first, at most 100
  bool changed = false;                // false: unchanged, nothing to save
};

// Files a report for the `items` whose paths are sources in `moved` (source
// path → path in the Trash): their count, summed bytes and the sum of what
// each frees at least (`freedOf`), `freeBefore` = `before`, and the free space
// measured right now by `measure`, dated `now`. Nothing is filed (and nothing
// measured) when no item reached the Trash.
using FreedBytesOf = std::function<int64_t(const Entry&)>;
ReportsUpdate addCleanupReport(std::vector<CleanupReport> reports, const std::vector<Entry>& items,
                               const std::vector<std::pair<std::string, std::string>>& moved,
                               std::optional<int64_t> before, Date now, const FreedBytesOf& freedOf,
                               const FreeSpaceMeasurement& measure = volumeFreeBytes);

// Measures the free space again for the report with `id` (only its freeAfter
// and measuredAt change); unchanged when no report has that id.
ReportsUpdate remeasure(std::vector<CleanupReport> reports, const Uuid& id, Date now,
                        const FreeSpaceMeasurement& measure = volumeFreeBytes);

// freeAfter − freeBefore, when both were measured.
std::optional<int64_t> observedChange(const CleanupReport& report);

}  // namespace volmira
