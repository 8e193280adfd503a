// The Advanced page: its sections, app groups opening one at a time, the
// reconciliation rows, growth alerts and cleanup reports.
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "PageHarness.h"
#include "PageTestData.h"
#include "analysis/FreeSpace.h"
#include "model/ScanFiles.h"
#include "scan/SizeText.h"
#include "scan/SystemData.h"

namespace volmira::testing {
namespace {

// Looks a section button up by its object name, "segment_" plus the section's value, so "growth"
// finds "segment_growth". The result is null when no such item is on the page, so callers check it
// before clicking.
QQuickItem* segment(PageHarness& harness, const char* value) {
  return harness.find(QStringLiteral("segment_") + QString::fromLatin1(value));
}

// Nothing has been scanned here, so the page opens on its default section, App Storage, with its
// empty text. The section is then changed only by clicks on the page, and each click is checked
// twice: in the model's advancedSection() and in the title the page then shows.
TEST(AdvancedPage, OpensOnAppStorageAndSwitchesSectionsThroughTheModel) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/AdvancedPage.qml")));
  EXPECT_EQ(harness.text(QStringLiteral("advancedTitle")), QStringLiteral("Advanced"));
  EXPECT_EQ(harness.text(QStringLiteral("appStorageTitle")), QStringLiteral("App Storage"));
  EXPECT_EQ(harness.text(QStringLiteral("noAppStorage")), QStringLiteral("No readable app storage found."));

