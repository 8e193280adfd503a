/*
 * Checks how trackGrowth compares a hand-built Caches tree with a stored baseline and turns large
 * growth into alerts, and how dismissGrowth takes one alert out again. The growth tests build a
 * tree with rootWith, mostly pair it with baselineOf, and inspect the returned alerts, the raised
 * count and the next baseline. Baselines are keyed by lower-case group ids such as "editor", while
 * alerts carry display names such as "Editor". History passes through arguments and results, so a
 * run of scans must feed the returned baseline and alerts into the next call.
 */
#include <gtest/gtest.h>

#include "TreeFixtures.h"
#include "analysis/Growth.h"

namespace volmira {
namespace {

using testing::file;
using testing::folder;
using testing::named;
using testing::systemRoot;

const std::string kCaches = "/Users/u/Library/Caches";

// A root whose Caches category holds one item per (name, bytes).
Entry rootWith(const std::vector<std::pair<std::string, int64_t>>& items) {
  std::vector<Entry> children;
  for (const auto& [name, bytes] : items) children.push_back(file(kCaches + "/" + name, bytes));
  return systemRoot({named(folder(kCaches, children), "Caches")});
}

// The default scope version of 2 is the one trackGrowth writes into new baselines, so sizes are
// compared; passing 1 makes a baseline from an older scope. Each group's id doubles as its name.
GrowthBaseline baselineOf(const std::map<std::string, int64_t>& sizes, int64_t scopeVersion = 2) {
  GrowthBaseline baseline;
  baseline.date = 100;
  baseline.sizes = sizes;
  for (const auto& [id, size] : sizes) baseline.names[id] = id;
  baseline.scopeVersion = scopeVersion;
  return baseline;
}

// The random id keeps alerts apart even when their other fields agree, which dismissal by id
// relies on.
GrowthAlert oldAlert(const std::string& name) { return GrowthAlert{Uuid::random(), name, 1, 1}; }

TEST(TrackGrowthTest, RaisesAtTwoDecimalGigabytesAndNotBelow) {
  struct Case {
    int64_t now;
    int64_t before;
    bool alert;
  };
  const Case cases[] = {
      {5'000'000'000, 3'000'000'000, true},
      {4'999'999'999, 3'000'000'000, false},
      {2'000'000'000, 0, true},
      {1'999'999'999, 0, false},
      // 2 × 2^30 is more than enough; the threshold is decimal.
      {3'000'000'000 + 2'147'483'648, 3'000'000'000, true},
  };
  for (const Case& c : cases) {
    // The item "com.example.Editor" falls into group "editor", so the baseline entry is found and
    // subtracted. In the second case 4,999,999,999 - 3,000,000,000 leaves 1,999,999,999, one byte
    // short of an alert.
    const GrowthCheck check =
        trackGrowth(rootWith({{"com.example.Editor", c.now}}), baselineOf({{"editor", c.before}}), {}, 500);
    // Stops the test on a wrong count, because alerts[0] is read below.
    ASSERT_EQ(check.alerts.size(), c.alert ? 1u : 0u) << c.now << " from " << c.before;
    EXPECT_EQ(check.raised, check.alerts.size());
    if (c.alert) {
      EXPECT_EQ(check.alerts[0].name, "Editor");
      EXPECT_EQ(check.alerts[0].increase, c.now - c.before);
      EXPECT_EQ(check.alerts[0].date, 500);
    }
  }
}

TEST(TrackGrowthTest, NewGroupCountsInFull) {
  const GrowthCheck check =
      trackGrowth(rootWith({{"com.example.Editor", 2'500'000'000}}), baselineOf({{"other", 1}}), {}, 500);
  // The baseline knows "other" but not "editor", so nothing is subtracted and the whole size is
  // the increase.
  ASSERT_EQ(check.alerts.size(), 1u);
  EXPECT_EQ(check.alerts[0].increase, 2'500'000'000);
}

TEST(TrackGrowthTest, GrowthIsMeasuredFromScanToScan) {
  std::optional<GrowthBaseline> baseline = baselineOf({{"editor", 1'000'000'000}});
  std::vector<GrowthAlert> alerts;
  // Each step adds 1.5 GB and stays below the threshold, although the total from 1 GB to 4 GB is 3
  // GB. Measuring from the first baseline would raise an alert on the second pass.
  for (int64_t size : {2'500'000'000LL, 4'000'000'000LL}) {
    GrowthCheck check = trackGrowth(rootWith({{"com.example.Editor", size}}), baseline, alerts, 500);
    EXPECT_EQ(check.raised, 0u);
    EXPECT_EQ(check.baseline.sizes.at("editor"), size);
    baseline = check.baseline;
    alerts = check.alerts;
  }
  EXPECT_TRUE(alerts.empty());
}

TEST(TrackGrowthTest, FirstScanOrOldScopeOnlySetsTheBaseline) {
  const Entry root = rootWith({{"com.example.Editor", 9'000'000'000}, {"Slack", 10}});
  // Neither baseline has an "editor" entry, so comparing at all would report 9 GB of growth.
  // Existing alerts must survive this reset.
  for (const std::optional<GrowthBaseline>& previous :
       {std::optional<GrowthBaseline>{}, std::optional<GrowthBaseline>{baselineOf({}, 1)}}) {
    const GrowthCheck check = trackGrowth(root, previous, {oldAlert("kept")}, 700);
    EXPECT_EQ(check.raised, 0u);
    ASSERT_EQ(check.alerts.size(), 1u);
    EXPECT_EQ(check.alerts[0].name, "kept");
    EXPECT_EQ(check.baseline.date, 700);
    EXPECT_EQ(check.baseline.scopeVersion, 2);
    EXPECT_EQ(check.baseline.sizes, (std::map<std::string, int64_t>{{"editor", 9'000'000'000}, {"slack", 10}}));
    EXPECT_EQ(check.baseline.names, (std::map<std::string, std::string>{{"editor", "Editor"}, {"slack", "Slack"}}));
  }
}

TEST(TrackGrowthTest, UnidentifiedGroupIsNeverTracked) {
  // A bare UUID as a name identifies no app. The baseline holds "unidentified" at 0, so tracking
  // that group would show up as 9 GB of growth.
  const GrowthCheck check = trackGrowth(rootWith({{"3F2504E0-4F89-11D3-9A0C-0305E82C3301", 9'000'000'000}}),
                                        baselineOf({{"unidentified", 0}}), {}, 500);
  EXPECT_TRUE(check.alerts.empty());
  EXPECT_TRUE(check.baseline.sizes.empty());
}

TEST(TrackGrowthTest, NewAlertsComeFirstInGroupOrderAndTheCapDropsTheOldest) {
  std::vector<GrowthAlert> alerts;
  for (int i = 0; i < 100; ++i) alerts.push_back(oldAlert("old " + std::to_string(i)));
  // Two new alerts and 100 old ones make 102, so "old 98" and "old 99" fall off the end. "Large"
  // is passed after "Small" yet must come out first, and "Shrunk" drops from 5 GB to 1 byte and
  // raises nothing.
  const GrowthCheck check = trackGrowth(rootWith({{"Small", 2'100'000'000}, {"Large", 3'000'000'000}, {"Shrunk", 1}}),
                                        baselineOf({{"shrunk", 5'000'000'000}}), alerts, 500);
  EXPECT_EQ(check.raised, 2u);
  ASSERT_EQ(check.alerts.size(), 100u);
  EXPECT_EQ(check.alerts[0].name, "Large");
  EXPECT_EQ(check.alerts[1].name, "Small");
  EXPECT_NE(check.alerts[0].id, check.alerts[1].id);
  EXPECT_EQ(check.alerts[2].name, "old 0");
  EXPECT_EQ(check.alerts[99].name, "old 97");
}

TEST(TrackGrowthTest, NonsensicalBaselineDoesNotOverflow) {
  const GrowthCheck check = trackGrowth(rootWith({{"Editor", 3'000'000'000}}),
                                        baselineOf({{"editor", std::numeric_limits<int64_t>::min()}}), {}, 500);
  ASSERT_EQ(check.alerts.size(), 1u);
  // Subtracting the smallest int64_t from 3,000,000,000 does not fit in int64_t, and signed
  // overflow is undefined, so the increase is capped at the largest value.
  EXPECT_EQ(check.alerts[0].increase, std::numeric_limits<int64_t>::max());
}

TEST(DismissGrowthTest, RemovesExactlyThatAlert) {
  const std::vector<GrowthAlert> alerts = {oldAlert("a"), oldAlert("b"), oldAlert("c")};
  const std::vector<GrowthAlert> left = dismissGrowth(alerts, alerts[1].id);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0], alerts[0]);
  EXPECT_EQ(left[1], alerts[2]);
  // An id that matches no alert leaves the list as it was.
  EXPECT_EQ(dismissGrowth(alerts, Uuid::random()), alerts);
}

}  // namespace
}  // namespace volmira
