// Move to Trash through the model: the review, every refusal, the records, the
// cleanup report and what the freedesktop Trash itself shows afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "FilesTest.h"
#include "model/Duplicates.h"
#include "model/Navigation.h"
#include "model/TrashOperations.h"
#include "platform/FileOperations.h"
#include "platform/Paths.h"
#include "store/StateStore.h"

namespace volmira::testing {
namespace {

const QString kProtected = QStringLiteral("Selection includes protected items. Remove them from the selection first.");

// Every test starts from files on disk, then calls scannedModel(), then acts on entries fetched
// with at(). Files written after the scan, or replaced after it, stand for changes the model has
// not seen.
class TrashTest : public FilesTest {};

// Walks the selection from no tick to three. One item to review becomes the pending entry, two or
// more open the cleanup preview, and the two never show together.
TEST_F(TrashTest, ReviewOpensTheSheetThatFitsTheTickedItems) {
  writeFile(caches() + "/com.example.a/data", "aaaa");
  writeFile(caches() + "/com.example.b/data", "bbbb");
  BrowserModel& model = scannedModel();

  model.trashOperations().reviewSelection();  // nothing ticked
  EXPECT_FALSE(model.pending());
  EXPECT_FALSE(model.showCleanupPreview());

  model.navigation().setChecked(at(caches() + "/com.example.a"), true);
  model.trashOperations().reviewSelection();
  ASSERT_TRUE(model.pending());
  EXPECT_EQ(model.pending()->path(), caches() + "/com.example.a");
  EXPECT_FALSE(model.showCleanupPreview());
  // Cleared by hand because the next review must set it again. Left in place, the assertion after
  // that review would pass on the old value.
  model.setPending(std::nullopt);

  // A folder and an item inside it: only the folder is reviewed.
  model.navigation().setChecked(at(caches() + "/com.example.a/data"), true);
  model.trashOperations().reviewSelection();
  ASSERT_TRUE(model.pending());
  EXPECT_EQ(model.pending()->path(), caches() + "/com.example.a");
  EXPECT_FALSE(model.showCleanupPreview());
  model.setPending(std::nullopt);

  // Three paths are ticked now, but the data file still folds into its folder. Two separate items
  // remain, com.example.a and com.example.b, and that is enough to switch from the single-item
  // sheet to the preview.
  model.navigation().setChecked(at(caches() + "/com.example.b"), true);
  model.trashOperations().reviewSelection();
  EXPECT_FALSE(model.pending());
  EXPECT_TRUE(model.showCleanupPreview());
}

// Covers trash(), the entry point of the single-item sheet. It clears the pending entry before the
// move has finished, so the sheet is gone while the work goes on.
TEST_F(TrashTest, TheSingleItemReviewTrashesThePendingEntry) {
  writeFile(caches() + "/com.example.a/data", "aaaa");
  writeFile(caches() + "/com.apple.system/data", "apple");
  BrowserModel& model = scannedModel();

  // A protected entry closes the sheet without a notice.
  model.setPending(at(caches() + "/com.apple.system"));
  // The pending entry is set directly here, since the point is what trash() does with a protected
  // item that has reached the sheet: no move starts and the user gets no message.
  model.trashOperations().trash(*model.pending());
  EXPECT_FALSE(model.pending());
  EXPECT_FALSE(model.showNotice());
  EXPECT_FALSE(model.busy());

  model.navigation().setChecked(at(caches() + "/com.example.a"), true);
  model.trashOperations().reviewSelection();
  ASSERT_TRUE(model.pending());
  model.trashOperations().trash(*model.pending());  // as the review sheet confirms
  EXPECT_FALSE(model.pending());
  // The result is reported only once the move has run, so the notice, the disk and the records are
  // read after settle().
  settle();
  EXPECT_EQ(model.notice(), QStringLiteral("Moved 1 items to Trash. Restore them from Undo if needed."));
  EXPECT_FALSE(platform::itemExists(caches() + "/com.example.a"));
  EXPECT_TRUE(platform::itemExists(caches() + "/com.apple.system"));
  ASSERT_EQ(model.operations().size(), 1u);
  EXPECT_EQ(model.operations()[0].original, caches() + "/com.example.a");
}

// One protected item refuses the whole selection. Two cases therefore pair it with an allowed
// folder, which must stay where it is too.
TEST_F(TrashTest, ProtectedOrEmptySelectionsMoveNothing) {
  writeFile(caches() + "/com.example.a/data", "aaaa");
  writeFile(sharedLibrary() + "/Shared/item", "shared");
  writeFile(caches() + "/com.apple.system/data", "apple");
  BrowserModel& model = scannedModel();
  const Entry allowed = at(caches() + "/com.example.a");
  struct Case {
    const char* name;
    EntryList items;
  } cases[] = {
      {"empty list", {}},
      {"shared Library item", {allowed, at(sharedLibrary() + "/Shared/item")}},
      {"the Caches folder itself", {at(caches())}},
      {"an Apple item", {allowed, at(caches() + "/com.apple.system")}},
      {"a synthetic node", {model.trail().front()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected text is the same in each case, so a notice left by the previous round would
    // hide a case that raised none.
    resetNotice();
    model.trashOperations().trashItems(c.items);
    EXPECT_EQ(model.notice(), kProtected);
    EXPECT_TRUE(model.showNotice());
    EXPECT_FALSE(model.busy());
  }
  // Checked once after all the cases, since a move in one of them would still show here. The zero
  // scans prove that a refusal does not trigger the rescan that follows a real move.
  EXPECT_TRUE(model.operations().empty());
  EXPECT_TRUE(namesIn(trashFiles()).empty());
  EXPECT_TRUE(platform::fileExists(caches() + "/com.example.a/data"));
  EXPECT_EQ(scansStarted, 0);
}

// Duplicate protection works on where the copies lie, not on which entries are ticked. A copy
// counts as leaving when it is selected itself or when a folder above it is.
TEST_F(TrashTest, EveryCopyOfADuplicateGroupCannotGo) {
  const std::string content(5000, 'd');
  for (const char* app : {"com.example.one", "com.example.two", "com.example.three"})
    writeFile(caches() + "/" + app + "/copy.bin", content);
  BrowserModel& model = scannedModel();
  model.duplicates().start();
  // The duplicate search runs in the background. Until it ends there is no finished group for
  // trashItems() to hold the selection against.
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.duplicateScanning(); }));
  ASSERT_EQ(model.duplicateGroups().size(), 1u);
  ASSERT_EQ(model.duplicateGroups().front().entries.size(), 3u);

