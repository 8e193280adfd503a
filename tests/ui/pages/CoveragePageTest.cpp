// The Scan Coverage page: the scanned total, the System Settings field kept
// on every keystroke, the difference line and the unreadable locations.
#include <QTest>

#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "PageHarness.h"
#include "PageTestData.h"
#include "scan/SizeText.h"
#include "store/PreferenceKeys.h"

namespace volmira::testing {
namespace {

TEST(CoveragePage, BeforeTheFirstScanShowsZeroAndNoUnreadableLocations) {
  ModelFixture fixture;
  PageHarness harness(fixture.makeModel());
  ASSERT_TRUE(harness.load(QStringLiteral("pages/CoveragePage.qml")));
  EXPECT_EQ(harness.text(QStringLiteral("scannedTotal")), QStringLiteral("Scanned locations total Zero KB"));
  EXPECT_EQ(harness.text(QStringLiteral("unreadableHeader")), QStringLiteral("Unreadable locations (0)"));
  EXPECT_EQ(harness.text(QStringLiteral("noUnreadable")), QStringLiteral("No unreadable locations were recorded."));
  EXPECT_EQ(harness.find(QStringLiteral("reconciliationDifference")), nullptr);
  EXPECT_EQ(harness.find(QStringLiteral("reportedField"))->property("placeholderText").toString(),
            QStringLiteral("System Settings value in GB"));
  EXPECT_EQ(harness.text(QStringLiteral("inspectFolderButton")), QStringLiteral("Inspect Folder\u2026"));
  EXPECT_EQ(harness.text(QStringLiteral("coverageDescription")),
            QStringLiteral("This includes app-managed Library data and macOS data assets. Apple\u2019s category can "
                           "differ. Unreadable contents have unknown size. Personal Mail, Messages, Photos, cloud "
                           "files, Accounts and Keychains folders are excluded from the default scan."));
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

TEST(CoveragePage, TypedValueIsStoredOnEveryKeystrokeAndComparedWithADecimalComma) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  model.setTrail({sampleRoot(250'000'000)});
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/CoveragePage.qml")));
  EXPECT_EQ(harness.text(QStringLiteral("scannedTotal")),
            QStringLiteral("Scanned locations total ") + QString::fromStdString(sizeText(250'000'000)));

  std::vector<std::string> stored;
  harness.type(harness.find(QStringLiteral("reportedField")), QStringLiteral("1,5"), [&] {
    stored.push_back(fixture.preferences->text(kReportedSystemDataKey).value_or("<none>"));
  });
  EXPECT_EQ(stored, (std::vector<std::string>{"1", "1,", "1,5"}));
  EXPECT_EQ(model.reportedGB(), QStringLiteral("1,5"));
  EXPECT_EQ(harness.text(QStringLiteral("reconciliationDifference")), QStringLiteral("macOS minus scan: 1.25 GB"));

  // Erasing to a value that is not positive hides the line again.
  QTest::keyClick(&harness.window(), Qt::Key_Backspace);
  QTest::keyClick(&harness.window(), Qt::Key_Backspace);
  QTest::keyClick(&harness.window(), Qt::Key_Backspace);
  harness.type(harness.find(QStringLiteral("reportedField")), QStringLiteral("0"));
  EXPECT_EQ(fixture.preferences->text(kReportedSystemDataKey), std::optional<std::string>("0"));
  EXPECT_EQ(harness.find(QStringLiteral("reconciliationDifference")), nullptr);
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

TEST(CoveragePage, StoredValueIsShownAgainAfterARestart) {
  ModelFixture fixture;
  fixture.preferences->setText(kReportedSystemDataKey, "0,25");
  BrowserModel& model = fixture.makeModel();
  model.setTrail({sampleRoot(250'000'000)});
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/CoveragePage.qml")));
  EXPECT_EQ(harness.text(QStringLiteral("reportedField")), QStringLiteral("0,25"));
  EXPECT_EQ(harness.text(QStringLiteral("reconciliationDifference")), QStringLiteral("macOS minus scan: 0.00 GB"));
}

TEST(CoveragePage, ListsUnreadableLocationsAndReadsOneAgain) {
  ModelFixture fixture;
  writeSampleLibrary(fixture);
  BrowserModel& model = fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());
  const std::string readable = fixture.library() + "/Caches/com.example.Editor";
  model.setUnreadablePaths({"/private/var/db/a", "/private/var/db/b", readable});
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/CoveragePage.qml")));
  EXPECT_EQ(harness.text(QStringLiteral("unreadableHeader")), QStringLiteral("Unreadable locations (3)"));
  QList<QQuickItem*> rows = harness.findAll(QStringLiteral("unreadableRow"));
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(harness.find(QStringLiteral("noUnreadable")), nullptr);

  // The third row's path has become readable: inspecting it drops it from the list.
  QList<QQuickItem*> buttons = harness.findAll(QStringLiteral("inspectPathButton"));
  ASSERT_EQ(buttons.size(), 3);
  harness.click(buttons[2]);
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.busy() && model.unreadablePaths().size() == 2; }));
  harness.settle();
  EXPECT_EQ(harness.text(QStringLiteral("unreadableHeader")), QStringLiteral("Unreadable locations (2)"));
  EXPECT_EQ(harness.findAll(QStringLiteral("unreadableRow")).size(), 2);
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace volmira::testing
