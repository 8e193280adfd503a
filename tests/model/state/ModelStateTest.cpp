// Initial values, change signals, navigation and the two selections.
#include <QMetaProperty>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "model/History.h"
#include "model/ModelAccess.h"
#include "model/Navigation.h"
#include "store/PreferenceKeys.h"

namespace volmira::testing {
namespace {

// The preferences are filled before makeModel(), because nothing later in the test asks the model
// to load them. The reported size comes back as "41,5" with its comma, so it is carried as text
// and not parsed into a number.
TEST(ModelState, InitialValuesComeFromTheTableAndThePreferences) {
  ModelFixture fixture;
  fixture.preferences->texts[kReportedSystemDataKey] = "41,5";
  fixture.preferences->booleans[kUsageConsentKey] = true;
  BrowserModel& model = fixture.makeModel();
  EXPECT_EQ(model.status(), QStringLiteral("Ready"));
  EXPECT_EQ(model.page(), LensPage::browse);
  EXPECT_EQ(model.advancedSection(), AdvancedSection::apps);
  EXPECT_EQ(model.reportedGB(), QStringLiteral("41,5"));
  EXPECT_TRUE(model.analyticsConsent());
  EXPECT_TRUE(model.trail().empty());
  EXPECT_FALSE(model.navigation().current());
  EXPECT_TRUE(model.atRoot());
  EXPECT_FALSE(model.scanning());
  EXPECT_FALSE(model.busy());
  EXPECT_FALSE(model.searching());
  EXPECT_EQ(model.scanned(), 0);
  EXPECT_EQ(model.denied(), 0);
  EXPECT_TRUE(model.checked().empty());
  EXPECT_FALSE(model.selected());
  EXPECT_TRUE(model.snapshots().empty());
  EXPECT_TRUE(model.operations().empty());
  EXPECT_TRUE(model.growthAlerts().empty());
  EXPECT_TRUE(model.cleanupReports().empty());
  EXPECT_FALSE(model.history().growthBaseline());
  EXPECT_TRUE(model.notice().isEmpty());
  EXPECT_FALSE(model.showNotice());
  EXPECT_TRUE(model.duplicateProgress().isEmpty());
}

// With neither key stored, the model falls back to an empty text and to no consent. QString
// compares null and empty as equal, so the check does not tell the two apart.
TEST(ModelState, MissingPreferencesGiveEmptyTextAndNoConsent) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  EXPECT_EQ(model.reportedGB(), QString());
  EXPECT_FALSE(model.analyticsConsent());
}

// Views refresh on every assignment, so writing back the value a property
// already holds must still notify, once.
TEST(ModelState, EveryWritablePropertyNotifiesOnceOnEveryAssignmentAlsoOfAnEqualValue) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  const QMetaObject* meta = model.metaObject();
  int checkedProperties = 0;
  // Starting at propertyOffset() leaves out what QObject brings along, such as objectName, which
  // follows its own rule and signals only on a real change.
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
    QMetaProperty property = meta->property(i);
    if (!property.isWritable()) continue;
    ASSERT_TRUE(property.hasNotifySignal()) << property.name();
    // A new spy for each property starts its count at zero, so writes to properties handled
    // earlier cannot add to it.
    QSignalSpy spy(&model, property.notifySignal());
    // Reading first means that both writes below assign the value the property already holds. A
    // setter that returns early on an equal value would leave the count at 0.
    const QVariant value = property.read(&model);
    ASSERT_TRUE(property.write(&model, value)) << property.name();
    EXPECT_EQ(spy.count(), 1) << property.name();
    ASSERT_TRUE(property.write(&model, value)) << property.name();
    EXPECT_EQ(spy.count(), 2) << property.name();
    ++checkedProperties;
  }
  // Guards against the loop passing because it skipped nearly everything. A lower bound lets
  // properties be added without touching this test.
  EXPECT_GE(checkedProperties, 31);
  // State tied to work in flight is set only by the model's operations, by the same rule.
  for (const char* name : {"busy", "scanning", "operations"})
    EXPECT_FALSE(meta->property(meta->indexOfProperty(name)).isWritable()) << name;
  QSignalSpy busy(&model, &BrowserModel::busyChanged);
  QSignalSpy scanning(&model, &BrowserModel::scanningChanged);
  QSignalSpy operations(&model, &BrowserModel::operationsChanged);
  // The spies start before any of these calls, and the flags are already false on a new model.
  // Both rounds therefore write equal values, and two rounds must give two signals on each spy.
  for (int i = 0; i < 2; ++i) {
    ModelAccess::setBusy(model, false);
    ModelAccess::setScanning(model, false);
    ModelAccess::setOperations(model, {});
  }
  EXPECT_EQ(busy.count(), 2);
  EXPECT_EQ(scanning.count(), 2);
  EXPECT_EQ(operations.count(), 2);
}