  // Two folders and one file, which together cover all three copies: one and three go with their
  // folders, two goes by itself. Comparing only the selected paths with the group would find a
  // single match and let the last copy go.
  const EntryList all = {at(caches() + "/com.example.one"), at(caches() + "/com.example.two/copy.bin"),
                         at(caches() + "/com.example.three")};
  // Set so that the refusal can be seen to close an open review sheet as well as to raise the
  // notice.
  model.setPending(all.front());
  model.trashOperations().trashItems(all);
  EXPECT_EQ(model.notice(), QStringLiteral("Leave at least one copy outside the items moving to Trash."));
  EXPECT_FALSE(model.pending());
  EXPECT_FALSE(model.busy());
  EXPECT_TRUE(namesIn(trashFiles()).empty());
  for (const char* app : {"com.example.one", "com.example.two", "com.example.three"})
    EXPECT_TRUE(platform::fileExists(caches() + "/" + app + "/copy.bin"));
  model.dismissNotice();

  // All but one copy proceeds.
  model.trashOperations().trashItems({all[0], all[1]});
  // The selection now covers two of the three copies. The one in com.example.three stays outside
  // it, so the group no longer blocks the move.
  settle();
  EXPECT_EQ(model.notice(), QStringLiteral("Moved 2 items to Trash. Restore them from Undo if needed."));
  EXPECT_FALSE(platform::fileExists(caches() + "/com.example.one"));
  EXPECT_FALSE(platform::fileExists(caches() + "/com.example.two/copy.bin"));
  EXPECT_TRUE(platform::fileExists(caches() + "/com.example.three/copy.bin"));
}

TEST_F(TrashTest, AnItemRecreatedAfterTheScanIsNotMoved) {
  writeFile(caches() + "/com.example.a/data", "before");
  BrowserModel& model = scannedModel();
  // Taken before the replacement, so the entry describes the scanned file while its path already
  // leads to a different one. Path and existence still match, which leaves the identity as the
  // thing that gives the change away.
  const Entry item = at(caches() + "/com.example.a/data");
  replaceWithNewFile(item.path(), "after");

  model.trashOperations().trashItems({item});
  // When no selected item passes the check, the call ends at once with this notice. No work
  // starts, so the test needs no settle() before looking at the disk.
  EXPECT_EQ(model.notice(), QStringLiteral("The selected items changed before Trash could be opened."));
  EXPECT_FALSE(model.busy());
  EXPECT_EQ(readFile(item.path()), "after");
  EXPECT_TRUE(namesIn(trashFiles()).empty());
  EXPECT_TRUE(model.operations().empty());
  EXPECT_TRUE(model.cleanupReports().empty());
  EXPECT_EQ(scansStarted, 0);
}

// A partly stale selection still proceeds with what is left, unlike a protected one, which is
// refused whole. Here one of three items has changed, giving "2 of 3".
TEST_F(TrashTest, ChangedItemsAreCountedAsUnavailable) {
  for (const char* name : {"one", "two", "three"}) writeFile(caches() + "/com.example." + name + "/data", name);
  BrowserModel& model = scannedModel();
  // The third entry is the file and not its folder, because the file is what gets replaced below
  // and the check has to meet it directly.
  const EntryList items = {at(caches() + "/com.example.one"), at(caches() + "/com.example.two"),
                           at(caches() + "/com.example.three/data")};
  replaceWithNewFile(caches() + "/com.example.three/data", "changed");

  model.trashOperations().trashItems(items);
  settle();
  EXPECT_EQ(model.notice(), QStringLiteral("Moved 2 of 3 items to Trash. Some items were unavailable."));
  EXPECT_EQ(readFile(caches() + "/com.example.three/data"), "changed");
  ASSERT_EQ(model.operations().size(), 2u);
  ASSERT_EQ(model.cleanupReports().size(), 1u);
  EXPECT_EQ(model.cleanupReports().front().count, 2);
  // The estimate adds up the scanned sizes of the items that moved. The third item stayed, so its
  // bytes are left out, as it is left out of the count.
  EXPECT_EQ(model.cleanupReports().front().estimated, items[0].bytes() + items[1].bytes());
}

// Follows one successful batch through all its traces: the flags while it runs, the cleared
// selection, the records, the Trash folders, the report, the state file and an outside listing
// tool.
TEST_F(TrashTest, MovedItemsAreRecordedReportedAndListedByTheTrash) {
  writeFile(caches() + "/com.example.folder/inner/file", std::string(20000, 'f'));
  writeFile(fixture.library() + "/Logs/app.log", std::string(3000, 'l'));
  writeFile(caches() + "/com.example.kept/file", "kept");
  BrowserModel& model = scannedModel();
  const Entry folder = at(caches() + "/com.example.folder");
  const Entry log = at(fixture.library() + "/Logs/app.log");
  model.navigation().setChecked(folder, true);
  model.navigation().setChecked(at(caches() + "/com.example.folder/inner/file"),
                                true);  // inside the folder: not separate
  model.navigation().setChecked(log, true);
  // Three ticks give two items, because the inner file goes with its folder. Passing it separately
  // would count its bytes twice and try to move a path that has already left.
  ASSERT_EQ(model.navigation().cleanupItems().size(), 2u);
  model.setShowCleanupPreview(true);

  model.trashOperations().trashItems(model.navigation().cleanupItems());
  // trashItems() returns with the work still running. The preview is closed by then, but the
  // selection and the notice are checked only after the busy state ends.
  EXPECT_TRUE(model.busy());
  EXPECT_FALSE(model.showCleanupPreview());
  ASSERT_TRUE(fixture.waitWhileBusy());
  // Exactly one rescan follows the batch, not one per item.
  EXPECT_EQ(scansStarted, 1);
  EXPECT_TRUE(model.checked().empty());
  EXPECT_FALSE(model.selected());
  EXPECT_EQ(model.notice(), QStringLiteral("Moved 2 items to Trash. Restore them from Undo if needed."));
  settle();

  ASSERT_EQ(model.operations().size(), 2u);
  // Keyed by original path, so the checks do not depend on the order in which the two items were
  // recorded.
  std::map<std::string, OperationRecord> byOriginal;
  for (const OperationRecord& record : model.operations()) byOriginal[record.original] = record;
  for (const Entry& item : {folder, log}) {
    SCOPED_TRACE(item.path());
    ASSERT_TRUE(byOriginal.count(item.path()));
    const OperationRecord& record = byOriginal[item.path()];
    EXPECT_EQ(record.kind, OperationRecord::Kind::trash);
    EXPECT_EQ(record.bytes, item.bytes());
    EXPECT_TRUE(platform::isInside(record.destination, trashFiles())) << record.destination;
    EXPECT_TRUE(platform::itemExists(record.destination));
    ASSERT_TRUE(record.destinationIdentity);
    // The identity is read at the place the item ended up. Undo compares it later to tell this
    // item from another one that has taken its path.
    EXPECT_EQ(record.destinationIdentity, FileIdentity::at(record.destination));
    EXPECT_FALSE(platform::itemExists(item.path()));
    // The freedesktop Trash keeps an info file beside each item, named after the item's name
    // inside the Trash. That name can differ from the original one when it was already in use, so
    // it comes from the destination.
    EXPECT_TRUE(platform::itemExists(trashInfo() + "/" + std::string(platform::lastPathComponent(record.destination)) +
                                     ".trashinfo"));
  }
  EXPECT_TRUE(platform::fileExists(caches() + "/com.example.kept/file"));

  ASSERT_EQ(model.cleanupReports().size(), 1u);
  EXPECT_EQ(model.cleanupReports().front().count, 2);
  EXPECT_EQ(model.cleanupReports().front().estimated, folder.bytes() + log.bytes());

  std::optional<SavedState> saved = loadSavedState();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->operations, model.operations());
  ASSERT_TRUE(saved->cleanupReports);
  EXPECT_EQ(*saved->cleanupReports, model.cleanupReports());

