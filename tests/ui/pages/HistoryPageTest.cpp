// The History page: the picker past 12 snapshots, the last 12 in the chart,
// the chosen snapshot's total and what grew.
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "PageHarness.h"
#include "PageTestData.h"
#include "scan/SizeText.h"
#include "ui/analysis/HistoryView.h"

namespace volmira::testing {
namespace {

// Builds the list oldest first, one week apart, so the newest is at the back. Each holds one item
// that grows by 1,000,000 bytes a week: a count of 3 gives 1, 2 and 3 million bytes.
SnapshotList weeklySnapshots(int count) {
  SnapshotList snapshots;
  for (int i = 0; i < count; ++i)
    snapshots.push_back(sampleSnapshot(kSampleDate + i * 7 * 86400.0, {{"/a/item", 1'000'000 * (i + 1)}}));
  return snapshots;
}

// Reads the snapshot id from the data behind each visible bar, in tree order, so a comparison
// checks both which bars are drawn and their order.
QStringList barIds(PageHarness& harness) {
  QStringList ids;
  for (QQuickItem* bar : harness.findAll(QStringLiteral("snapshotBar")))
    ids.append(bar->property("modelData").toMap().value(QStringLiteral("id")).toString());
  return ids;
}

// Ids from index `first` to the end; a `first` equal to the size gives an empty list.
QStringList idsOf(const SnapshotList& snapshots, size_t first) {
  QStringList ids;
  for (size_t i = first; i < snapshots.size(); ++i) ids.append(QString::fromStdString(snapshots[i].id.text()));
  return ids;
}

TEST(HistoryPage, PickerAppearsOnlyPastTwelveSnapshotsAndTheChartShowsTheLastTwelve) {
  // 12 and 13 sit on either side of the limit, so an error of one in the page's comparison fails
  // here.
  for (int count : {1, 12, 13, 30}) {
    SCOPED_TRACE(count);
    ModelFixture fixture;
    BrowserModel& model = fixture.makeModel();
    SnapshotList snapshots = weeklySnapshots(count);
    model.setSnapshots(snapshots);
    PageHarness harness(model);
    ASSERT_TRUE(harness.load(QStringLiteral("pages/HistoryPage.qml")));
    // Capping at the list's size keeps the unsigned subtraction below from wrapping: 1 snapshot
    // starts at 1 - 1 = 0, while 30 start at 30 - 12 = 18 and expect indices 18 to 29.
    size_t shown = std::min<size_t>(snapshots.size(), 12);
    EXPECT_EQ(barIds(harness), idsOf(snapshots, snapshots.size() - shown));
    QQuickItem* picker = harness.find(QStringLiteral("snapshotPicker"));
    if (count <= 12) {
      EXPECT_EQ(picker, nullptr);
      continue;
    }
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->property("count").toInt(), count);
    // Newest first, the newest chosen.
    EXPECT_EQ(picker->property("currentIndex").toInt(), 0);
    // The picker runs opposite to the model's list: its row 0 is the last snapshot in the vector.
    EXPECT_EQ(picker->property("currentValue").toString(), QString::fromStdString(snapshots.back().id.text()));
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
  }
}

TEST(HistoryPage, ClickingABarChoosesItsSnapshotAndAZeroTotalStillDrawsTwoPoints) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  // No items makes a total of zero, the case where a bar scaled to its total alone would have no
  // height.
  SnapshotList snapshots = {sampleSnapshot(kSampleDate, {}),
                            sampleSnapshot(kSampleDate + 7 * 86400, {{"/a/item", 5'000'000}})};
  model.setSnapshots(snapshots);
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/HistoryPage.qml")));
  QList<QQuickItem*> fills = harness.findAll(QStringLiteral("snapshotBarFill"));
  ASSERT_EQ(fills.size(), 2);
  // The fills are scaled to the largest total, which gets 100 points, while the empty snapshot
  // keeps a minimum of 2.
  EXPECT_DOUBLE_EQ(fills[0]->height(), 2.0);
  EXPECT_DOUBLE_EQ(fills[1]->height(), 100.0);
  EXPECT_EQ(harness.text(QStringLiteral("chosenSnapshotTotal")), QString::fromStdString(sizeText(5'000'000)));
  EXPECT_EQ(harness.text(QStringLiteral("growthHeadline")), QStringLiteral("Growth since previous snapshot"));
  EXPECT_EQ(harness.texts(QStringLiteral("growthIncrease")),
            QStringList{QStringLiteral("+") + QString::fromStdString(sizeText(5'000'000))});

  // Bar 0 is the oldest snapshot. It has no earlier one to compare with, so choosing it must swap
  // the headline and remove the growth list that the newest one showed.
  harness.click(harness.findAll(QStringLiteral("snapshotBar"))[0]);
  ASSERT_TRUE(model.selectedSnapshot().has_value());
  EXPECT_EQ(*model.selectedSnapshot(), snapshots[0].id);
  EXPECT_EQ(harness.text(QStringLiteral("chosenSnapshotTotal")), QStringLiteral("Zero KB"));
  EXPECT_EQ(harness.text(QStringLiteral("growthHeadline")), QStringLiteral("Save another snapshot to see growth."));
  EXPECT_EQ(harness.find(QStringLiteral("growthList")), nullptr);
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

TEST(HistoryPage, OneSnapshotShowsItsTotalAndNoGrowthList) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  model.setSnapshots({sampleSnapshot(kSampleDate, {{"/a/item", 3'000'000'000}})});
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/HistoryPage.qml")));
  EXPECT_EQ(harness.text(QStringLiteral("chosenSnapshotTotal")), QStringLiteral("3 GB"));
  EXPECT_EQ(harness.text(QStringLiteral("growthHeadline")), QStringLiteral("Save another snapshot to see growth."));
  EXPECT_EQ(harness.find(QStringLiteral("growthList")), nullptr);
  // No tree yet: nothing to save a snapshot of.
  EXPECT_EQ(harness.find(QStringLiteral("saveSnapshotButton")), nullptr);
  // A root in the trail is enough to bring up the button; the bindings need the settle that
  // follows before it can be looked up.
  model.setTrail({sampleRoot(10)});
  harness.settle();
  EXPECT_EQ(harness.text(QStringLiteral("saveSnapshotButton")), QStringLiteral("Save Snapshot"));
}

TEST(HistoryView, GrowthIsCutAtFiftyRowsLargestFirst) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  std::vector<std::pair<std::string, int64_t>> before, after;
  // Item i grows by 1000 * (i + 1) bytes, so no two grow equally and the order is fixed. item59
  // leads with 60,000, item10 is the fiftieth with 11,000, and item9 down to item0 fall off.
  for (int i = 0; i < 60; ++i) {
    before.push_back({"/a/item" + std::to_string(i), 1000});
    after.push_back({"/a/item" + std::to_string(i), 1000 + 1000 * (i + 1)});
  }
  model.setSnapshots({sampleSnapshot(kSampleDate, before), sampleSnapshot(kSampleDate + 86400, after)});
  ui::HistoryView view;
  view.setModel(&model);
  QVariantList growth = view.growth();
  ASSERT_EQ(growth.size(), 50);
  EXPECT_EQ(growth.front().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("item59"));
  EXPECT_EQ(growth.back().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("item10"));
}

}  // namespace
}  // namespace volmira::testing
