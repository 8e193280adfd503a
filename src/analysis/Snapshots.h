#pragma once
// Weekly size snapshots of the System Data tree and what grew between them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/Date.h"
#include "scan/Entry.h"
#include "store/Records.h"

namespace volmira {

// Start (Monday 00:00, or the first instant of that day) of the ISO-8601 week
// that contains `date`, in the time zone named by `timeZone` (an IANA id) or,
// when empty, the host's current zone as TZ names it now. Nothing when the
// zone is unknown or the calendar fails.
std::optional<Date> isoWeekStart(Date date, std::string_view timeZone = {});

// A snapshot of the root's children (the categories) and grandchildren (the
// items inside them), taken at `date` for `week`, of the current scope.
StorageSnapshot makeSnapshot(const Entry& root, Date date, Date week);

struct SnapshotRecording {
  std::vector<StorageSnapshot> snapshots;  // oldest first, at most 120
  bool recorded = false;                   // false: unchanged, nothing to save
};

// Appends a snapshot of `root` taken `now`, unless `manual` is false and a
// snapshot of the current scope already exists for this week; then the
// oldest beyond the cap are dropped. The week is taken in `timeZone` (empty:
// the host's zone), falling back to `now` itself.
SnapshotRecording recordSnapshot(std::vector<StorageSnapshot> snapshots, const Entry& root, Date now, bool manual,
                                 std::string_view timeZone = {});

// The History page's views of `snapshots` (oldest first).
const std::vector<StorageSnapshot>& availableSnapshots(const std::vector<StorageSnapshot>& snapshots);
// The selected snapshot, else the newest; nothing when there are none.
std::optional<StorageSnapshot> chosenSnapshot(const std::vector<StorageSnapshot>& snapshots,
                                              const std::optional<Uuid>& selected);
// The snapshot right before the chosen one, if both share a scope version.
std::optional<StorageSnapshot> previousSnapshot(const std::vector<StorageSnapshot>& snapshots,
                                                const std::optional<Uuid>& selected);

struct ItemGrowth {
  std::string name;
  int64_t increase = 0;
  bool operator==(const ItemGrowth&) const = default;
};

// Items (not categories) of `chosen` larger than in `previous`, largest
// increase first; empty unless both exist.
std::vector<ItemGrowth> snapshotGrowth(const std::optional<StorageSnapshot>& chosen,
                                       const std::optional<StorageSnapshot>& previous);
// snapshotGrowth of the chosen snapshot and its previous one.
std::vector<ItemGrowth> snapshotGrowth(const std::vector<StorageSnapshot>& snapshots,
                                       const std::optional<Uuid>& selected);

}  // namespace volmira
