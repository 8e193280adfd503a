/*
 * Checks the storage history from week keys to growth lists. isoWeekStart finds the Monday
 * midnight that begins an instant's week in a zone, recordSnapshot uses it as the key that limits
 * automatic snapshots to one a week, and the history views pick two snapshots and list what grew
 * between them. The recording tests pass the returned list into the next call, as the history
 * travels through arguments and results. Lists run from oldest to newest, and both the cap and the
 * choice of the previous snapshot depend on that order.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "TestSupport.h"
#include "TreeFixtures.h"
#include "analysis/Snapshots.h"

namespace volmira {
namespace {

using testing::file;
using testing::folder;
using testing::named;
using testing::systemRoot;

// std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2. timegm
// reads the fields as UTC whatever TZ says, where mktime would use the host's zone and shift the
// expected values.
Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  return dateFromUnixSeconds(static_cast<int64_t>(timegm(&parts)));
}

// Both dates are instants in UTC, so a local Monday midnight usually looks like another hour:
// Monday 25 March 2024 00:00 in Berlin is 23:00 on the 24th here.
struct WeekCase {
  const char* zone;
  Date instant;
  Date weekStart;
  const char* what;
};

TEST(IsoWeekStartTest, WeeksBeginOnMondayMidnightInTheZone) {
  // The cases sit on both sides of a week boundary, often one second apart. The Berlin spring week
  // runs from 24 March 23:00 to 31 March 22:00 UTC, which is 167 hours, so stepping by a fixed 168
  // hours would miss the next Monday.
  const WeekCase cases[] = {
      // Berlin, the week of the spring clock change (Sunday 2024-03-31): Monday
      // began at 00:00 CET, the next Monday at 00:00 CEST.
      {"Europe/Berlin", utc(2024, 3, 24, 23, 0, 0), utc(2024, 3, 24, 23), "Monday 00:00 CET"},
      {"Europe/Berlin", utc(2024, 3, 24, 22, 59, 59), utc(2024, 3, 17, 23), "Sunday 23:59:59 before"},
      {"Europe/Berlin", utc(2024, 3, 31, 21, 59, 59), utc(2024, 3, 24, 23), "Sunday 23:59:59 CEST"},
      {"Europe/Berlin", utc(2024, 3, 31, 22, 0, 0), utc(2024, 3, 31, 22), "next Monday 00:00 CEST"},
      // Autumn change on Sunday 2024-10-27: the week is 169 hours long.
      {"Europe/Berlin", utc(2024, 10, 27, 22, 59, 59), utc(2024, 10, 20, 22), "Sunday CET after fall back"},
      {"Europe/Berlin", utc(2024, 10, 27, 23, 0, 0), utc(2024, 10, 27, 23), "Monday CET"},
      // Los Angeles, spring forward on Sunday 2024-03-10.
      {"America/Los_Angeles", utc(2024, 3, 4, 8), utc(2024, 3, 4, 8), "Monday 00:00 PST"},
      {"America/Los_Angeles", utc(2024, 3, 11, 6, 59, 59), utc(2024, 3, 4, 8), "Sunday 23:59:59 PDT"},
      {"America/Los_Angeles", utc(2024, 3, 11, 7), utc(2024, 3, 11, 7), "Monday 00:00 PDT"},
      // The same instant is Monday in Berlin but still Sunday in Los Angeles.
      {"America/Los_Angeles", utc(2024, 3, 24, 23, 30), utc(2024, 3, 18, 7), "Sunday afternoon"},
      // ISO weeks run across the new year: 2025-01-01 is a Wednesday.
      {"Europe/Berlin", utc(2025, 1, 1, 12), utc(2024, 12, 29, 23), "week across the year end"},
      {"UTC", utc(2021, 1, 3, 23, 59, 59), utc(2020, 12, 28), "Sunday of ISO week 53"},
      // In Casablanca the clocks skipped Monday 2009-06-01 00:00 to 01:00; that
      // week began at the first instant of the day.
      {"Africa/Casablanca", utc(2009, 6, 3, 12), utc(2009, 6, 1, 0), "skipped midnight"},
  };
  for (const WeekCase& c : cases) {
    const std::optional<Date> start = isoWeekStart(c.instant, c.zone);
    // The optional is dereferenced on the next line, so an empty result has to end the test here.
    ASSERT_TRUE(start.has_value()) << c.zone << " " << c.what;
    EXPECT_EQ(*start, c.weekStart) << c.zone << " " << c.what << ": off by " << (*start - c.weekStart) << " s";
  }
}

TEST(IsoWeekStartTest, HostZoneFollowsTz) {
  // This instant is Monday 00:30 in Berlin but Sunday 16:30 in Los Angeles, so the two zones must
  // give different weeks.
  const Date mondayInBerlin = utc(2024, 3, 24, 23, 30);
  {
    // Each override lives in its own block, so the first is destroyed before the second is set.
    testing::ScopedEnv tz("TZ", "Europe/Berlin");
    EXPECT_EQ(isoWeekStart(mondayInBerlin), utc(2024, 3, 24, 23));
  }
  {
    testing::ScopedEnv tz("TZ", "America/Los_Angeles");
    EXPECT_EQ(isoWeekStart(mondayInBerlin), utc(2024, 3, 18, 7));
  }
}

TEST(IsoWeekStartTest, UnknownZoneGivesNothing) {
  // An unknown zone must not quietly fall back to UTC or the host's zone; recordSnapshot has its
  // own answer to an empty result, tested further down.
  EXPECT_EQ(isoWeekStart(utc(2024, 3, 25), "Nowhere/Atlantis"), std::nullopt);
}

const std::string kLibrary = "/Users/u/Library";

// Caches adds up to 300 + 5 = 305 bytes. The file "deep" lies one level below the items, so it
// tests where recording stops. The second category has a virtual path that is no prefix of its
// child's path, so the link between them has to come from the tree.
Entry sampleRoot(int64_t editorBytes = 300) {
  const Entry caches =
      named(folder(kLibrary + "/Caches", {folder(kLibrary + "/Caches/com.example.Editor",
                                                 {file(kLibrary + "/Caches/com.example.Editor/deep", editorBytes)}),
                                          file(kLibrary + "/Caches/small", 5)}),
            "Caches");
  const Entry other =
      Entry("virtual:other-library", "Other Library Data", 40, true,
            {named(file(kLibrary + "/Preferences", 40), "Preferences")}, false, kDistantPast, kDistantPast);
  return systemRoot({caches, other});
}

constexpr const char* kZone = "Europe/Berlin";

TEST(RecordSnapshotTest, RecordsCategoriesAndTheirItemsOnly) {
  const Date now = utc(2024, 3, 27, 10);
  // With an empty history no week is taken yet, so even an automatic scan records.
  const SnapshotRecording recording = recordSnapshot({}, sampleRoot(), now, false, kZone);
  ASSERT_TRUE(recording.recorded);
  ASSERT_EQ(recording.snapshots.size(), 1u);
  const StorageSnapshot& s = recording.snapshots[0];
  EXPECT_EQ(s.date, now);
  EXPECT_EQ(s.week, utc(2024, 3, 24, 23));
  EXPECT_EQ(s.scopeVersion, 2);
  // Category paths keep the order of the tree, whereas the sizes and names are maps sorted by
  // path.
  EXPECT_EQ(s.categoryPaths, (std::vector<std::string>{kLibrary + "/Caches", "virtual:other-library"}));
  // The whole map is compared, so an entry for "virtual:root" or for the file "deep" would fail
  // here.
  EXPECT_EQ(s.sizes, (std::map<std::string, int64_t>{{kLibrary + "/Caches", 305},
                                                     {kLibrary + "/Caches/com.example.Editor", 300},
                                                     {kLibrary + "/Caches/small", 5},
                                                     {"virtual:other-library", 40},
                                                     {kLibrary + "/Preferences", 40}}));
  EXPECT_EQ(s.names.at(kLibrary + "/Caches"), "Caches");
  EXPECT_EQ(s.names.at("virtual:other-library"), "Other Library Data");
  EXPECT_EQ(s.names.at(kLibrary + "/Caches/com.example.Editor"), "com.example.Editor");
}

TEST(RecordSnapshotTest, RepeatedPathKeepsTheLaterValue) {
  // The path /a/x occurs in both categories. Sizes and names are keyed by path, so the second
  // visit replaces the first: 20 bytes and "Later", not a sum of 30.
  const Entry first = named(folder("/a", {file("/a/x", 10)}), "First");
  const Entry second = named(folder("/b", {named(file("/a/x", 20), "Later")}), "Second");
  const StorageSnapshot s = makeSnapshot(systemRoot({first, second}), 0, 0);
  EXPECT_EQ(s.sizes.at("/a/x"), 20);
  EXPECT_EQ(s.names.at("/a/x"), "Later");
}

TEST(RecordSnapshotTest, AutomaticSnapshotsAreWeekly) {
  std::vector<StorageSnapshot> snapshots;
  struct Scan {
    Date when;
    bool records;
  };
  // Order matters, because each scan is judged against the history left by the ones before it. The
  // second falls almost seven days after the first but in the same week; the third comes one
  // second later and opens a new one.
  const Scan scans[] = {
      {utc(2024, 3, 24, 23, 0, 1), true},     // Monday 00:00:01 CET
      {utc(2024, 3, 31, 21, 59, 59), false},  // Sunday 23:59:59 CEST, same week
      {utc(2024, 3, 31, 22, 0, 0), true},     // the next Monday
  };
  for (const Scan& scan : scans) {
    SnapshotRecording recording = recordSnapshot(snapshots, sampleRoot(), scan.when, false, kZone);
    EXPECT_EQ(recording.recorded, scan.records);
    if (!recording.recorded) {
      // A refused scan must hand back the history untouched, since the loop goes on with whatever
      // list it receives.
      EXPECT_EQ(recording.snapshots, snapshots);
    }
    snapshots = std::move(recording.snapshots);
  }
  EXPECT_EQ(snapshots.size(), 2u);
}

TEST(RecordSnapshotTest, OnlyCurrentScopeSnapshotsTakeTheWeek) {
  const Date now = utc(2024, 3, 27, 10);
  for (std::optional<int64_t> scope : {std::optional<int64_t>{}, std::optional<int64_t>{1}}) {
    // The old snapshot is an hour older and has the same week key, so it would block the new one
    // if the scope version were ignored. A missing version and version 1 are both tried.
    StorageSnapshot old = makeSnapshot(sampleRoot(), now - 3600, *isoWeekStart(now, kZone));
    old.scopeVersion = scope;
    const SnapshotRecording recording = recordSnapshot({old}, sampleRoot(), now, false, kZone);
    EXPECT_TRUE(recording.recorded);
    EXPECT_EQ(recording.snapshots.size(), 2u);
  }
}

TEST(RecordSnapshotTest, ManualSnapshotsAlwaysAppend) {
  const Date now = utc(2024, 3, 27, 10);
  std::vector<StorageSnapshot> snapshots = recordSnapshot({}, sampleRoot(), now, false, kZone).snapshots;
  // The manual flag skips the weekly check: both scans fall in the week already taken by the first
  // snapshot, one and two seconds after it. They share that week key but still get ids of their
  // own.
  for (int i = 1; i <= 2; ++i) {
    SnapshotRecording recording = recordSnapshot(snapshots, sampleRoot(), now + i, true, kZone);
    EXPECT_TRUE(recording.recorded);
    snapshots = std::move(recording.snapshots);
  }
  ASSERT_EQ(snapshots.size(), 3u);
  EXPECT_NE(snapshots[1].id, snapshots[2].id);
  EXPECT_EQ(snapshots[2].week, snapshots[0].week);
}

TEST(RecordSnapshotTest, KeepsTheLatest120) {
  std::vector<StorageSnapshot> snapshots;
  // The loop index serves as date and week, giving 120 distinct snapshots from oldest to newest.
  // One more makes 121, so the first is dropped and the former second one moves to the front.
  for (int i = 0; i < 120; ++i) snapshots.push_back(makeSnapshot(sampleRoot(), i, i));
  // Taken before recording, because the snapshot is later looked for by id at the front of the
  // trimmed list.
  const Uuid second = snapshots[1].id;
  const SnapshotRecording recording = recordSnapshot(snapshots, sampleRoot(), utc(2024, 3, 27), true, kZone);
  ASSERT_EQ(recording.snapshots.size(), 120u);
  EXPECT_EQ(recording.snapshots.front().id, second);
  EXPECT_EQ(recording.snapshots.back().date, utc(2024, 3, 27));
}

TEST(RecordSnapshotTest, WithoutAWeekTheInstantItselfIsTheKey) {
  const Date now = utc(2024, 3, 27, 10);
  // The unknown zone yields no week start, so the scan time itself becomes the key. Repeating the
  // scan at the same instant finds that key taken and records nothing.
  const SnapshotRecording first = recordSnapshot({}, sampleRoot(), now, false, "Nowhere/Atlantis");
  ASSERT_EQ(first.snapshots.size(), 1u);
  EXPECT_EQ(first.snapshots[0].week, now);
  EXPECT_FALSE(recordSnapshot(first.snapshots, sampleRoot(), now, false, "Nowhere/Atlantis").recorded);
}

// Snapshots for the history views: sizes of items given as (path, bytes).
StorageSnapshot snapshotOf(std::map<std::string, int64_t> items, std::optional<int64_t> scope = 2) {
  StorageSnapshot s;
  s.id = Uuid::random();
  s.categoryPaths = {"/L/Caches"};
  s.sizes = std::move(items);
  // Set after the items so that none of them can replace it. The size is far above any item's, so
  // a category that slipped into a growth list would stand out.
  s.sizes["/L/Caches"] = 999'000'000'000;
  s.names["/L/Caches"] = "Caches";
  s.scopeVersion = scope;
  return s;
}

TEST(HistoryViewsTest, ChosenFallsBackToTheNewest) {
  // The contents are equal, so the random ids are all that tells the three apart.
  const std::vector<StorageSnapshot> list = {snapshotOf({}), snapshotOf({}), snapshotOf({})};
  EXPECT_EQ(chosenSnapshot({}, std::nullopt), std::nullopt);
  EXPECT_EQ(chosenSnapshot(list, std::nullopt)->id, list[2].id);
  // An id that is not in the list, such as that of a snapshot since dropped, is treated like no
  // choice at all.
  EXPECT_EQ(chosenSnapshot(list, Uuid::random())->id, list[2].id);
  EXPECT_EQ(chosenSnapshot(list, list[1].id)->id, list[1].id);
  EXPECT_EQ(previousSnapshot(list, list[1].id)->id, list[0].id);
  EXPECT_EQ(previousSnapshot(list, std::nullopt)->id, list[1].id);
  // The oldest has no previous one, and a single snapshot shows no growth.
  EXPECT_EQ(previousSnapshot(list, list[0].id), std::nullopt);
  EXPECT_TRUE(snapshotGrowth(std::vector<StorageSnapshot>{snapshotOf({{"/L/Caches/a", 5}})}, std::nullopt).empty());
}

TEST(HistoryViewsTest, PreviousNeedsTheSameScopeVersionAndLooksNoFurther) {
  struct Case {
    std::optional<int64_t> before;
    std::optional<int64_t> chosen;
    bool previous;
  };
  const Case cases[] = {{2, 2, true},
                        {std::nullopt, std::nullopt, true},
                        {std::nullopt, 2, false},
                        {2, std::nullopt, false},
                        {1, 2, false}};
  for (const Case& c : cases) {
    // The oldest snapshot has scope version 2. With versions 1 and 2 after it, a search that
    // skipped the mismatch would reach it and find a match, but the result must be empty.
    const std::vector<StorageSnapshot> list = {snapshotOf({}, 2), snapshotOf({}, c.before), snapshotOf({}, c.chosen)};
    EXPECT_EQ(previousSnapshot(list, std::nullopt).has_value(), c.previous);
    // Empty in each case: either there is nothing to compare with, or the two snapshots hold the
    // same sizes.
    EXPECT_EQ(snapshotGrowth(list, std::nullopt).empty(), true);
  }
}

TEST(HistoryViewsTest, GrowthListsItemsThatGrewLargestFirst) {
  const int64_t gb = 1'000'000'000;
  StorageSnapshot before =
      snapshotOf({{"/L/Caches/grew", 2 * gb}, {"/L/Caches/shrank", 5}, {"/L/Caches/same", 7}, {"/L/Caches/gone", 9}});
  // Makes the category appear to grow from 1 byte to 999 GB, more than any item, so the test can
  // show that categories are left out.
  before.sizes["/L/Caches"] = 1;
  StorageSnapshot after =
      snapshotOf({{"/L/Caches/grew", 3 * gb}, {"/L/Caches/shrank", 4}, {"/L/Caches/same", 7}, {"/L/Caches/new", 10}});
  after.names["/L/Caches/grew"] = "Grew";
  // The newer snapshot comes first. "grew" gains 3 - 2 = 1 GB, and "new" is absent from the older
  // one, so its 10 bytes count in full. Items that shrank, stayed equal or vanished are left out.
  const std::vector<ItemGrowth> growth = snapshotGrowth(after, before);
  // The category grew most but is never listed; a missing name falls back to
  // the last path component.
  EXPECT_EQ(growth, (std::vector<ItemGrowth>{{"Grew", gb}, {"new", 10}}));
  EXPECT_TRUE(snapshotGrowth(after, std::nullopt).empty());
}

}  // namespace
}  // namespace volmira
