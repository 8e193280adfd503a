// Scan orchestration: the end-of-scan order, cancel, overtaking scans, busy,
// unreadable locations and progress.
#include "model/MainThread.h"

#include <sys/stat.h>

#include <QThread>
#include <new>

#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "model/History.h"
#include "model/ModelAccess.h"
#include "model/Navigation.h"
#include "model/ScanSession.h"
#include "scan/EntryStorage.h"

namespace volmira::testing {
namespace {

const QString kScanning = QStringLiteral("Scanning System Data…");

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(fixture.library() + "/Caches/com.example.app/cache.db", std::string(20000, 'c'));
    writeFile(fixture.library() + "/Application Support/Editor/doc.txt", "doc");
  }
  // Lets workers that outlived their scan finish and their completions arrive.
  void drain() {
    waitForBackgroundWork(20000);
    runEventLoopFor(50);
  }
  ModelFixture fixture;
};

TEST_F(ScanTest, StartingAScanResetsCountAndStatus) {
  BrowserModel& model = fixture.makeModel();
  SignalLog log(model, {"scanning", "scanned", "status", "duplicateScanning", "duplicateGroups", "duplicateProgress"});
  model.scanSession().scan();
  EXPECT_EQ(log.names, (std::vector<std::string>{"duplicateScanning", "duplicateGroups", "duplicateProgress",
                                                 "scanning", "scanned", "status"}));
  EXPECT_TRUE(model.scanning());
  EXPECT_EQ(model.scanned(), 0);
  EXPECT_EQ(model.status(), kScanning);
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.scanning(); }));
}

TEST_F(ScanTest, CompletionAssignsInTheFixedOrder) {
  BrowserModel& model = fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());
  // Leave state behind that the next completion must reset.
  model.navigation().navigateTo(*findEntry(model.trail().front(), fixture.library() + "/Caches/com.example.app"));
  model.navigation().setChecked(
      *findEntry(model.trail().front(), fixture.library() + "/Caches/com.example.app/cache.db"), true);
  model.setQuery(QStringLiteral("cache"));

  SignalLog log(model, {"scanning", "scanned", "denied", "unreadablePaths", "trail", "checked", "selected", "query",
                        "suggestions", "growthAlerts", "snapshots", "status"});
  model.history().setClock([] { return now() + 8 * 86400.0; });  // next week, so that a snapshot is recorded
  ASSERT_TRUE(fixture.scanAndWait());
  EXPECT_EQ(log.after("scanning"),
            (std::vector<std::string>{"scanned", "denied", "unreadablePaths", "trail", "checked", "selected", "query",
                                      "suggestions", "growthAlerts", "snapshots", "status"}));
  EXPECT_EQ(model.status(), QStringLiteral("Scan complete"));
  ASSERT_EQ(model.trail().size(), 1u);
  EXPECT_EQ(model.trail().front().path(), "virtual:root");
  EXPECT_TRUE(model.checked().empty());
  EXPECT_FALSE(model.selected());
  EXPECT_EQ(model.query(), QString());
  EXPECT_EQ(model.snapshots().size(), 2u);
  EXPECT_GT(model.scanned(), 0);
}

TEST_F(ScanTest, RunningOutOfMemoryKeepsThePreviousTreeAndSaysSo) {
  BrowserModel& model = fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());
  const Entry before = model.trail().front();
  const size_t snapshots = model.snapshots().size();
  const auto baseline = model.history().growthBaseline();

  failNodeAllocationAfter(0);  // the scan's first node
  model.scanSession().scan();
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.scanning(); }));
  failNodeAllocationAfter(std::nullopt);
  EXPECT_EQ(model.status(), QStringLiteral("Scan failed"));
  ASSERT_EQ(model.trail().size(), 1u);
  EXPECT_TRUE(model.trail().front().sameNode(before));
  EXPECT_EQ(model.snapshots().size(), snapshots);
  EXPECT_EQ(model.history().growthBaseline(), baseline);
}