  struct Step {
    const char* segment;
    AdvancedSection section;
    const char* titleObject;
    const char* title;
  };
  // The page already stands on "apps", so that step comes last. In this order each click moves to
  // a section other than the current one, and the last step proves the way back to the first.
  const Step steps[] = {
      {"growth", AdvancedSection::growth, "growthTitle", "Growth Alerts"},
      {"reports", AdvancedSection::reports, "reportsTitle", "Cleanup Reports"},
      {"reconciliation", AdvancedSection::reconciliation, "coverageTitle", "Scan Coverage"},
      {"scan", AdvancedSection::scan, "scanSectionTitle", "Scan"},
      {"apps", AdvancedSection::apps, "appStorageTitle", "App Storage"},
  };
  for (const Step& step : steps) {
    QQuickItem* button = segment(harness, step.segment);
    // Stops the test before a null button reaches click(), and names the section whose button was
    // not found.
    ASSERT_NE(button, nullptr) << step.segment;
    harness.click(button);
    EXPECT_EQ(model.advancedSection(), step.section) << step.segment;
    EXPECT_EQ(harness.text(QString::fromLatin1(step.titleObject)), QString::fromLatin1(step.title));
  }
  QStringList titles;
  // The titles come from each button's modelData, looked up by value, so this checks which title
  // belongs to which value. It does not check the order of the buttons on the screen.
  for (const char* value : {"apps", "reconciliation", "growth", "reports", "scan"})
    titles.append(segment(harness, value)->property("modelData").toMap().value(QStringLiteral("title")).toString());
  EXPECT_EQ(titles, (QStringList{"App Storage", "Reconciliation", "Growth Alerts", "Cleanup Reports", "Scan"}));
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

// The model holds at most one open app in expandedApp(). A click on another header replaces that
// value, and a click on the open header clears it, so two groups can't be open together.
TEST(AdvancedPage, AppGroupsOpenOneAtATime) {
  ModelFixture fixture;
  // The sample files must be on disk before scanAndWait(), because the groups are built from what
  // the scan finds.
  writeSampleLibrary(fixture);
  BrowserModel& model = fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/AdvancedPage.qml")));
  // Both headers are listed while no group is open, and no file row exists until one is.
  EXPECT_EQ(harness.texts(QStringLiteral("appGroupName")), (QStringList{"Editor", "Viewer"}));
  EXPECT_TRUE(harness.findAll(QStringLiteral("rowBody")).isEmpty());

  harness.click(harness.findAll(QStringLiteral("appGroupHeader"))[0]);
  // The model keeps the key "editor", while the header shows the name "Editor". Comparing with the
  // displayed name would fail.
  EXPECT_EQ(model.expandedApp(), OptionalText(QStringLiteral("editor")));
  // Editor's cache folder and its support folder, each with its path.
  EXPECT_EQ(harness.findAll(QStringLiteral("rowBody")).size(), 2);

  // The headers are looked up again for each click, so no pointer from before the list changed is
  // used. The row count stays at 2 because Editor's two rows leave as Viewer's two arrive; with
  // both groups open it would be 4.
  harness.click(harness.findAll(QStringLiteral("appGroupHeader"))[1]);
  EXPECT_EQ(model.expandedApp(), OptionalText(QStringLiteral("viewer")));
  EXPECT_EQ(harness.findAll(QStringLiteral("rowBody")).size(), 2);

  harness.click(harness.findAll(QStringLiteral("appGroupHeader"))[1]);
  EXPECT_EQ(model.expandedApp(), OptionalText());
  EXPECT_TRUE(harness.findAll(QStringLiteral("rowBody")).isEmpty());
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

// The page is loaded first and the model filled afterwards, so the test also covers rows that
// appear and change on a page already open. The section is set on the model before loading, which
// opens the page there without a click.
TEST(AdvancedPage, ReconciliationRowsCountUnreadableLocationsAndMissingAssetsAsZero) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  model.setAdvancedSection(AdvancedSection::reconciliation);
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/AdvancedPage.qml")));
  EXPECT_EQ(harness.find(QStringLiteral("scannedLocationsRow")), nullptr);  // no tree

  // An ordinary child that is not the unclassified assets location. With it alone in the tree the
  // assets row must still read "Zero KB", and its 700 bytes must not be counted there.
  Entry other("/Library", "Shared Library", 700, true, {}, false);
  // The root's 2'000'000'000 bytes are expected as "2 GB", so sizes use decimal units, with 1 GB
  // being 1'000'000'000 bytes.
  model.setTrail({sampleRoot(2'000'000'000, {other})});
  model.setUnreadablePaths({"/a", "/b"});
  // The page is already loaded, so it needs settle() to take in the new trail and paths before its
  // rows are read.
  harness.settle();
  EXPECT_EQ(harness.find(QStringLiteral("scannedLocationsRow"))->property("value").toString(), QStringLiteral("2 GB"));
  EXPECT_EQ(harness.find(QStringLiteral("unclassifiedAssetsRow"))->property("value").toString(),
            QStringLiteral("Zero KB"));
  // Two paths give the count 2. Nothing is known of their contents, so the row says the size is
  // unknown instead of showing a zero.
  EXPECT_EQ(harness.find(QStringLiteral("unreadableLocationsRow"))->property("value").toString(),
            QStringLiteral("2 · size unknown"));

  // This child sits at the path that systemRootLocation() gives for kUnclassifiedAssetsRoot. Once
  // it is in the tree, the assets row goes from "Zero KB" to its 5'000'000 bytes, while the other
  // child remains beside it.
  Entry assets(systemRootLocation(kUnclassifiedAssetsRoot), "macOS Assets (unclassified)", 5'000'000, true, {}, false);
  model.setTrail({sampleRoot(2'000'000'000, {other, assets})});
  harness.settle();
  EXPECT_EQ(harness.find(QStringLiteral("unclassifiedAssetsRow"))->property("value").toString(),
            QString::fromStdString(sizeText(5'000'000)));
  // The embedded coverage page is whole, with its own field.
  EXPECT_NE(harness.find(QStringLiteral("reportedField")), nullptr);
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

TEST(AdvancedPage, DismissingTheOnlyGrowthAlertLeavesTheEmptyText) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  model.setAdvancedSection(AdvancedSection::growth);
  // A default-constructed QLocale takes the current default, so this keeps the old one for the end
  // of the test. The default is then fixed before the page loads, because the expected date and
  // time are written in the United States form.
  QLocale previous;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // The growth of 2'500'000'000 bytes is shown as "+2.5 GB", followed by the alert's date.
  model.setGrowthAlerts({{Uuid::random(), "Editor", 2'500'000'000, kSampleDate}});
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/AdvancedPage.qml")));
  EXPECT_EQ(harness.texts(QStringLiteral("growthAlertName")), QStringList{"Editor"});
  // The character before "PM" is a narrow no-break space (U+202F). An ordinary space there would
  // not compare equal.
  EXPECT_EQ(harness.texts(QStringLiteral("growthAlertDetail")),
            QStringList{QStringLiteral("+2.5 GB · 1/5/2025, 3:04\u202fPM")});
  harness.click(harness.find(QStringLiteral("dismissAlertButton")));
  // Dismissing takes the alert out of the model itself, not just off the page; the empty text
  // follows from the emptied list.
  EXPECT_TRUE(model.growthAlerts().empty());
  EXPECT_EQ(harness.text(QStringLiteral("noGrowthAlerts")), QStringLiteral("No growth alerts."));
  QLocale::setDefault(previous);
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

TEST(AdvancedPage, CleanupReportsShowTheObservedChangeWithItsSign) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  model.setAdvancedSection(AdvancedSection::reports);
  const Uuid measured = Uuid::random();
  // After the item count and allocated size come the free bytes before and after, the time of
  // measurement, and optionally the freed bytes. The change is after minus before: the first
  // report gives 950 - 1000 = -50. The third lacks the "before" figure and the fourth the "after"
  // one, so neither has a change to show. Only the first and third carry a measurement time.
  model.setCleanupReports({
      {measured, kSampleDate, 2, 8192, 1000, 950, kSampleDate + 60},
      {Uuid::random(), kSampleDate, 1, 4096, 1000, 1000, std::nullopt},
      {Uuid::random(), kSampleDate, 3, 12'000, std::nullopt, 5000, kSampleDate},
      {Uuid::random(), kSampleDate, 1, 10, 1000, std::nullopt, std::nullopt},
      // Freed bytes recorded: they are the estimate; equal to the allocated size they say nothing more.
      {Uuid::random(), kSampleDate, 1, 8192, 1000, 1000, std::nullopt, 4096},
      {Uuid::random(), kSampleDate, 1, 8192, 1000, 1000, std::nullopt, 8192},
  });
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/AdvancedPage.qml")));
  // The fifth report has 4096 freed bytes against 8192 allocated, so both figures are named. The
  // sixth has 8192 for both, so its summary has the same short form as the reports without freed
  // bytes.
  EXPECT_EQ(harness.texts(QStringLiteral("reportSummary")),
            (QStringList{QStringLiteral("2 items · ") + QString::fromStdString(sizeText(8192)) + " estimated",
                         QStringLiteral("1 items · ") + QString::fromStdString(sizeText(4096)) + " estimated",
                         QStringLiteral("3 items · ") + QString::fromStdString(sizeText(12'000)) + " estimated",
                         QStringLiteral("1 items · ") + QString::fromStdString(sizeText(10)) + " estimated",
                         QStringLiteral("1 items · ") + QString::fromStdString(sizeText(4096)) + " estimated of " +
                             QString::fromStdString(sizeText(8192)) + " allocated",
                         QStringLiteral("1 items · ") + QString::fromStdString(sizeText(8192)) + " estimated"}));
  // A loss is written with the minus sign U+2212, not a hyphen. No change at all, 1000 against
  // 1000, still counts as a measurement and reads "+Zero KB", which keeps it apart from a report
  // that lacks one of its figures.
  EXPECT_EQ(
      harness.texts(QStringLiteral("reportChange")),
      (QStringList{
          QStringLiteral("Observed free-space change: \u221250 bytes"),
          QStringLiteral("Observed free-space change: +Zero KB"), QStringLiteral("Free-space measurement unavailable."),
          QStringLiteral("Free-space measurement unavailable."), QStringLiteral("Observed free-space change: +Zero KB"),
          QStringLiteral("Observed free-space change: +Zero KB")}));
  // "Measured …" only where a measurement time exists, whatever it found.
  EXPECT_EQ(harness.findAll(QStringLiteral("reportMeasured")).size(), 2);

  // Index 1 is the second report, which had no measurement time. Measuring it again fills in the
  // time and keeps its "before" figure of 1000, so the change is still counted from the cleanup.
  // The first report keeps its 950, and the number of "Measured" lines rises from 2 to 3.
  harness.click(harness.findAll(QStringLiteral("measureAgainButton"))[1]);
  ASSERT_TRUE(model.cleanupReports()[1].measuredAt.has_value());
  EXPECT_EQ(model.cleanupReports()[1].freeBefore, std::optional<int64_t>(1000));
  EXPECT_EQ(model.cleanupReports()[0].freeAfter, std::optional<int64_t>(950));
  EXPECT_EQ(harness.findAll(QStringLiteral("reportMeasured")).size(), 3);
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

// Files of the scan that macOS marks purgeable are counted beside the
// volume's figure, and alone where the volume names none.
TEST(AdvancedPage, CleanupReportsCountPurgeableFilesBesideTheVolumeFigure) {
  ModelFixture fixture;
  platform::VolumeCapacity capacity{1'000'000'000, 5'000'000'000};
  // The lambda captures capacity by reference, so assigning to the variable later changes what the
  // next query returns without installing a new function.
  fixture.capacity = [&](const std::string&) { return capacity; };
  BrowserModel& model = fixture.makeModel();
  model.setAdvancedSection(AdvancedSection::reports);
  model.setCleanupReports({{Uuid::random(), kSampleDate, 1, 4096, 1000, 1000, std::nullopt}});
  // Builds one file entry under the Caches folder. The purgeable mark has to go in through
  // EntryFields before the Entry is constructed from them.
  auto file = [](const std::string& name, int64_t bytes, bool purgeable) {
    EntryFields fields;
    fields.path = "/v/Caches/" + name;
    fields.name = name;
    fields.bytes = bytes;
    fields.purgeable = purgeable;
    return Entry(std::move(fields));
  };
  // Only "a" and "c" are marked, which makes 2 files and 4096 + 512 = 4608 bytes. The unmarked "b"
  // and the folder's own 7000 bytes must not enter that sum.
  model.setTrail({Entry("/v/Caches", "Caches", 7000, true,
                        {file("a", 4096, true), file("b", 2048, false), file("c", 512, true)}, false)});
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/AdvancedPage.qml")));
  // The part both wordings share. Beside the volume's figure it ends with a full stop; alone it
  // goes on to say what macOS may do.
  const QString marked = QStringLiteral("2 scanned files are marked purgeable (") +
                         QString::fromStdString(sizeText(4608)) + QLatin1Char(')');
  EXPECT_EQ(harness.text(QStringLiteral("purgeableSpace")),
            QStringLiteral("About ") + QString::fromStdString(sizeText(4'000'000'000)) +
                QStringLiteral(" is purgeable: macOS frees it when space is needed. ") + marked + QLatin1Char('.'));
  // Equal capacities leave a difference of 0, so the volume's sentence goes. The marked files come
  // from the scan and are still counted, so the line remains in its second wording. The click
  // makes the capacity be read again.
  capacity = {7, 7};
  harness.click(harness.findAll(QStringLiteral("measureAgainButton"))[0]);
  EXPECT_EQ(harness.text(QStringLiteral("purgeableSpace")),
            marked + QStringLiteral(": macOS may remove them when space is needed."));
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

// Where the capacity for important use exceeds the available bytes, the
// difference is named as purgeable; where they agree nothing is said.
TEST(AdvancedPage, CleanupReportsNamePurgeableSpace) {
  ModelFixture fixture;
  platform::VolumeCapacity capacity{1'000'000'000, 5'000'000'000};
  std::vector<std::string> asked;
  // Records each path asked about, so the test can tell which volume was queried and how often.
  fixture.capacity = [&](const std::string& path) {
    asked.push_back(path);
    return capacity;
  };
  BrowserModel& model = fixture.makeModel();
  model.setAdvancedSection(AdvancedSection::reports);
  model.setCleanupReports({{Uuid::random(), kSampleDate, 1, 4096, 1000, 1000, std::nullopt}});
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/AdvancedPage.qml")));
  // By the time the page has loaded, the capacity has been asked for once, with the home folder's
  // path. The purgeable figure is 5'000'000'000 - 1'000'000'000 = 4'000'000'000 bytes.
  EXPECT_EQ(asked, std::vector<std::string>{fixture.home()});
  EXPECT_EQ(model.purgeableBytes(), 4'000'000'000);
  ASSERT_EQ(harness.findAll(QStringLiteral("purgeableSpace")).size(), 1);
  EXPECT_EQ(harness.text(QStringLiteral("purgeableSpace")),
            QStringLiteral("About ") + QString::fromStdString(sizeText(4'000'000'000)) +
                QStringLiteral(" is purgeable: macOS frees it when space is needed."));

  // Measuring again finds nothing purgeable: the line goes; the report still
  // compares the available bytes.
  capacity = {7, 7};
  harness.click(harness.findAll(QStringLiteral("measureAgainButton"))[0]);
  EXPECT_EQ(model.purgeableBytes(), 0);
  EXPECT_TRUE(harness.findAll(QStringLiteral("purgeableSpace")).isEmpty());
  ASSERT_TRUE(model.cleanupReports()[0].freeAfter.has_value());
  // The 7 comes from the capacity function. The report's "after" figure must come from the
  // separate measurement of available bytes, so it must differ.
  EXPECT_NE(*model.cleanupReports()[0].freeAfter, 7);
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

// Advanced › Scan: "Leave Out…" asks the folder chooser, each listed folder has
// its Remove, and Scan Coverage names them under "Left out by you".
TEST(AdvancedPage, LeftOutFoldersAreListedWithRemoveAndShownOnCoverage) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  model.setTrail({sampleRoot(1'000'000)});
  model.setAdvancedSection(AdvancedSection::scan);
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/AdvancedPage.qml")));
  EXPECT_EQ(harness.text(QStringLiteral("noLeftOut")), QStringLiteral("No folders are left out."));
  // The folder is created on disk and set as the chooser's answer before the click, since the
  // click is what asks the chooser.
  const std::string chosen = fixture.home() + "/Library/Caches/Big";
  makeDirectories(chosen);
  fixture.chooser->setAnswer(chosen);
  harness.click(harness.find(QStringLiteral("leaveOutButton")));
  // The chosen folder may reach the model after click() has returned, so the test waits for the
  // list to fill before it looks at the request.
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.leftOutFolders().empty(); }));
  ASSERT_EQ(fixture.chooser->requests().size(), 1u);
  EXPECT_EQ(fixture.chooser->requests()[0].prompt, "Leave Out");
  EXPECT_FALSE(fixture.chooser->requests()[0].allowFiles);
  // The second folder is added straight through the model's scanFiles(), so it needs no chooser,
  // and settle() brings it onto the open page.
  model.scanFiles().leaveOut(fixture.home() + "/Library/Logs");
  harness.settle();
  QStringList listed;
  for (QQuickItem* row : harness.findAll(QStringLiteral("leftOutPath")))
    listed.append(row->property("fullText").toString());
  // The rows keep the order in which the folders were added, and fullText must hold the whole
  // path.
  EXPECT_EQ(listed,
            (QStringList{QString::fromStdString(chosen), QString::fromStdString(fixture.home() + "/Library/Logs")}));

  // A second page on the same model. A folder removed on the first page must also leave this one,
  // which is given its own settle() below before it is read.
  PageHarness coverage(model);
  ASSERT_TRUE(coverage.load(QStringLiteral("pages/CoveragePage.qml")));
  EXPECT_EQ(coverage.text(QStringLiteral("leftOutHeader")), QStringLiteral("Left out by you (2)"));
  EXPECT_EQ(coverage.findAll(QStringLiteral("leftOutCoveragePath")).size(), 2);

  // The first button belongs to the first listed folder, the chosen one, so only the Logs folder
  // remains.
  harness.click(harness.findAll(QStringLiteral("removeLeftOutButton")).front());
  EXPECT_EQ(model.leftOutFolders(), StringList{fixture.home() + "/Library/Logs"});
  coverage.settle();
  EXPECT_EQ(coverage.text(QStringLiteral("leftOutHeader")), QStringLiteral("Left out by you (1)"));
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
  EXPECT_TRUE(coverage.warnings().isEmpty()) << coverage.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace volmira::testing
