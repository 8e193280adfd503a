// Scans kept as files in the model: an opened scan shown read only beside the
// live one, the export of the shown scan, and the folders every scan leaves out.
#include <gtest/gtest.h>

#include <unistd.h>

#include "FilesTest.h"
#include "model/Duplicates.h"
#include "model/Inspection.h"
#include "model/Navigation.h"
#include "model/ScanFiles.h"
#include "model/ScanSession.h"
#include "model/Transfers.h"
#include "model/TrashOperations.h"
#include "platform/FileOperations.h"
#include "store/LeftOutFolders.h"
#include "store/PreferenceKeys.h"
#include "store/ScanFile.h"

namespace volmira::testing {
namespace {

// Writes small scan files, opens them in a model that already holds a finished live scan, and
// checks which of the two trees the model shows. While an opened scan is shown, calls that would
// change files end in one fixed notice; going back, or asking for a rescan, brings the live tree
// back. The same fixture checks that an export can be read in again and that left-out folders pass
// from the preferences into the scans. Opening and exporting finish later than the call, so the
// tests wait for a visible result before they judge it.
const QString kReadOnly = QStringLiteral(
    "This scan was opened from a file and is read only: nothing in it can be changed from here. Choose Back to This "
    "Mac to work with this Mac’s files.");

class ScanFilesTest : public FilesTest {
 protected:
  void SetUp() override {
    writeFile(caches() + "/com.example.app/cache.db", std::string(8000, 'c'));
    writeFile(appSupport() + "/Example/data.bin", std::string(20000, 'd'));
  }
  // A small scan of another machine, as ncdu writes it.
  std::string ncduFile() {
    const std::string file = fixture.root() / "server.json";
    // After the header comes the root folder as an array: its first object describes the folder
    // itself, the rest are its entries, and a nested array is a subfolder. The dsize values add up
    // to 4096 + 1048576 + 4096 + 8192 + 4096 = 1069056, and big.bin alone says what removing it
    // frees.
    writeFile(file, R"([1,2,{"progname":"ncdu","progver":"1.18","timestamp":1700000000},
[{"name":"/srv/data","dsize":4096,"dev":2049},
 {"name":"big.bin","dsize":1048576,"frees_at_least":0,"likely_frees":1048576},
 [{"name":"logs","dsize":4096},{"name":"app.log","dsize":8192}],
 [{"name":"private","dsize":4096,"read_error":true}]
]])");
    return file;
  }
  // Clears the notice first, because a notice left from before would end the wait at once. Either
  // outcome ends it, so callers must still check which one came; a failed ASSERT here leaves only
  // this helper, not the test.
  void openAndWait(const std::string& file) {
    BrowserModel& model = fixture.model();
    resetNotice();
    model.scanFiles().open(file);
    ASSERT_TRUE(fixture.waitUntil([&] { return model.readOnly() || model.showNotice(); }));
  }
};

TEST_F(ScanFilesTest, AnOpenedScanIsBrowsedReadOnlyAndBackToThisMacShowsTheLiveScanAgain) {
  BrowserModel& model = scannedModel();
  // Kept to show later that going back brings this very node again and not a tree scanned anew.
  const Entry live = model.trail().front();
  const Entry cached = at(caches() + "/com.example.app/cache.db");
  openAndWait(ncduFile());
  ASSERT_TRUE(model.readOnly());
  EXPECT_FALSE(model.showNotice());
  EXPECT_TRUE(model.openedScan().startsWith(QStringLiteral("Scan of /srv/data from ")));
  EXPECT_TRUE(model.openedScan().endsWith(QStringLiteral(", made by ncdu 1.18 — read only")));
  ASSERT_EQ(model.trail().size(), 1u);
  EXPECT_EQ(model.trail().front().path(), "/srv/data");
  EXPECT_EQ(model.trail().front().bytes(), 4096 + 1048576 + 4096 + 8192 + 4096);
  EXPECT_TRUE(model.suggestions().empty());
  EXPECT_EQ(model.unreadablePaths(), StringList{"/srv/data/private"});
  EXPECT_EQ(model.denied(), 1);
  // What removing frees is what the file says: big.bin is proven to free nothing and likely all of itself; of
  // the rest ncdu says nothing, so it is not known and nothing of it is promised.
  const std::optional<Freeable> shownRoot = model.freeableOf(model.trail().front());
  ASSERT_TRUE(shownRoot);
  // The sizes split by what the file states: 0 proven and 1048576 likely for big.bin, and 4096 +
  // 4096 + 8192 + 4096 = 20480 unknown for the three folders and app.log.
  EXPECT_EQ(shownRoot->atLeast, 0);
  EXPECT_EQ(shownRoot->likely, 1048576);
  EXPECT_EQ(shownRoot->unknown, 4096 + 4096 + 8192 + 4096);
  EXPECT_EQ(model.freeableOf(at("/srv/data/logs/app.log"))->unknown, 8192);
  EXPECT_EQ(model.freeableOf(at("/srv/data/big.bin"))->atLeast, 0);

  // Browsing and search work on it.
  model.navigation().navigateTo(at("/srv/data/logs"));
  EXPECT_EQ(model.trail().back().path(), "/srv/data/logs");
  model.setQuery(QStringLiteral("app.log"));
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.searchResults().empty(); }));
  EXPECT_EQ(model.searchResults().front().path(), "/srv/data/logs/app.log");
  model.setQuery(QString());

  // Nothing that changes files: each refusal says why, and nothing moves.
  const Entry log = at("/srv/data/logs/app.log");
  // With an item ticked, the review and cut attempts below have something to work on, so an empty
  // selection cannot be the reason for their refusal.
  model.navigation().setChecked(log, true);
  FileTransfer copyOfLog;
  copyOfLog.sources = {log.path()};
  copyOfLog.destination = caches();
  struct Attempt {
    const char* what;
    std::function<void()> call;
  };
  // The calls get arguments of different worth, such as an empty record for undo and a transfer
  // without identities. All must give the read-only notice, so that check has to come before any
  // look at the arguments, the clipboard or the selection.
  const Attempt attempts[] = {
      {"review", [&] { model.trashOperations().reviewSelection(); }},
      {"trash", [&] { model.trashOperations().trashItems({log}); }},
      {"trash reviewed", [&] { model.trashOperations().trash(log); }},
      {"cut", [&] { model.transfers().editCommand(QStringLiteral("cut")); }},
      {"copy", [&] { model.transfers().copyItems({log}, false); }},
      {"paste", [&] { model.transfers().paste(); }},
      {"move", [&] { model.transfers().moveItems({log}); }},
      {"prepare", [&] { model.transfers().prepareTransfer({log.path()}, caches(), false); }},
      {"transfer", [&] { model.transfers().executeTransfer(copyOfLog); }},
      {"duplicates", [&] { model.duplicates().start(); }},
      {"choose inspection", [&] { model.inspection().chooseFolder(); }},
      {"inspect", [&] { model.inspection().inspect(caches()); }},
      {"undo", [&] { model.trashOperations().undo(OperationRecord{}); }},
  };
  for (const Attempt& attempt : attempts) {
    // The refusals share one text, so without this the notice of the attempt before would satisfy
    // the check for the next.
    resetNotice();
    attempt.call();
    EXPECT_EQ(model.notice(), kReadOnly) << attempt.what;
    // Checked right after the call without waiting: a refused action must not even have begun work
    // or left a review open.
    EXPECT_FALSE(model.busy()) << attempt.what;
    EXPECT_FALSE(model.pending()) << attempt.what;
    EXPECT_FALSE(model.transfer()) << attempt.what;
    EXPECT_FALSE(model.duplicateScanning()) << attempt.what;
  }
  EXPECT_TRUE(platform::fileExists(cached.path()));

  model.scanFiles().backToThisMac();
  EXPECT_FALSE(model.readOnly());
  EXPECT_TRUE(model.openedScan().isEmpty());
  ASSERT_EQ(model.trail().size(), 1u);
  EXPECT_TRUE(model.trail().front().sameNode(live));
  EXPECT_TRUE(model.unreadablePaths().empty());
  // The live tree's figures again, kept or checked anew.
  ASSERT_TRUE(fixture.waitUntil([&] { return model.freeableOf(live).has_value(); }));
  EXPECT_EQ(model.freeableOf(live)->atLeast, live.bytes());

  // A rescan asked while a file is shown goes back first.
  openAndWait(ncduFile());
  ASSERT_TRUE(model.readOnly());
  // One call both leaves the opened scan and starts the live one, which is why both states are
  // checked before any waiting.
  model.scanSession().scan(false);
  EXPECT_FALSE(model.readOnly());
  EXPECT_TRUE(model.scanning());
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.scanning(); }));
  EXPECT_EQ(model.status(), QStringLiteral("Scan complete"));
}