// A status text and its kind change together, with one change signal; a text set without a kind lasts.
TEST(ModelState, AStatusKindGoesWithItsText) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  EXPECT_EQ(model.statusKind(), BrowserModel::StatusKind::Lasting);
  QSignalSpy changed(&model, &BrowserModel::statusChanged);
  model.setStatus(QStringLiteral("Items copied."), BrowserModel::StatusKind::Passing);
  EXPECT_EQ(model.statusKind(), BrowserModel::StatusKind::Passing);
  // Leaving out the kind resets it; the Passing from the call before does not stick to the next
  // text.
  model.setStatus(QStringLiteral("Scan complete"));
  EXPECT_EQ(model.statusKind(), BrowserModel::StatusKind::Lasting);
  // The property system can hand over only a text. This one was Passing when it was set above, yet
  // it is Lasting now, so the kind is not remembered by wording.
  ASSERT_TRUE(model.setProperty("status", QStringLiteral("Items copied.")));
  EXPECT_EQ(model.statusKind(), BrowserModel::StatusKind::Lasting);
  // Three assignments, three signals. A separate signal for the kind change would push the count
  // higher.
  EXPECT_EQ(changed.count(), 3);
}

TEST(ModelState, NotifySetsTheTextThenShowsIt) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  SignalLog log(model, {"notice", "showNotice"});
  model.notify(QStringLiteral("one"));
  // The notice must be closed here, since a text that arrives while one is shown would wait or be
  // dropped as a repeat.
  model.setShowNotice(false);
  model.notify(QStringLiteral("one"));
  // The first notify gives notice, showNotice; closing gives showNotice; the second notify gives
  // the pair again although its text is the same. With the text set first, a view that reacts to
  // showNotice already finds the right words.
  EXPECT_EQ(log.names, (std::vector<std::string>{"notice", "showNotice", "showNotice", "notice", "showNotice"}));
  EXPECT_TRUE(model.showNotice());
}

// Notices that arrive while one is shown wait, oldest first, each text once;
// dismissing shows the next.
TEST(ModelState, NoticesWaitTheirTurn) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  model.notify(QStringLiteral("one"));
  model.notify(QStringLiteral("two"));
  // "one" is on display at this point and "two" is waiting when it comes again below, so the rule
  // against repeats covers both the shown text and the queue.
  model.notify(QStringLiteral("one"));
  model.notify(QStringLiteral("three"));
  model.notify(QStringLiteral("two"));
  std::vector<QString> seen;
  // Each dismissal either brings up the next waiting text or leaves showNotice false, which ends
  // the loop.
  while (model.showNotice()) {
    seen.push_back(model.notice());
    model.dismissNotice();
  }
  EXPECT_EQ(seen, (std::vector<QString>{"one", "two", "three"}));
  // Closed without dismissing (as a test resets it), nothing waits behind it.
  model.notify(QStringLiteral("four"));
  // "five" waits behind "four" and is dropped when the notice is closed directly. That is why
  // "six" appears at once and a single dismissal leaves nothing shown.
  model.notify(QStringLiteral("five"));
  model.setShowNotice(false);
  model.notify(QStringLiteral("six"));
  EXPECT_EQ(model.notice(), QStringLiteral("six"));
  model.dismissNotice();
  EXPECT_FALSE(model.showNotice());
}

// A fixture home with a folder two levels inside Caches and a folder that
// belongs to no category (it lands under the synthetic "Other Library Data").
class NavigationTest : public ::testing::Test {
 protected:
  // The files must exist before the scan, as the tree is built from what it finds on disk. A
  // failed ASSERT here keeps the test body from running, so the tests can rely on a trail that
  // holds just the root.
  void SetUp() override {
    writeFile(app() + "/cache.db", std::string(5000, 'c'));
    writeFile(app() + "/nested/deep.bin", std::string(3000, 'd'));
    writeFile(fixture.library() + "/Logs/com.example.log/today.log", "log");
    writeFile(fixture.library() + "/Oddities/stray.txt", "stray");
    model = &fixture.makeModel();
    ASSERT_TRUE(fixture.scanAndWait());
    ASSERT_EQ(model->trail().size(), 1u);
  }
  std::string app() const { return fixture.library() + "/Caches/com.example.app"; }
  // Searches from the first trail entry, the root, so it works however deep the test has
  // navigated. It throws on a missing path because ASSERT macros cannot be used in a function that
  // returns a value, and a mistyped path should stop the test.
  Entry entry(const std::string& path) {
    std::optional<Entry> found = findEntry(model->trail().front(), path);
    if (!found) throw std::runtime_error("not in the tree: " + path);
    return *found;
  }
  std::vector<std::string> trailPaths() const { return pathsOf(model->trail()); }