  // An empty optional means the tool could not be used, and the test then ends without failing. An
  // empty list would be a real answer and would fail below.
  std::optional<std::vector<std::string>> listed = trashListOriginals();
  if (!listed) {
    std::printf("trash-list (trash-cli) is not installed: the Trash listing is not cross-checked\n");
    return;
  }
  for (const Entry& item : {folder, log})
    EXPECT_NE(std::find(listed->begin(), listed->end(), item.path()), listed->end()) << item.path();
}

// The record list holds 200 entries with the newest first. Adding 2 to the 200 seeded ones makes
// 202, so the last two seeded records drop out.
TEST_F(TrashTest, TwoNewRecordsPushTheOldestOutOfAFullList) {
  const OperationList seeded = seededMoves(200, caches());
  // Has to be on disk before scannedModel(), because the model takes its records from the saved
  // state. The comparison below confirms that all 200 were loaded.
  ASSERT_TRUE(saveSavedState(SavedState{{}, seeded, std::nullopt, {}, {}}).ok());
  writeFile(caches() + "/com.example.a/data", "a");
  writeFile(caches() + "/com.example.b/data", "b");
  BrowserModel& model = scannedModel();
  ASSERT_EQ(model.operations(), seeded);

  trashThroughModel({caches() + "/com.example.a", caches() + "/com.example.b"});
  ASSERT_EQ(model.operations().size(), 200u);
  std::set<std::string> newest{model.operations()[0].original, model.operations()[1].original};
  EXPECT_EQ(newest, (std::set<std::string>{caches() + "/com.example.a", caches() + "/com.example.b"}));
  // Records 2 to 199 must be seeded records 0 to 197, in the same order. The two new ones are
  // compared as a set, since their order between themselves is not fixed.
  EXPECT_TRUE(std::equal(model.operations().begin() + 2, model.operations().end(), seeded.begin()));
  std::optional<SavedState> saved = loadSavedState();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->operations, model.operations());
}