// A file named at launch is read at once; a scan still running then is
// abandoned, and its end never replaces the opened scan.
TEST_F(ScanFilesTest, OpeningAtOnceAbandonsTheRunningScan) {
  BrowserModel& model = scannedModel();
  model.scanSession().scan(false);
  ASSERT_TRUE(model.scanning());
  model.scanFiles().openNow(ncduFile());
  EXPECT_TRUE(model.readOnly());
  EXPECT_FALSE(model.scanning());
  // The condition never holds, so this runs for its whole limit and lets the abandoned scan's late
  // results arrive, if there are any. Without it the checks below would pass before anything could
  // replace the opened scan.
  fixture.waitUntil([] { return false; }, 1500);
  EXPECT_TRUE(model.readOnly());
  EXPECT_EQ(model.trail().front().path(), "/srv/data");
  EXPECT_NE(model.status(), QStringLiteral("Scan complete"));
  // Back to This Mac shows the tree of the scan before.
  model.scanFiles().backToThisMac();
  EXPECT_TRUE(model.trail().front().isSynthetic());
}

TEST_F(ScanFilesTest, ARefusedFileIsANoticeAndNothingElse) {
  BrowserModel& model = scannedModel();
  const Entry live = model.trail().front();
  const std::string file = fixture.root() / "notes.json";
  // The root may have slashes in its name, as /srv/data does in the other file; an entry below it
  // may not, since "../etc" would lead out of its folder.
  writeFile(file, "[1, 2, {}, [{\"name\": \"/srv\"}, {\"name\": \"../etc\"}]]");
  openAndWait(file);
  EXPECT_EQ(model.notice(), QStringLiteral("This file is not a scan Volmira can open: a name in it holds “/”."));
  EXPECT_FALSE(model.readOnly());
  EXPECT_TRUE(model.trail().front().sameNode(live));
}