  ModelFixture fixture;
  BrowserModel* model = nullptr;
};

// The tick, the query and the other page are set up first so that each reset is visible. The tick
// had also selected cache.db, so an empty selection afterwards shows that navigating cleared it.
TEST_F(NavigationTest, NavigateToAFolderMakesItCurrentWithNothingSelected) {
  model->navigation().setChecked(entry(app() + "/cache.db"), true);
  model->setQuery(QStringLiteral("cache"));
  model->setPage(LensPage::history);
  model->navigation().navigateTo(entry(app() + "/nested"));
  EXPECT_EQ(trailPaths(),
            (std::vector<std::string>{"virtual:root", fixture.library() + "/Caches", app(), app() + "/nested"}));
  EXPECT_FALSE(model->selected());
  EXPECT_TRUE(model->checked().empty());
  EXPECT_EQ(model->query(), QString());
  EXPECT_EQ(model->page(), LensPage::browse);
  EXPECT_FALSE(model->atRoot());
}

TEST_F(NavigationTest, NavigateToAFileOpensItsFolderAndSelectsIt) {
  model->setQuery(QStringLiteral("deep"));
  model->navigation().navigateTo(entry(app() + "/nested/deep.bin"));
  EXPECT_EQ(trailPaths().back(), app() + "/nested");
  ASSERT_TRUE(model->selected());
  EXPECT_EQ(model->selected()->path(), app() + "/nested/deep.bin");
  // Navigating to a file selects it without ticking it, unlike select(), which does both.
  EXPECT_TRUE(model->checked().empty());
  EXPECT_EQ(model->query(), QString());
}

TEST_F(NavigationTest, NavigateDescendsIntoSyntheticNodes) {
  model->navigation().navigateTo(entry(fixture.library() + "/Oddities/stray.txt"));
  // The synthetic node is a step in the trail although it has no part in the path on disk, so the
  // way down cannot be worked out from the path's folders alone.
  EXPECT_EQ(trailPaths(),
            (std::vector<std::string>{"virtual:root", "virtual:other-library", fixture.library() + "/Oddities"}));
  ASSERT_TRUE(model->selected());
  EXPECT_EQ(model->selected()->path(), fixture.library() + "/Oddities/stray.txt");
}

TEST_F(NavigationTest, NavigateToAPathOutsideTheTreeChangesNothing) {
  model->navigation().navigateTo(entry(app()));
  model->setPage(LensPage::coverage);
  SignalLog log(*model, {"trail", "selected", "checked", "query", "page", "notice", "showNotice"});
  // Caches exists but this last step does not. The descent must be known to succeed before
  // anything is assigned, or the trail would be left halfway, at Caches.
  model->navigation().navigateTo(
      Entry(fixture.library() + "/Caches/com.example.gone", "com.example.gone", 0, true, {}, false));
  model->navigation().navigateTo(
      Entry(app() + "X", "com.example.appX", 0, true, {}, false));  // a sibling sharing the prefix
  EXPECT_TRUE(log.names.empty());
  EXPECT_EQ(trailPaths().back(), app());
  EXPECT_EQ(model->page(), LensPage::coverage);
}

// Without a scan the trail is empty, so there is no root to start the descent from.
TEST(Navigation, NavigateWithoutATreeDoesNothing) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  SignalLog log(model, {"trail", "selected", "checked", "query", "page", "notice"});
  model.navigation().navigateTo(Entry("/tmp", "tmp", 0, true, {}, false));
  EXPECT_TRUE(log.names.empty());
}

