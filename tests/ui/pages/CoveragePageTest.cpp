// The Scan Coverage page: the scanned total, the System Settings field kept
// on every keystroke, the difference line and the unreadable locations.
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "PageHarness.h"
#include "PageTestData.h"
#include "scan/SizeText.h"
#include "scan/sharing/Freeable.h"
#include "store/PreferenceKeys.h"
#include "ui/EntryValue.h"
#include "ui/ModelBridge.h"
#include "ui/analysis/CoverageView.h"

namespace volmira::testing {
namespace {

// A view that starts following a model tells every binding once, whichever
// signal the binding listens to.
TEST(CoverageView, FollowingAModelEmitsEachChangeSignalOnce) {
  // The spies are connected before setModel(), so they count what that call emits. Each of the
  // four signals is expected exactly once, even though the model has neither a scan nor a typed
  // value yet.
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  ui::CoverageView view;
  QSignalSpy tree(&view, &ui::CoverageView::treeChanged);
  QSignalSpy reported(&view, &ui::CoverageView::reportedGBChanged);
  QSignalSpy difference(&view, &ui::CoverageView::differenceChanged);
  QSignalSpy unreadable(&view, &ui::CoverageView::unreadableChanged);
  view.setModel(&model);
  // The loop goes over pointers because a QSignalSpy is a QObject and can't be copied into the
  // list.
  for (const QSignalSpy* spy : {&tree, &reported, &difference, &unreadable}) EXPECT_EQ(spy->count(), 1);
  view.setModel(&model);  // the same model: nothing changed
  EXPECT_EQ(tree.count(), 1);
}

// With no tree and no typed value the page still gives a total, "Zero KB", and a count of 0. The
// difference line is absent, as there is nothing to compare.
TEST(CoveragePage, BeforeTheFirstScanShowsZeroAndNoUnreadableLocations) {
  ModelFixture fixture;
  // The fixture is declared before the harness, so at the end of the test the page is torn down
  // first.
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

// The field's text is stored just as typed, even when it is unfinished, and is read as a number
// only for the comparison. A decimal comma is understood there, while the result is written with a
// point.
TEST(CoveragePage, TypedValueIsStoredOnEveryKeystrokeAndComparedWithADecimalComma) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  model.setTrail({sampleRoot(250'000'000)});
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/CoveragePage.qml")));
  EXPECT_EQ(harness.text(QStringLiteral("scannedTotal")),
            QStringLiteral("Scanned locations total ") + QString::fromStdString(sizeText(250'000'000)));

  std::vector<std::string> stored;
  harness.type(harness.find(QStringLiteral("reportedField")), QStringLiteral("1,5"),
               [&] { stored.push_back(fixture.preferences->text(kReportedSystemDataKey).value_or("<none>")); });
  EXPECT_EQ(stored, (std::vector<std::string>{"1", "1,", "1,5"}));
  EXPECT_EQ(model.reportedGB(), QStringLiteral("1,5"));
  // The typed 1,5 GB less the scanned 250'000'000 bytes, which is 0.25 GB, leaves 1.25 GB.
  EXPECT_EQ(harness.text(QStringLiteral("reconciliationDifference")), QStringLiteral("macOS minus scan: 1.25 GB"));

  // Erasing to a value that is not positive hides the line again.
  QTest::keyClick(&harness.window(), Qt::Key_Backspace);
  // These keys go to the window, which hands them to the item with focus, so the field must still
  // have it from the typing above. One Backspace is sent for each of the three characters.
  QTest::keyClick(&harness.window(), Qt::Key_Backspace);
  QTest::keyClick(&harness.window(), Qt::Key_Backspace);
  // The field is empty by now, so "0" becomes its whole text. It is stored like other input,
  // although it is not a value that can be compared.
  harness.type(harness.find(QStringLiteral("reportedField")), QStringLiteral("0"));
  EXPECT_EQ(fixture.preferences->text(kReportedSystemDataKey), std::optional<std::string>("0"));
  EXPECT_EQ(harness.find(QStringLiteral("reconciliationDifference")), nullptr);
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

// The preference is written before makeModel(), so the new model starts with a value left from an
// earlier run. The field must show it with its comma, unchanged.
TEST(CoveragePage, StoredValueIsShownAgainAfterARestart) {
  ModelFixture fixture;
  fixture.preferences->setText(kReportedSystemDataKey, "0,25");
  BrowserModel& model = fixture.makeModel();
  model.setTrail({sampleRoot(250'000'000)});
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/CoveragePage.qml")));
  EXPECT_EQ(harness.text(QStringLiteral("reportedField")), QStringLiteral("0,25"));
  // 0,25 GB less 0.25 GB is zero, and the line is still shown, with two decimals. What hides the
  // line is a typed value that is not positive, not a difference of zero.
  EXPECT_EQ(harness.text(QStringLiteral("reconciliationDifference")), QStringLiteral("macOS minus scan: 0.00 GB"));
}

TEST(CoveragePage, ListsUnreadableLocationsAndReadsOneAgain) {
  ModelFixture fixture;
  writeSampleLibrary(fixture);
  BrowserModel& model = fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());
  // This folder belongs to the sample library and was read by the scan, so inspecting it can
  // succeed. The two /private paths only fill the list.
  const std::string readable = fixture.library() + "/Caches/com.example.Editor";
  // Set after the scan has finished, so the list holds just these three paths.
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
  // The inspection runs on after the click. Waiting for the shorter list as well as for an idle
  // model keeps the test from going on before the inspection has started.
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.busy() && model.unreadablePaths().size() == 2; }));
  harness.settle();
  // The header's count and the rows must both follow the model's list, from 3 down to 2.
  EXPECT_EQ(harness.text(QStringLiteral("unreadableHeader")), QStringLiteral("Unreadable locations (2)"));
  EXPECT_EQ(harness.findAll(QStringLiteral("unreadableRow")).size(), 2);
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

