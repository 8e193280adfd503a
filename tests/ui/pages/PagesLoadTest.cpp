// Every page and the privacy sheet load without a single QML or Qt warning,
// before any scan and on a scanned home with history, and show their titles.
#include <QFontDatabase>

#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "PageHarness.h"
#include "PageTestData.h"
#include "model/Duplicates.h"
#include "model/History.h"

namespace volmira::testing {
namespace {

// A table of views drives one parameterised suite: each row is loaded once on a bare model and
// once on a model that has been scanned, searched for duplicates and given history. A row's
// section is chosen through the harness's bridge before the QML loads, and the same row names the
// screenshots and the tests. A separate test walks the application's own page table and compares
// it with what the bridge reports. The fixture is filled before the model is made, and the model
// exists before the harness that refers to it.
struct PageCase {
  const char* file;
  const char* section;  // the Advanced page's section, or ""
  const char* titleObject;
  const char* title;
};

// No string may be null, since the tests read the first character of the section to see whether
// there is one. File and section together must be unique, because the test names are built from
// them.
const PageCase kPages[] = {
    {"pages/DuplicatesPage.qml", "", "duplicatesTitle", "Duplicate Finder"},
    {"pages/HistoryPage.qml", "", "historyTitle", "Storage History"},
    {"pages/CoveragePage.qml", "", "coverageTitle", "Scan Coverage"},
    {"pages/AdvancedPage.qml", "apps", "appStorageTitle", "App Storage"},
    {"pages/AdvancedPage.qml", "reconciliation", "coverageTitle", "Scan Coverage"},
    {"pages/AdvancedPage.qml", "growth", "growthTitle", "Growth Alerts"},
    {"pages/AdvancedPage.qml", "reports", "reportsTitle", "Cleanup Reports"},
    {"pages/AdvancedPage.qml", "scan", "scanSectionTitle", "Scan"},
    {"pages/HelpPage.qml", "", "helpTitle", "Help & Support"},
    {"sheets/PrivacySheet.qml", "", "privacyTitle", "Privacy"},
    {"sheets/FullDiskAccessSheet.qml", "", "fullDiskAccessTitle", "Volmira has no Full Disk Access"},
};

// Keeps the last part of the path without its extension and joins section and state with hyphens:
// pages/AdvancedPage.qml with growth and empty gives AdvancedPage-growth-empty.
QString screenshotName(const PageCase& page, const char* state) {
  QString name = QString::fromLatin1(page.file).section(QLatin1Char('/'), -1).remove(QStringLiteral(".qml"));
  if (*page.section) name += QLatin1Char('-') + QString::fromLatin1(page.section);
  return name + QLatin1Char('-') + QString::fromLatin1(state);
}

// Adds three weekly snapshots in which Editor keeps growing, Viewer shrinks before it grows (500,
// 400, then 900 MB) and New appears only in the last. They go in front of the snapshots that the
// model already holds.
void addHistory(BrowserModel& model) {
  SnapshotList snapshots = model.snapshots();
  snapshots.insert(
      snapshots.begin(),
      {sampleSnapshot(kSampleDate, {{"/a/Editor", 2'000'000'000}, {"/a/Viewer", 500'000'000}}),
       sampleSnapshot(kSampleDate + 7 * 86400, {{"/a/Editor", 3'100'000'000}, {"/a/Viewer", 400'000'000}}),
       sampleSnapshot(kSampleDate + 14 * 86400,
                      {{"/a/Editor", 3'600'000'000}, {"/a/Viewer", 900'000'000}, {"/a/New", 70'000'000}})});
  model.setSnapshots(snapshots);
  model.setGrowthAlerts({{Uuid::random(), "Editor", 2'500'000'000, kSampleDate + 14 * 86400}});
  // One report leaves an optional value empty and the other fills it, so the page meets both
  // forms.
  model.setCleanupReports({{Uuid::random(), kSampleDate + 15 * 86400, 3, 1'250'000'000, 50'000'000'000, 50'900'000'000,
                            kSampleDate + 15 * 86400 + 60},
                           {Uuid::random(), kSampleDate + 3 * 86400, 1, 4096, std::nullopt, 12, kSampleDate}});
  model.setUnreadablePaths(
      {"/System/Volumes/Data/private/var/db/protected-example-with-a-rather-long-name/deeper/still",
       "/private/var/folders/xy/unreadable"});
}

// GoogleTest finds this through the namespace of PageCase; without it a failing row would be
// printed as raw bytes.
void PrintTo(const PageCase& page, std::ostream* out) { *out << page.file << ' ' << page.section; }

class PagesLoad : public ::testing::TestWithParam<PageCase> {};

TEST_P(PagesLoad, WithoutWarningsBeforeAnyScan) {
  ASSERT_FALSE(QFontDatabase::families().isEmpty()) << "no fonts: every glyph would be a box";
  const PageCase& page = GetParam();
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  // Starts from apps, so for a row such as growth the bridge's call below asks for a different
  // section.
  if (*page.section) model.setAdvancedSection(AdvancedSection::apps);
  PageHarness harness(model);
  if (*page.section) harness.bridge().setAdvancedSection(QString::fromLatin1(page.section));
  ASSERT_TRUE(harness.load(QString::fromLatin1(page.file))) << harness.warnings().join('\n').toStdString();
  EXPECT_EQ(harness.text(QString::fromLatin1(page.titleObject)), QString::fromUtf8(page.title));
  harness.screenshot(screenshotName(page, "empty"));
  // Checked last, so warnings raised while reading the title or taking the screenshot count too.
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

TEST_P(PagesLoad, WithoutWarningsOnAScannedHomeWithHistory) {
  const PageCase& page = GetParam();
  ModelFixture fixture;
  writeSampleLibrary(fixture);
  fixture.configuration.supportEmail = "help@volmira.example";
  BrowserModel& model = fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait(true));
  // The flag is also down before a search begins, so the wait below means something only after
  // this call.
  model.duplicates().start();
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.duplicateScanning(); }));
  addHistory(model);
  model.setReportedGB(QStringLiteral("0,5"));
  // The first group is expanded so that the page loads with an open row; front() on an empty list
  // would be undefined.
  if (const auto groups = model.history().appStorageGroups(); !groups.empty())
    model.setExpandedApp(QString::fromStdString(groups.front().id));
  PageHarness harness(model);
  if (*page.section) harness.bridge().setAdvancedSection(QString::fromLatin1(page.section));
  ASSERT_TRUE(harness.load(QString::fromLatin1(page.file))) << harness.warnings().join('\n').toStdString();
  EXPECT_EQ(harness.text(QString::fromLatin1(page.titleObject)), QString::fromUtf8(page.title));
  harness.screenshot(screenshotName(page, "scanned"));
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

// GoogleTest allows no hyphens in test names, so AdvancedPage-apps- becomes AdvancedPageapps.
std::string caseName(const ::testing::TestParamInfo<PageCase>& page) {
  return screenshotName(page.param, "").remove(QLatin1Char('-')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pages, PagesLoad, ::testing::ValuesIn(kPages), caseName);

// Every row of the page table names a view that the module holds, and the
// sidebar lists exactly the rows marked for it.
TEST(PageTable, EveryPageHasItsViewAndTheSidebarItsRows) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  PageHarness harness(model);
  QStringList listed;
  // The bridge names the file of the current page, so the page is set before each lookup.
  for (const LensPageInfo& info : kLensPages) {
    model.setPage(info.page);
    const QString file = harness.bridge().pageFile();
    EXPECT_TRUE(harness.bridge().hasResource(QStringLiteral("qml/pages/") + file)) << file.toStdString();
    if (info.listing == PageListing::sidebar) listed.push_back(lensPageTitle(info.page));
  }
  QStringList shown;
  for (const QVariant& row : harness.bridge().sidebarPages()) shown.push_back(row.toMap().value("title").toString());
  EXPECT_EQ(shown, listed);
  // The comparison above would still pass if the table itself marked this page for the sidebar, so
  // its absence is checked by name.
  EXPECT_FALSE(shown.contains(QStringLiteral("Scan Coverage")));
}

}  // namespace
}  // namespace volmira::testing
