// The Duplicates page before, during and after a comparison.
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "PageHarness.h"
#include "PageTestData.h"
#include "scan/SizeText.h"

namespace volmira::testing {
namespace {

// Runs a real comparison over the sample library, from the page's first text to the finished
// group, with the button as the only trigger.
TEST(DuplicatesPage, FindsTheIdenticalPairAndMarksOneCopyToKeep) {
  ModelFixture fixture;
  writeSampleLibrary(fixture);
  BrowserModel& model = fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/DuplicatesPage.qml")));
  EXPECT_EQ(harness.text(QStringLiteral("duplicatesEmpty")),
            QStringLiteral("Start a comparison to see matching files."));
  EXPECT_EQ(harness.text(QStringLiteral("duplicatesProgress")), QString());

  harness.click(harness.find(QStringLiteral("findDuplicatesButton")));
  // The comparison goes on after the click, and its end is seen in duplicateScanning() turning
  // false. settle() then lets the page take in the result before its texts are read.
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.duplicateScanning(); }));
  harness.settle();
  EXPECT_EQ(harness.text(QStringLiteral("duplicatesProgress")), QStringLiteral("Comparison complete."));
  // front() on an empty list would be undefined behaviour, so the test stops here unless there is
  // exactly one group.
  ASSERT_EQ(model.duplicateGroups().size(), 1u);
  const DuplicateGroup& group = model.duplicateGroups().front();
  EXPECT_EQ(
      harness.texts(QStringLiteral("duplicateGroupHeader")),
      QStringList{QStringLiteral("2 identical files · up to ") + QString::fromStdString(sizeText(group.estimate()))});

  // Exactly one "KEEP THIS COPY", under the row of the preserved (shorter) path.
  QList<QQuickItem*> keep = harness.findAll(QStringLiteral("keepThisCopy"));
  ASSERT_EQ(keep.size(), 1);
  EXPECT_EQ(keep.front()->property("text").toString(), QStringLiteral("KEEP THIS COPY"));
  // The label does not name its file, so the test goes by layout: the first child of the label's
  // parent is the row of the file it belongs to.
  QQuickItem* column = keep.front()->parentItem();
  QQuickItem* row = column->childItems().front();
  EXPECT_EQ(row->property("entry").value<ui::EntryValue>().path(),
            QString::fromStdString(fixture.library() + "/Caches/com.example.Editor/copy.bin"));
  EXPECT_EQ(harness.find(QStringLiteral("duplicatesEmpty")), nullptr);
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

// The empty text depends on how the last comparison ended, which is read from the progress text. A
// completed one counts even with more words after it, as in the third case; a cancelled one is
// treated like none at all.
TEST(DuplicatesPage, EmptyTextTellsACompletedComparisonFromNone) {
  struct Case {
    const char* progress;
    const char* expected;
  };
  const Case cases[] = {
      {"", "Start a comparison to see matching files."},
      {"Comparison complete.", "No identical files found."},
      {"Comparison complete. 2 files kept in iCloud, not on this Mac, were left out.", "No identical files found."},
      {"Duplicate scan cancelled.", "Start a comparison to see matching files."},
  };
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  model.setTrail({sampleRoot(1000)});
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/DuplicatesPage.qml")));
  for (const Case& c : cases) {
    // Only the progress text is set and no comparison runs, so the group list stays empty and the
    // empty text is on the page in each case.
    model.setDuplicateProgress(QString::fromUtf8(c.progress));
    harness.settle();
    EXPECT_EQ(harness.text(QStringLiteral("duplicatesEmpty")), QString::fromUtf8(c.expected)) << c.progress;
    EXPECT_EQ(harness.text(QStringLiteral("duplicatesProgress")), QString::fromUtf8(c.progress));
  }
}

// The running state is set by hand, so the test does not have to catch a real comparison midway.
// The find and cancel buttons take each other's place: while comparing only Cancel exists, and
// afterwards only the find button.
TEST(DuplicatesPage, WhileComparingShowsProgressAndCancel) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  model.setDuplicateScanning(true);
  model.setDuplicateProgress(QStringLiteral("Comparing 1,234 of 5,000 files…"));
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/DuplicatesPage.qml")));
  EXPECT_NE(harness.find(QStringLiteral("duplicatesProgressIndicator")), nullptr);
  EXPECT_EQ(harness.find(QStringLiteral("findDuplicatesButton")), nullptr);
  EXPECT_EQ(harness.text(QStringLiteral("cancelDuplicatesButton")), QStringLiteral("Cancel"));
  EXPECT_EQ(harness.text(QStringLiteral("duplicatesProgress")), QStringLiteral("Comparing 1,234 of 5,000 files…"));
  model.setDuplicateScanning(false);
  harness.settle();
  EXPECT_EQ(harness.find(QStringLiteral("cancelDuplicatesButton")), nullptr);
  EXPECT_NE(harness.find(QStringLiteral("findDuplicatesButton")), nullptr);
}

}  // namespace
}  // namespace volmira::testing