TEST_F(ScanFilesTest, TheShownScanExportsWithWhatItLeftOut) {
  // Set before scannedModel(), so that the scan to be exported has already left the folder out.
  fixture.preferences->texts[kLeftOutFoldersKey] = encodeLeftOutFolders({appSupport() + "/Example"});
  BrowserModel& model = scannedModel();
  const std::string file = fixture.root() / "export.json";
  model.scanFiles().exportScan(file);
  // Waiting for failure as well as success ends the wait early when the export fails, and the next
  // check then prints the status.
  ASSERT_TRUE(fixture.waitUntil([&] {
    return model.status().startsWith(QStringLiteral("Exported")) || model.status() == QStringLiteral("Export failed");
  }));
  EXPECT_TRUE(model.status().startsWith(QStringLiteral("Exported "))) << model.status().toStdString();
  const auto result = readScanFile(file);
  // Index 0 holds the scan and index 1 the refusal. The reason is fetched only when the assertion
  // fails, so the get cannot throw on success.
  ASSERT_EQ(result.index(), 0u) << std::get<1>(result).reason;
  const OpenedScan& scan = std::get<0>(result);
  EXPECT_EQ(scan.root.path(), "/");
  EXPECT_EQ(scan.root.bytes(), model.trail().front().bytes());
  EXPECT_NE(std::find(scan.excludedPaths.begin(), scan.excludedPaths.end(), appSupport() + "/Example"),
            scan.excludedPaths.end());
}

TEST_F(ScanFilesTest, LeftOutFoldersAreSkippedByScansAndKeptInThePreferences) {
  BrowserModel& model = scannedModel();
  ASSERT_NO_THROW(at(appSupport() + "/Example/data.bin"));
  // The slash at the end is dropped before the path is kept, so the list and the stored preference
  // both hold the plain form.
  model.scanFiles().leaveOut(appSupport() + "/Example/");
  EXPECT_EQ(model.leftOutFolders(), StringList{appSupport() + "/Example"});
  EXPECT_EQ(decodeLeftOutFolders(fixture.preferences->texts[kLeftOutFoldersKey]),
            StringList{appSupport() + "/Example"});
  rescan();
  // at() throws for a path that the tree does not hold, which is how the tests tell a skipped
  // folder from a scanned one.
  EXPECT_THROW(at(appSupport() + "/Example/data.bin"), std::exception);
  EXPECT_NO_THROW(at(caches() + "/com.example.app/cache.db"));

  model.scanFiles().removeLeftOut(appSupport() + "/Example");
  EXPECT_TRUE(model.leftOutFolders().empty());
  // Removing the last folder stores an empty list and does not take the key away.
  EXPECT_EQ(fixture.preferences->texts[kLeftOutFoldersKey], "[]");
  rescan();
  EXPECT_NO_THROW(at(appSupport() + "/Example/data.bin"));
}

TEST(LeftOutFoldersPreferenceTest, AValueOfAnotherShapeCountsAsNone) {
  struct Case {
    std::optional<std::string> stored;
    std::vector<std::string> folders;
  };
  // The last row goes through the filter item by item: 1, null and the nested list are no strings,
  // "relative" and "/" are not accepted, and "/a/" is "/a" again once its slash is gone. That
  // leaves /a and /c, so a bad item does not spoil the good ones beside it.
  const Case cases[] = {
      {std::nullopt, {}}, {"", {}},
      {"not json", {}},   {R"({"/a":true})", {}},
      {R"("/a")", {}},    {R"([1, null, "/a", "relative", "/", "/a/", ["/b"], "/c"])", {"/a", "/c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeLeftOutFolders(c.stored), c.folders) << c.stored.value_or("(none)");
}

}  // namespace
}  // namespace volmira::testing