TEST_F(NavigationTest, BackRulesApplyInOrder) {
  // The trail now holds four entries: root, Caches, the app folder and nested. The later size
  // checks count from here.
  model->navigation().navigateTo(entry(app() + "/nested"));
  model->navigation().setChecked(entry(app() + "/nested/deep.bin"), true);

  // Another page: only the page changes.
  model->setPage(LensPage::duplicates);
  model->setQuery(QStringLiteral("deep"));
  // Page, query and depth all offer something to undo at this point. One call may undo only the
  // first of them, so the query, the trail and the tick must survive.
  model->navigation().back();
  EXPECT_EQ(model->page(), LensPage::browse);
  EXPECT_EQ(model->query(), QStringLiteral("deep"));
  EXPECT_EQ(model->trail().size(), 4u);
  EXPECT_EQ(model->checked().size(), 1u);

  // A query: only the query is cleared.
  model->navigation().back();
  EXPECT_EQ(model->query(), QString());
  EXPECT_EQ(model->trail().size(), 4u);
  EXPECT_EQ(model->checked().size(), 1u);

  // Otherwise one level up, with both selections cleared.
  model->navigation().back();
  EXPECT_EQ(trailPaths().back(), app());
  EXPECT_TRUE(model->checked().empty());
  EXPECT_FALSE(model->selected());

  // From the app folder, one step leads to Caches and the next to the root.
  model->navigation().back();
  model->navigation().back();
  ASSERT_EQ(model->trail().size(), 1u);

  // At the root nothing happens, not even to the ticked entries.
  model->navigation().setChecked(entry(app()), true);
  SignalLog log(*model, {"trail", "checked", "selected", "query", "page"});
  model->navigation().back();
  EXPECT_TRUE(log.names.empty());
  EXPECT_EQ(model->checked().size(), 1u);
}

TEST_F(NavigationTest, ManyTicksChangeInOneStepAndSkipSyntheticEntries) {
  const Entry a = entry(app() + "/cache.db");
  const Entry b = entry(app() + "/nested");
  const Entry c = entry(app() + "/nested/deep.bin");
  const Entry synthetic = model->trail().front();
  model->navigation().setChecked(a, true);
  int changes = 0;
  // Connected after the first tick, so the counter sees only the batch call.
  QObject::connect(model, &BrowserModel::checkedChanged, [&] { ++changes; });

  // A keyboard range: one row leaves it, two join; the root is no real path and stays out.
  model->navigation().setCheckedMany({b, c, synthetic}, {a});
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(model->checked().size(), 2u);
  EXPECT_EQ(model->checked().count(a.path()), 0u);
  EXPECT_EQ(model->checked().count(synthetic.path()), 0u);
  // The last real entry ticked is the selected one.
  ASSERT_TRUE(model->selected());
  // The synthetic root came last in the list, but skipped entries do not count, so the selection
  // falls on c.
  EXPECT_EQ(model->selected()->path(), c.path());

  // Only unticking: a remaining tick is selected, and none when none remains.
  model->navigation().setCheckedMany({}, {c});
  ASSERT_TRUE(model->selected());
  EXPECT_EQ(model->selected()->path(), b.path());
  model->navigation().setCheckedMany({}, {b});
  EXPECT_TRUE(model->checked().empty());
  EXPECT_FALSE(model->selected());
}

TEST_F(NavigationTest, SelectWithAndWithoutTheCommandKey) {
  const Entry a = entry(app() + "/cache.db");
  const Entry b = entry(app() + "/nested");
  const Entry c = entry(app() + "/nested/deep.bin");
  // The expected lists below are in path order: cache.db, nested, nested/deep.bin.
  auto checkedPaths = [&] {
    std::vector<std::string> paths;
    for (const auto& [path, value] : model->checked()) paths.push_back(path);
    return paths;
  };

  model->navigation().select(a);
  EXPECT_EQ(checkedPaths(), std::vector<std::string>{a.path()});
  EXPECT_EQ(model->selected()->path(), a.path());

  // select() takes no key argument; it learns about the command key from the fixture's input, so
  // the flag must be set before the call.
  fixture.input->command = true;
  model->navigation().select(b);
  model->navigation().select(c);
  EXPECT_EQ(checkedPaths(), (std::vector<std::string>{a.path(), b.path(), c.path()}));
  EXPECT_EQ(model->selected()->path(), c.path());

  // Command-click on a ticked row unticks it and shows another ticked entry.
  model->navigation().select(c);
  EXPECT_EQ(checkedPaths(), (std::vector<std::string>{a.path(), b.path()}));
  ASSERT_TRUE(model->selected());
  // Both a and b would do here; the rule is only that the selection does not stay on the row just
  // unticked.
  EXPECT_NE(model->selected()->path(), c.path());

  // A plain click on a ticked row leaves exactly that row ticked.
  fixture.input->command = false;
  // Goes from a and b ticked to b alone. A plain click replaces the set and does not toggle, or b
  // would have been unticked.
  model->navigation().select(b);
  EXPECT_EQ(checkedPaths(), std::vector<std::string>{b.path()});
  EXPECT_EQ(model->selected()->path(), b.path());

  // Command-click on the only ticked row leaves nothing selected.
  fixture.input->command = true;
  model->navigation().select(b);
  EXPECT_TRUE(model->checked().empty());
  EXPECT_FALSE(model->selected());
}

