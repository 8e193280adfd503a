/*
 * Keeps a bounded list of storage snapshots and works out what grew between two neighbours. To
 * record, isoWeekStart supplies the week, makeSnapshot flattens the top two levels of the tree
 * into maps keyed by path, and the result is appended. The functions that look up a snapshot or
 * its predecessor share chosenIndex, so both refer to the same position. They rely on the list
 * running in recording order, which appending at the end and trimming at the front preserve.
 */
#include "analysis/Snapshots.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include "platform/Paths.h"

namespace volmira {

namespace {

constexpr double kMillisecondsPerSecond = 1000.0;

// The host's zone is taken as ICU detects it, even when it cannot name it
// (it then counts as UTC); an explicitly named zone must be known.
std::unique_ptr<icu::TimeZone> zoneNamed(std::string_view id) {
  if (id.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(
      icu::UnicodeString::fromUTF8(icu::StringPiece(id.data(), static_cast<int32_t>(id.size())))));
  // ICU answers an id it does not know with its unknown zone, not null; without this test a
  // misspelt id would quietly count as UTC.
  if (zone && *zone == icu::TimeZone::getUnknown()) return nullptr;
  return zone;
}

int64_t saturatingDifference(int64_t a, int64_t b) {
  int64_t result = 0;
  if (!__builtin_sub_overflow(a, b, &result)) return result;
  // The sign of b tells which way it overflowed: 5 minus the smallest int64_t is clamped to the
  // largest.
  return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

std::optional<size_t> chosenIndex(const std::vector<StorageSnapshot>& snapshots, const std::optional<Uuid>& selected) {
  if (snapshots.empty()) return std::nullopt;
  if (selected) {
    auto found = std::find_if(snapshots.begin(), snapshots.end(),
                              [&](const StorageSnapshot& snapshot) { return snapshot.id == *selected; });
    if (found != snapshots.end()) return static_cast<size_t>(found - snapshots.begin());
  }
  // No selection, or one whose snapshot is no longer in the list, falls back to the last snapshot.
  return snapshots.size() - 1;
}

}  // namespace

std::optional<Date> isoWeekStart(Date date, std::string_view timeZone) {
  if (!std::isfinite(date)) return std::nullopt;
  std::unique_ptr<icu::TimeZone> zone = zoneNamed(timeZone);
  if (!zone) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // The calendar adopts the zone and frees it, hence release(); `zone` is null from here on.
  icu::GregorianCalendar calendar(zone.release(), icu::Locale::getRoot(), status);
  if (U_FAILURE(status)) return std::nullopt;
  // ISO 8601: weeks begin on Monday; week 1 holds the year's first Thursday.
  calendar.setFirstDayOfWeek(UCAL_MONDAY);
  calendar.setMinimalDaysInFirstWeek(4);
  // A day whose midnight is skipped by a clock change begins at the first
  // instant that exists.
  calendar.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  // Where clocks go back across midnight, that midnight occurs twice and the first is taken.
  calendar.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  calendar.setTime(unixSecondsFromDate(date) * kMillisecondsPerSecond, status);
  const int32_t weekday = calendar.get(UCAL_DAY_OF_WEEK, status);
  if (U_FAILURE(status)) return std::nullopt;
  // ICU numbers the days from Sunday as 1, so Monday gives (2 - 2 + 7) % 7 = 0 and Sunday (1 - 2 +
  // 7) % 7 = 6.
  const int32_t daysSinceMonday = (weekday - UCAL_MONDAY + 7) % 7;
  const int32_t year = calendar.get(UCAL_EXTENDED_YEAR, status);
  const int32_t dayOfYear = calendar.get(UCAL_DAY_OF_YEAR, status);
  if (U_FAILURE(status)) return std::nullopt;
  // Clearing drops the time of day and the other fields, so only those set below decide the
  // result.
  calendar.clear();
  calendar.set(UCAL_EXTENDED_YEAR, year);
  // The day may be zero or negative, which the lenient calendar carries into the year before:
  // Friday 2 January gives 2 - 4 = -2, that is 29 December. Counting calendar days instead of
  // 24-hour steps keeps the result right across a clock change.
  calendar.set(UCAL_DAY_OF_YEAR, dayOfYear - daysSinceMonday);
  calendar.set(UCAL_HOUR_OF_DAY, 0);
  const UDate start = calendar.getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return start / kMillisecondsPerSecond - static_cast<double>(kUnixToReferenceSeconds);
}

StorageSnapshot makeSnapshot(const Entry& root, Date date, Date week) {
  StorageSnapshot snapshot;
  snapshot.id = Uuid::random();
  snapshot.date = date;
  snapshot.week = week;
  snapshot.scopeVersion = kCurrentScopeVersion;
  // An invalid root still yields a snapshot with id and dates, but no sizes.
  if (!root.valid()) return snapshot;
  for (const Entry& category : root.children()) {
    std::string path = category.path();
    snapshot.sizes[path] = category.bytes();
    snapshot.names[path] = std::string(category.name());
    snapshot.categoryPaths.push_back(std::move(path));
    for (const Entry& item : category.children()) {
      std::string itemPath = item.path();
      snapshot.sizes[itemPath] = item.bytes();
      snapshot.names[itemPath] = std::string(item.name());
    }
  }
  return snapshot;
}

SnapshotRecording recordSnapshot(std::vector<StorageSnapshot> snapshots, const Entry& root, Date now, bool manual,
                                 std::string_view timeZone) {
  // When no week can be computed, `now` stands in; it will rarely equal a stored week, so the
  // recording normally goes ahead.
  const Date week = isoWeekStart(now, timeZone).value_or(now);
  if (!manual) {
    const bool weekTaken = std::any_of(snapshots.begin(), snapshots.end(), [week](const StorageSnapshot& snapshot) {
      // Exact comparison works because each moment of a week in one zone yields the same start.
      // Manual snapshots count as well, so one taken this week holds back the automatic one.
      return snapshot.week == week && snapshot.scopeVersion == kCurrentScopeVersion;
    });
    if (weekTaken) return {std::move(snapshots), false};
  }
  snapshots.push_back(makeSnapshot(root, now, week));
  if (snapshots.size() > kMaximumSnapshots) {
    snapshots.erase(snapshots.begin(), snapshots.end() - static_cast<std::ptrdiff_t>(kMaximumSnapshots));
  }
  return {std::move(snapshots), true};
}

const std::vector<StorageSnapshot>& availableSnapshots(const std::vector<StorageSnapshot>& snapshots) {
  return snapshots;
}

std::optional<StorageSnapshot> chosenSnapshot(const std::vector<StorageSnapshot>& snapshots,
                                              const std::optional<Uuid>& selected) {
  std::optional<size_t> index = chosenIndex(snapshots, selected);
  if (!index) return std::nullopt;
  return snapshots[*index];
}

std::optional<StorageSnapshot> previousSnapshot(const std::vector<StorageSnapshot>& snapshots,
                                                const std::optional<Uuid>& selected) {
  std::optional<size_t> index = chosenIndex(snapshots, selected);
  if (!index || *index == 0) return std::nullopt;
  const StorageSnapshot& before = snapshots[*index - 1];
  // Sizes from different scope versions are not comparable, and no older snapshot is tried
  // instead.
  if (before.scopeVersion != snapshots[*index].scopeVersion) return std::nullopt;
  return before;
}

std::vector<ItemGrowth> snapshotGrowth(const std::optional<StorageSnapshot>& chosen,
                                       const std::optional<StorageSnapshot>& previous) {
  std::vector<ItemGrowth> grown;
  if (!chosen || !previous) return grown;
  // The views borrow the strings of `chosen`, which must stay unchanged while the set is in use.
  const std::set<std::string_view> categories(chosen->categoryPaths.begin(), chosen->categoryPaths.end());
  for (const auto& [path, size] : chosen->sizes) {
    if (categories.contains(path)) continue;
    auto before = previous->sizes.find(path);
    // An item missing from the previous snapshot counts with its full size; one that has since
    // disappeared is not listed.
    const int64_t increase = saturatingDifference(size, before == previous->sizes.end() ? 0 : before->second);
    if (increase <= 0) continue;
    auto name = chosen->names.find(path);
    grown.push_back(ItemGrowth{
        name != chosen->names.end() ? name->second : std::string(platform::lastPathComponent(path)), increase});
  }
  // Stable, so items with equal growth keep the order in which `sizes` lists them.
  std::stable_sort(grown.begin(), grown.end(),
                   [](const ItemGrowth& a, const ItemGrowth& b) { return a.increase > b.increase; });
  return grown;
}

std::vector<ItemGrowth> snapshotGrowth(const std::vector<StorageSnapshot>& snapshots,
                                       const std::optional<Uuid>& selected) {
  std::optional<size_t> index = chosenIndex(snapshots, selected);
  if (!index) return {};
  return snapshotGrowth(chosenSnapshot(snapshots, selected), previousSnapshot(snapshots, selected));
}

}  // namespace volmira