// Gives the answer it was constructed with at each call, so a test case can act as a platform with
// or without Full Disk Access, whatever system the test runs on.
class FixedPrivacySettings final : public platform::PrivacySettings {
 public:
  explicit FixedPrivacySettings(bool applies) : applies_(applies) {}
  bool fullDiskAccessApplies() override { return applies_; }

 private:
  bool applies_;
};

// The guidance needs both conditions: a service that says Full Disk Access applies, and at least
// one unreadable location. Of the four cases only the first meets both; each of the others lacks
// one of them.
TEST(CoveragePage, FullDiskAccessGuidanceOnlyWhereThePlatformHasItAndLocationsWereUnreadable) {
  struct Case {
    const char* name;
    // May be null, which stands for a platform without such a service. The page must then behave
    // as if the access did not apply.
    std::shared_ptr<platform::PrivacySettings> privacy;
    std::vector<std::string> unreadable;
    bool shown;
  };
  const Case cases[] = {
      {"applies, two unreadable", std::make_shared<FixedPrivacySettings>(true), {"/private/var/db/a", "/x/b"}, true},
      {"applies, nothing unreadable", std::make_shared<FixedPrivacySettings>(true), {}, false},
      {"does not apply", std::make_shared<FixedPrivacySettings>(false), {"/private/var/db/a"}, false},
      {"no service", nullptr, {"/private/var/db/a"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own fixture, model and page, so the list of opened addresses and the
    // unreadable paths don't carry over from the case before.
    ModelFixture fixture;
    fixture.privacySettings = c.privacy;
    BrowserModel& model = fixture.makeModel();
    model.setTrail({sampleRoot(250'000'000)});
    model.setUnreadablePaths(c.unreadable);
    PageHarness harness(model);
    ASSERT_TRUE(harness.load(QStringLiteral("pages/CoveragePage.qml")));
    QQuickItem* button = harness.find(QStringLiteral("openPrivacySettingsButton"));
    // Compares presence with the expected value, so the same line checks that the button appears
    // in the first case and is absent in the others. The caption must agree with it.
    EXPECT_EQ(button != nullptr, c.shown);
    EXPECT_EQ(harness.find(QStringLiteral("fullDiskAccessCaption")) != nullptr, c.shown);
    // The rest needs the button and its caption, so it runs only for the case that shows them.
    if (!c.shown) continue;
    EXPECT_EQ(harness.text(QStringLiteral("fullDiskAccessCaption")),
              QStringLiteral("Give Volmira Full Disk Access in System Settings \u203a Privacy & Security to read "
                             "these locations."));
    EXPECT_EQ(harness.text(QStringLiteral("openPrivacySettingsButton")), QStringLiteral("Open Privacy Settings"));
    harness.screenshot(QStringLiteral("coverage-full-disk-access"));
    harness.click(button);
    EXPECT_EQ(fixture.opener->opened,
              std::vector<std::string>{"x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"});

    // Once every location reads again, the guidance goes with the list.
    model.setUnreadablePaths({});
    harness.settle();
    EXPECT_EQ(harness.find(QStringLiteral("openPrivacySettingsButton")), nullptr);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
  }
}

// The three scans cover the three states of a listing: snapshots found, the system could not be
// asked, and asked but none found. The page shows the section with its details, no section at all,
// and a section with the count 0.
TEST(CoveragePage, LocalSnapshotsTheScanFoundWithTheirDatesAndHowToRemoveThem) {
  ModelFixture fixture;
  writeSampleLibrary(fixture);
  // The test keeps its own pointer to the lister it hands to the fixture. It can therefore change
  // the listing between scans and read which locations were asked about.
  auto lister = std::make_shared<FakeSnapshotLister>();
  // A name with a quote: the command shown for copying must keep it one argument.
  lister->listing = {true, {{"/data/.snapshots/it's old", 1'700'000'000}, {"/data/.snapshots/new", 1'760'000'000}}};
  fixture.snapshots = lister;
  BrowserModel& model = fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());
  // One scan makes one query, which carries the list of locations. The sample's Caches folder must
  // be among them, and no path starting with "virtual:" may be.
  ASSERT_EQ(lister->asked.size(), 1u);
  const auto& asked = lister->asked[0];
  EXPECT_NE(std::find(asked.begin(), asked.end(), fixture.library() + "/Caches"), asked.end())
      << "the lister is asked about the scanned locations: " << ::testing::PrintToString(asked);
  EXPECT_TRUE(std::none_of(asked.begin(), asked.end(), [](const std::string& p) { return p.starts_with("virtual:"); }));

  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/CoveragePage.qml")));
  EXPECT_EQ(harness.text(QStringLiteral("snapshotsHeader")), QStringLiteral("Local snapshots (2)"));
  // The expected dates go through the same dateTimeText() as the page, so the test does not depend
  // on the locale or the time zone of the machine.
  EXPECT_EQ(harness.text(QStringLiteral("snapshotsDates")),
            QStringLiteral("Oldest ") + ui::dateTimeText(QDateTime::fromSecsSinceEpoch(1'700'000'000)) +
                QStringLiteral(" \u00b7 newest ") + ui::dateTimeText(QDateTime::fromSecsSinceEpoch(1'760'000'000)));
  EXPECT_EQ(harness.text(QStringLiteral("snapshotsExplanation")),
            QStringLiteral("Local snapshots keep space that moving items to the Trash does not free."));
  // In a shell a quoted string can't hold a single quote, so the text closes the quotes, adds an
  // escaped quote and opens them again: it's becomes 'it'\''s'. The doubled backslash in the C++
  // literal stands for one. The quotes also keep the space in the name from splitting the
  // argument.
  EXPECT_EQ(harness.find(QStringLiteral("snapshotsCommand"))->property("fullText").toString(),
            QStringLiteral("sudo btrfs subvolume delete '/data/.snapshots/it'\\''s old'"));
  // Time Machine belongs to macOS only.
  EXPECT_EQ(harness.find(QStringLiteral("openTimeMachineButton")), nullptr);
  harness.screenshot(QStringLiteral("coverage-snapshots"));

  // A later scan where the system cannot be asked says nothing rather than "none".
  lister->listing = {};
  // A changed listing reaches the page only through a new scan, so each change here is followed by
  // one, and then by settle().
  ASSERT_TRUE(fixture.scanAndWait());
  harness.settle();
  EXPECT_EQ(harness.find(QStringLiteral("snapshotsSection")), nullptr);
  // The flag is what tells this state from the one before: both lists are empty, but here the
  // system did answer. The page may therefore say that none were found, and offers no command.
  lister->listing = {true, {}};
  ASSERT_TRUE(fixture.scanAndWait());
  harness.settle();
  EXPECT_EQ(harness.text(QStringLiteral("snapshotsHeader")), QStringLiteral("Local snapshots (0)"));
  EXPECT_EQ(harness.text(QStringLiteral("snapshotsExplanation")), QStringLiteral("No local snapshots were found."));
  EXPECT_EQ(harness.find(QStringLiteral("snapshotsCommand")), nullptr);
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

// What the sharing check found of snapshots: how much of the scan they may
// keep, and that some could not be listed.
TEST(CoveragePage, SaysWhatSnapshotsMayKeepAndWhenSomeCannotBeListed) {
  ModelFixture fixture;
  writeSampleLibrary(fixture);
  auto lister = std::make_shared<FakeSnapshotLister>();
  lister->listing = {true, {{"/data/.snapshots/new", 1'760'000'000}}};
  fixture.snapshots = lister;
  BrowserModel& model = fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/CoveragePage.qml")));
  // False both when the item is absent and when it exists but is hidden, so the checks hold for
  // either way of leaving a sentence out.
  auto shown = [&](const char* name) {
    QObject* item = harness.find(QString::fromLatin1(name));
    return item && item->property("visible").toBool();
  };
  // Nothing held, all listed: neither sentence.
  EXPECT_FALSE(shown("snapshotsShare"));
  EXPECT_FALSE(shown("snapshotsHidden"));

  // Taken from the model's own trail, so that root.key() identifies the entry on display. The
  // figures below are filed under that key.
  const Entry root = model.trail().front();
  const int64_t kept = 3 * 1'048'576;
  // Puts the result of a sharing check into the model by hand. The fourth number of Freeable is
  // what snapshots may keep, here 3 * 1'048'576 = 3'145'728 bytes, and the final true says that
  // some snapshots could not be listed. Each of the two leads to one of the sentences checked
  // below.
  model.setFreeable(std::make_shared<const FreeableFigures>(
      root, std::vector<std::pair<const void*, Freeable>>{{root.key(), Freeable{0, 0, 0, kept}}}, true));
  harness.settle();
  EXPECT_EQ(harness.text(QStringLiteral("snapshotsShare")),
            QStringLiteral("Snapshots may keep ") + ui::sizeTextOf(kept) +
                QStringLiteral(" of what was scanned after its items are removed."));
  // This sentence depends on the flag and not on the kept bytes, so its visibility is checked on
  // its own before its text.
  ASSERT_TRUE(shown("snapshotsHidden"));
  EXPECT_EQ(harness.text(QStringLiteral("snapshotsHidden")),
            QStringLiteral("Snapshots outside this subvolume cannot be listed; they may keep more space."));
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

// The bridge is called directly, without a page, so the test does not need the button, which is
// shown on macOS only. The fixture's opener records the address it is given, and exactly one is
// expected.
TEST(CoveragePage, TimeMachineSettingsOpenThroughTheOpener) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  ui::ModelBridge bridge(model, nullptr);
  EXPECT_TRUE(bridge.openTimeMachineSettings());
  EXPECT_EQ(fixture.opener->opened,
            std::vector<std::string>{"x-apple.systempreferences:com.apple.Time-Machine-Settings.extension"});
}

}  // namespace
}  // namespace volmira::testing
