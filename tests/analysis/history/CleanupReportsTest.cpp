/*
 * Checks the reports kept after a clean-up and the free-space figures behind them.
 * addCleanupReport and remeasure take the present list and return a ReportsUpdate with the
 * resulting list and a flag that tells whether it changed. The tests hand them scripted
 * measurements, so the values before and after are exact, and observedChange derives the gain from
 * these. The final tests compare the real reading with df and check the purgeable amount.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "TestSupport.h"
#include "TreeFixtures.h"
#include "analysis/CleanupReports.h"
#include "analysis/FreeSpace.h"

namespace volmira {
namespace {

using testing::file;

// A measurement that returns the given values in turn and counts its calls.
struct ScriptedFreeSpace {
  // Used from the front, one value for each call. An absent value plays a failed measurement, and
  // a call beyond the end throws from at().
  std::vector<std::optional<int64_t>> values;
  size_t calls = 0;
  FreeSpaceMeasurement measurement() {
    // Captures this, so the object must outlive the function it returns; copies of that function
    // share one counter.
    return [this]() -> std::optional<int64_t> { return values.at(calls++); };
  }
};

// The sizes use separate decimal places, so a sum shows which items were counted: 103 is a and c
// without b.
const std::vector<Entry> kItems = {file("/L/Caches/a", 100), file("/L/Caches/b", 20), file("/L/Caches/c", 3)};
// `a` keeps 60 of its bytes shared with a clone elsewhere: the report counts what it frees at least.
int64_t freedAtLeast(const Entry& entry) { return entry.hasPath("/L/Caches/a") ? 40 : entry.bytes(); }

TEST(AddCleanupReportTest, CountsOnlyTheItemsThatReachedTheTrash) {
  ScriptedFreeSpace free{{5'000}};
  // Items and Trash results are matched by path, and the unknown path adds nothing. The estimate
  // is 100 + 3 = 103, while the freed amount takes 40 for a and 3 for c, which gives 43.
  const ReportsUpdate update =
      addCleanupReport({}, kItems, {{"/L/Caches/a", "/T/a"}, {"/L/Caches/c", "/T/c"}, {"/L/Caches/unknown", "/T/u"}},
                       4'000, 77, freedAtLeast, free.measurement());
  ASSERT_TRUE(update.changed);
  ASSERT_EQ(update.reports.size(), 1u);
  const CleanupReport& r = update.reports[0];
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.estimated, 103);
  EXPECT_EQ(r.freed, 43);
  EXPECT_EQ(r.date, 77);
  EXPECT_EQ(r.freeBefore, 4'000);
  EXPECT_EQ(r.freeAfter, 5'000);
  EXPECT_EQ(r.measuredAt, 77);
  // The observed change is 5,000 - 4,000 and has no tie to the 43 bytes in freed.
  EXPECT_EQ(observedChange(r), 1'000);
}

TEST(AddCleanupReportTest, NothingTrashedMakesNoReport) {
  ScriptedFreeSpace free{{}};
  const std::vector<CleanupReport> existing = {CleanupReport{Uuid::random(), 1, 1, 1, {}, {}, {}}};
  const ReportsUpdate update =
      addCleanupReport(existing, kItems, {{"/elsewhere", "/T/x"}}, 4'000, 77, freedAtLeast, free.measurement());
  EXPECT_FALSE(update.changed);
  EXPECT_EQ(update.reports, existing);
  // With nothing trashed, no measurement may be taken; the script is empty, so a call would throw.
  EXPECT_EQ(free.calls, 0u);
}

TEST(AddCleanupReportTest, FailedMeasurementsLeaveValuesAbsent) {
  ScriptedFreeSpace free{{std::nullopt, 9'000}};
  ReportsUpdate update =
      addCleanupReport({}, kItems, {{"/L/Caches/b", "/T/b"}}, std::nullopt, 77, freedAtLeast, free.measurement());
  ASSERT_EQ(update.reports.size(), 1u);
  EXPECT_EQ(update.reports[0].freeAfter, std::nullopt);
  // The time of the attempt is recorded even though the measurement failed.
  EXPECT_EQ(update.reports[0].measuredAt, 77);
  // Even after a good re-measurement, a missing "before" leaves no change.
  update = remeasure(update.reports, update.reports[0].id, 88, free.measurement());
  EXPECT_EQ(update.reports[0].freeAfter, 9'000);
  EXPECT_EQ(observedChange(update.reports[0]), std::nullopt);
}

TEST(AddCleanupReportTest, NewestFirstAndTheCapDropsTheOldest) {
  std::vector<CleanupReport> reports;
  for (int i = 0; i < 100; ++i)
    reports.push_back(CleanupReport{Uuid::random(), static_cast<Date>(i), 1, 1, {}, {}, {}});
  ScriptedFreeSpace free{{1}};
  const ReportsUpdate update =
      addCleanupReport(reports, kItems, {{"/L/Caches/a", "/T/a"}}, 0, 500, freedAtLeast, free.measurement());
  ASSERT_EQ(update.reports.size(), 100u);
  EXPECT_EQ(update.reports[0].date, 500);
  EXPECT_EQ(update.reports[1].id, reports[0].id);
  // The list already held 100 reports, so the new one in front pushes out the last. That report
  // has date 99, the highest of the old ones: position decides what counts as oldest, not the
  // date.
  EXPECT_EQ(update.reports[99].id, reports[98].id);
}

TEST(RemeasureTest, ChangesOnlyThatReportsMeasurement) {
  const CleanupReport first{Uuid::random(), 10, 3, 300, 1'000, 1'100, 10};
  const CleanupReport second{Uuid::random(), 20, 2, 200, 2'000, 2'100, 20};
  ScriptedFreeSpace free{{3'000, std::nullopt}};
  ReportsUpdate update = remeasure({first, second}, second.id, 99, free.measurement());
  ASSERT_TRUE(update.changed);
  EXPECT_EQ(update.reports[0], first);
  // A copy that differs in two fields is compared as a whole, so a change to the id, date, count
  // or estimate would show up too.
  CleanupReport expected = second;
  expected.freeAfter = 3'000;
  expected.measuredAt = 99;
  EXPECT_EQ(update.reports[1], expected);
  // A failed measurement replaces the earlier value with nothing.
  update = remeasure(update.reports, second.id, 120, free.measurement());
  EXPECT_EQ(update.reports[1].freeAfter, std::nullopt);
  EXPECT_EQ(update.reports[1].measuredAt, 120);

  // Both scripted values are used up by now, so measuring here would throw. An unknown id has to
  // be noticed before the measurement.
  const ReportsUpdate missing = remeasure({first}, second.id, 99, free.measurement());
  EXPECT_FALSE(missing.changed);
  EXPECT_EQ(missing.reports, std::vector<CleanupReport>{first});
}

TEST(FreeSpaceTest, MatchesDfAvailableForTheHomeVolume) {
  testing::TempDir home;
  // volumeFreeBytes takes no path, so HOME is pointed at the directory that df is asked about.
  testing::ScopedEnv homeVariable("HOME", home.path());
  // -B1 makes df report in bytes, and tail drops the header line so that stoll meets the number
  // first.
  const testing::CommandResult df =
      testing::runCommand("df --output=avail -B1 " + testing::shellQuoted(home.path()) + " | tail -n 1");
  ASSERT_EQ(df.status, 0);
  const std::optional<int64_t> measured = volumeFreeBytes();
  ASSERT_TRUE(measured.has_value());
  // Other activity may change the free space between the two queries.
  const long long reported = std::stoll(df.output);
  EXPECT_NEAR(static_cast<double>(*measured), static_cast<double>(reported), 64.0 * 1024 * 1024);
  EXPECT_EQ(availableBytes(home / "does-not-exist"), std::nullopt);
  // Linux reports no capacity for important use beyond what is available.
  const platform::VolumeCapacity capacity = homeVolumeCapacity();
  ASSERT_TRUE(capacity.available && capacity.importantUse);
  EXPECT_EQ(*capacity.importantUse, *capacity.available);
  const platform::VolumeCapacity missing = platform::readVolumeCapacity(home / "does-not-exist");
  EXPECT_FALSE(missing.available || missing.importantUse);
}

TEST(FreeSpaceTest, PurgeableIsTheImportantUseCapacityBeyondTheAvailable) {
  struct Case {
    std::optional<int64_t> available, importantUse;
    int64_t purgeable;
  };
  // The result is the important-use capacity minus the available one, and never below zero: 5000 -
  // 1000 gives 4000, while the reverse gives 0 and not -4000. If either value is absent, it is 0
  // as well.
  const Case cases[] = {
      {1000, 1000, 0}, {1000, 5000, 4000}, {5000, 1000, 0}, {std::nullopt, 5000, 0}, {1000, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(purgeableBytes({c.available, c.importantUse}), c.purgeable);
  }
}

}  // namespace
}  // namespace volmira