TEST_F(TrashTest, ItemsWhosePathCannotBeRecordedStayInPlace) {
  // The byte 0xff never occurs in valid UTF-8, though a Linux file name may contain it. Such a
  // path would not survive being saved as text, and Undo could not find its way back.
  const std::string unrecordable = caches() + "/com.example.bad\xff" + "name";
  writeFile(unrecordable + "/data", "bad");
  writeFile(caches() + "/com.example.good/data", "good");
  BrowserModel& model = scannedModel();

  // The recordable item comes first in the list and still has to stay, which shows that the paths
  // are checked before the first move.
  model.trashOperations().trashItems({at(caches() + "/com.example.good"), at(unrecordable)});
  EXPECT_EQ(model.notice(), QStringLiteral("Some selected items have paths that Volmira cannot record for Undo. "
                                           "Remove them from the selection first."));
  EXPECT_FALSE(model.busy());
  EXPECT_TRUE(platform::fileExists(unrecordable + "/data"));
  EXPECT_TRUE(platform::fileExists(caches() + "/com.example.good/data"));
  EXPECT_TRUE(namesIn(trashFiles()).empty());
  EXPECT_TRUE(model.operations().empty());
}

TEST_F(TrashTest, AMoveIntoATrashWhosePathCannotBeRecordedMakesNoRecord) {
  writeFile(caches() + "/com.example.a/data", "aaaa");
  writeFile(caches() + "/com.example.b/data", "bbbb");
  BrowserModel& model = scannedModel();
  const Entry a = at(caches() + "/com.example.a");
  const Entry b = at(caches() + "/com.example.b");
  // A data folder whose name is not valid UTF-8: the Trash inside it works,
  // but the paths it hands back cannot be saved exactly.
  const std::string dataHome = fixture.root() / "data\xfe";
  // Set after the scan and the lookups, so only the Trash location changes. The home Trash lies in
  // the Trash folder under XDG_DATA_HOME, and the old value returns when this object goes out of
  // scope.
  ScopedEnv data("XDG_DATA_HOME", dataHome);

  model.trashOperations().trashItems({a, b});
  settle();
  EXPECT_EQ(model.notice(),
            QStringLiteral("Moved 2 items to Trash. Restore them from Undo if needed. Undo cannot restore 2 of them "
                           "because their paths cannot be recorded exactly; restore them from the Trash instead."));
  EXPECT_TRUE(model.operations().empty());
  // Looks under the changed data folder, where the items really went, and not under trashFiles().
  EXPECT_EQ(namesIn(dataHome + "/Trash/files").size(), 2u);
  EXPECT_TRUE(model.cleanupReports().empty()) << "a report only beside records";
  std::optional<SavedState> saved = loadSavedState();
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->operations.empty());
  // A state file without reports and one with an empty list mean the same here, so both are
  // accepted.
  EXPECT_TRUE(!saved->cleanupReports || saved->cleanupReports->empty());
}