TEST_F(ScanTest, CancelKeepsThePreviousTreeAndSaysSo) {
  BrowserModel& model = fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());
  const Entry before = model.trail().front();
  const size_t snapshots = model.snapshots().size();
  const auto baseline = model.history().growthBaseline();
  model.setDenied(7);
  model.setUnreadablePaths({"/kept"});

  model.scanSession().scan();
  model.scanSession().cancel();
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.scanning(); }));
  EXPECT_EQ(model.status(), QStringLiteral("Scan cancelled"));
  ASSERT_EQ(model.trail().size(), 1u);
  EXPECT_TRUE(model.trail().front().sameNode(before));
  EXPECT_EQ(model.denied(), 7);
  EXPECT_EQ(model.unreadablePaths(), StringList{"/kept"});
  EXPECT_EQ(model.snapshots().size(), snapshots);
  EXPECT_EQ(model.history().growthBaseline(), baseline);
}

// The figures of what removing frees follow each scan's tree: a newer scan's
// tree is never shown with the figures of the one before.
TEST_F(ScanTest, TheSharingCheckFollowsTheShownTree) {
  BrowserModel& model = fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());
  ASSERT_TRUE(model.freeable());
  const Entry first = model.trail().front();
  EXPECT_TRUE(model.freeable()->root().sameNode(first));
  const Entry cache = *findEntry(first, fixture.library() + "/Caches/com.example.app/cache.db");
  // On a file system that shares nothing every file frees its size.
  EXPECT_EQ(model.freeableOf(cache), (Freeable{cache.bytes(), cache.bytes(), 0, 0}));

  model.scanSession().scan();
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.scanning(); }));
  // The new tree is shown at once; the old figures never answer for it.
  EXPECT_FALSE(model.freeableOf(model.trail().front()) && !model.freeable()->root().sameNode(model.trail().front()));
  ASSERT_TRUE(fixture.waitUntil([&] { return model.freeable() && model.freeable()->complete(); }));
  EXPECT_TRUE(model.freeable()->root().sameNode(model.trail().front()));
  EXPECT_FALSE(model.freeable()->root().sameNode(first));
  EXPECT_FALSE(model.freeableOf(cache).has_value());  // an entry of the tree before
}

TEST_F(ScanTest, CancelWithoutAScanDoesNothing) {
  BrowserModel& model = fixture.makeModel();
  SignalLog log(model, {"scanning", "scanned", "status"});
  model.scanSession().cancel();
  drain();
  EXPECT_TRUE(log.names.empty());
  EXPECT_EQ(model.status(), QStringLiteral("Ready"));
}

TEST_F(ScanTest, ANewerScanOvertakesTheRunningOne) {
  BrowserModel& model = fixture.makeModel();
  std::vector<QString> statuses;
  std::vector<bool> scanningValues;
  QObject::connect(&model, &BrowserModel::statusChanged, [&] { statuses.push_back(model.status()); });
  QObject::connect(&model, &BrowserModel::scanningChanged, [&] { scanningValues.push_back(model.scanning()); });
  model.scanSession().scan();
  model.scanSession().scan();
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.scanning(); }));
  drain();  // the first scan's end, had it not been dropped, would show up now
  EXPECT_EQ(statuses, (std::vector<QString>{kScanning, kScanning, QStringLiteral("Scan complete")}));
  EXPECT_EQ(scanningValues, (std::vector<bool>{true, true, false}));
  // The installed tree is the second, complete one, not the stopped first.
  EXPECT_TRUE(findEntry(model.trail().front(), fixture.library() + "/Caches/com.example.app/cache.db"));
  EXPECT_EQ(model.snapshots().size(), 1u);
}

TEST_F(ScanTest, AScanWhileBusyChangesNothing) {
  BrowserModel& model = fixture.makeModel();
  ModelAccess::setBusy(model, true);
  SignalLog log(
      model, {"scanning", "scanned", "status", "duplicateScanning", "duplicateGroups", "duplicateProgress", "trail"});
  model.scanSession().scan();
  drain();
  EXPECT_TRUE(log.names.empty());
  EXPECT_EQ(model.status(), QStringLiteral("Ready"));
  EXPECT_FALSE(model.scanning());
  ModelAccess::setBusy(model, false);
}