TEST_F(NavigationTest, SyntheticNodesCannotBeSelectedOrTicked) {
  const Entry other = entry("virtual:other-library");
  // Logging signals as well as checking the end state also catches a selection that is set and
  // then taken back.
  SignalLog log(*model, {"checked", "selected"});
  model->navigation().select(other);
  model->navigation().setChecked(other, true);
  model->navigation().select(model->trail().front());
  fixture.input->command = true;
  model->navigation().select(other);
  EXPECT_TRUE(log.names.empty());
  EXPECT_TRUE(model->checked().empty());
}

TEST_F(NavigationTest, SetCheckedTicksAndUnticks) {
  const Entry a = entry(app() + "/cache.db");
  const Entry b = entry(app() + "/nested");
  model->navigation().setChecked(a, true);
  model->navigation().setChecked(b, true);
  EXPECT_EQ(model->checked().size(), 2u);
  EXPECT_EQ(model->selected()->path(), b.path());
  model->navigation().setChecked(b, false);
  EXPECT_EQ(model->checked().size(), 1u);
  // Unticking the selected entry moves the selection to one that is still ticked, here a.
  EXPECT_EQ(model->selected()->path(), a.path());
  model->navigation().setChecked(a, false);
  EXPECT_TRUE(model->checked().empty());
  EXPECT_FALSE(model->selected());
  // Ticked again so that clearSelection() has both a tick and a selection to remove.
  model->navigation().setChecked(a, true);
  model->navigation().clearSelection();
  EXPECT_TRUE(model->checked().empty());
  EXPECT_FALSE(model->selected());
}

// Builds an entry from a path alone, with no scan behind it. The name is what follows the last
// slash, "b" for "/a/b"; without a slash, rfind gives npos, npos + 1 wraps to 0 and the whole path
// is the name.
Entry plain(const std::string& path) { return Entry(path, path.substr(path.rfind('/') + 1), 1, true, {}, false); }

TEST(Selection, CleanupItemsDropEverythingInsideAnotherTickedFolder) {
  struct Case {
    std::vector<std::string> ticked;
    std::vector<std::string> expected;  // in the order cleanupItems gives them
  };
  // "e" with three combining acute accents is two characters, not five code points.
  const std::string accented = "/e\u0301\u0301\u0301";
  // Nesting is judged by whole folders: "/a" covers "/a/b" but not "/ab". Shorter paths come
  // first, counted in characters: "/abc" has 4 and the accented path 2, so the accented one leads.
  // Counted in code points it would have 5 and come second, and alphabetical order would also put
  // "/abc" first.
  const Case cases[] = {
      {{"/a", "/a/b", "/c"}, {"/a", "/c"}},
      {{"/a", "/ab"}, {"/a", "/ab"}},
      {{"/a/b/c", "/a/b", "/a"}, {"/a"}},
      {{"/zzz/x", "/a"}, {"/a", "/zzz/x"}},
      {{"/abc", accented}, {accented, "/abc"}},
      {{accented, accented + "/inner"}, {accented}},
      {{}, {}},
  };
  // Each case gets its own model, so ticks from one case cannot reach the next.
  for (const Case& c : cases) {
    ModelFixture fixture;
    BrowserModel& model = fixture.makeModel();
    for (const std::string& path : c.ticked) model.navigation().setChecked(plain(path), true);
    EXPECT_EQ(pathsOf(model.navigation().cleanupItems()), c.expected) << ::testing::PrintToString(c.ticked);
    // Asked a second time, the answer is the same: cleanupItems() computes its list without using
    // up or changing the ticks.
    EXPECT_EQ(pathsOf(model.navigation().cleanupItems()), c.expected);
  }
}

}  // namespace
}  // namespace volmira::testing