// Quitting while a Trash runs: the batch stops after its current item, and
// every item that reached the Trash has its record in the state file.
TEST_F(TrashTest, QuittingDuringATrashStopsItAndSavesItsRecords) {
  // Large enough that the batch is normally still running when the model goes away. The checks
  // below hold for any stopping point, even if all the items got through.
  constexpr int kItems = 300;
  std::vector<std::string> paths;
  for (int i = 0; i < kItems; ++i) {
    paths.push_back(caches() + "/com.example.many/item-" + std::to_string(i));
    writeFile(paths.back(), "item");
  }
  BrowserModel& model = scannedModel();
  EntryList items;
  for (const std::string& path : paths) items.push_back(at(path));
  model.trashOperations().trashItems(items);
  // Waits for the first item to land, so the model is destroyed after the batch has really begun
  // and there is at least one record to save.
  ASSERT_TRUE(fixture.waitUntil([&] { return !namesIn(trashFiles()).empty(); }, 20000));
  fixture.destroyModel();

  // Counted after the model is gone, when no more items can arrive. If 40 items were moved, the
  // state file must hold 40 records and the other 260 items must still be in place.
  const size_t trashed = namesIn(trashFiles()).size();
  std::optional<SavedState> saved = loadSavedState();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->operations.size(), trashed);
  std::set<std::string> recorded;
  for (const OperationRecord& record : saved->operations) {
    recorded.insert(record.original);
    EXPECT_TRUE(platform::itemExists(record.destination)) << record.destination;
  }
  // The two sides must differ for each path: either it is recorded and gone, or it is unrecorded
  // and still there. An item both lost and unrecorded fails, and so does a record for an item that
  // never moved.
  for (const std::string& path : paths) EXPECT_NE(recorded.count(path) == 1, platform::itemExists(path)) << path;
  std::printf("quit during a Trash of %d items: %zu moved and recorded, the rest left in place\n", kItems, trashed);
}

}  // namespace
}  // namespace volmira::testing