TEST_F(ScanTest, ProgressNeverChangesTheCountAfterTheEnd) {
  writeFiles(fixture.library() + "/Caches/com.example.many", "item-", 3000, 10);
  BrowserModel& model = fixture.makeModel();
  struct Step {
    bool scanning;
    qint64 scanned;
  };
  std::vector<Step> steps;
  QObject::connect(&model, &BrowserModel::scannedChanged, [&] {
    steps.push_back({model.scanning(), model.scanned()});
  });
  ASSERT_TRUE(fixture.scanAndWait());
  drain();
  ASSERT_FALSE(steps.empty());
  // The last assignment is the completion's own, made after scanning went false.
  EXPECT_FALSE(steps.back().scanning);
  EXPECT_EQ(steps.back().scanned, model.scanned());
  EXPECT_GE(model.scanned(), 3000);
  for (size_t i = 0; i + 1 < steps.size(); ++i) {
    EXPECT_TRUE(steps[i].scanning) << "a progress report arrived after the end";
    EXPECT_LE(steps[i].scanned, model.scanned());
  }
}

// The same folder read twice in one scan: the home's Library is the relocated
// shared /Library, so both the user Library and the "Shared Library Data" root
// report each unreadable folder.
TEST(UnreadableScan, UnreadablePathsAreUniqueAndSortedAndCannotBeOpened) {
  VOLMIRA_CONTINUE_UNPRIVILEGED();
  ModelFixture fixture;
  ScopedEnv home("HOME", fixture.systemRoot());
  const std::string library = fixture.systemRoot() + "/Library";
  const std::string late = library + "/Caches/zz-locked";
  const std::string early = library + "/Caches/aa-locked";
  // Many entries make zz-locked the larger folder, so the walk meets it first.
  writeFiles(late, std::string(200, 'n'), 300, 0);
  writeFile(early + "/inner", "secret");
  writeFile(library + "/Caches/readable/file", "fine");
  ASSERT_GT(allocatedBytes(late), allocatedBytes(early));
  ASSERT_EQ(chmod(late.c_str(), 0), 0);
  ASSERT_EQ(chmod(early.c_str(), 0), 0);

  BrowserModel& model = fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());
  EXPECT_EQ(model.unreadablePaths(), (StringList{early, late}));
  EXPECT_EQ(model.denied(), 4);  // the scanner's count: every report, duplicates included

  std::optional<Entry> locked = findEntry(model.trail().front(), late);
  ASSERT_TRUE(locked);
  EXPECT_TRUE(locked->unreadable());
  model.navigation().navigateTo(*findEntry(model.trail().front(), library + "/Caches/readable"));
  model.navigation().setChecked(*findEntry(model.trail().front(), library + "/Caches/readable/file"), true);
  const std::vector<std::string> trail = pathsOf(model.trail());
  model.navigation().navigateTo(*locked);
  EXPECT_EQ(model.notice(), QStringLiteral("macOS does not allow this folder to be read."));
  EXPECT_TRUE(model.showNotice());
  EXPECT_EQ(pathsOf(model.trail()), trail);
  EXPECT_EQ(model.checked().size(), 1u);
  ASSERT_TRUE(model.selected());
  EXPECT_EQ(model.selected()->path(), library + "/Caches/readable/file");
}

// A job that ends by an exception (memory ran out) hands its failure back to
// the main thread instead of ending the process or leaving the model waiting.
TEST_F(ScanTest, AJobThatThrowsReportsItsFailureOnTheMainThread) {
  fixture.makeModel();
  const QThread* mainThread = QThread::currentThread();
  bool failedOnMain = false;
  bool failed = false;
  runUtility([] { throw std::bad_alloc(); },
             [&] {
               failed = true;
               failedOnMain = QThread::currentThread() == mainThread;
             });
  ASSERT_TRUE(fixture.waitUntil([&] { return failed; }));
  EXPECT_TRUE(failedOnMain);
}

}  // namespace
}  // namespace volmira::testing
