// Restoring recorded Trash and move operations, and every reason to refuse.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "FilesTest.h"
#include "model/ModelAccess.h"
#include "model/ScanSession.h"
#include "model/TrashOperations.h"
#include "platform/FileOperations.h"
#include "platform/Paths.h"
#include "store/StateStore.h"

namespace volmira::testing {
namespace {

const QString kRestored = QStringLiteral("Item restored to its original location.");

// The tests get their records in one of three ways: by trashing through the model, by saving a
// state file before the model loads, or by placing them in the model directly. The last two allow
// records that a normal Trash would not make.
class UndoTest : public FilesTest {
 protected:
  // Two items trashed through the model; returns the record of `first`.
  OperationRecord trashTwo() {
    writeFile(first + "/data", std::string(6000, '1'));
    writeFile(second, std::string(2000, '2'));
    scannedModel();
    trashThroughModel({first, second});
    return recordOf(first);
  }
  // Returns a copy, so a test can keep using the record after undo() has taken it out of the
  // model's list. It throws because the fatal gtest assertions work only in functions returning
  // void.
  OperationRecord recordOf(const std::string& original) {
    const OperationList& records = fixture.model().operations();
    auto found =
        std::find_if(records.begin(), records.end(), [&](const OperationRecord& r) { return r.original == original; });
    if (found == records.end()) throw std::runtime_error("no record for " + original);
    return *found;
  }
  // Compares the id and not the path, so another record for the same original path would not
  // count.
  bool recorded(const Uuid& id) {
    const OperationList& records = fixture.model().operations();
    return std::any_of(records.begin(), records.end(), [&](const OperationRecord& r) { return r.id == id; });
  }
  std::string infoFileOf(const OperationRecord& record) {
    return trashInfo() + "/" + std::string(platform::lastPathComponent(record.destination)) + ".trashinfo";
  }

  // These initializers run before SetUp(), once the base class is constructed, so the folders they
  // ask for must already be known by then.
  std::string first = caches() + "/com.example.first";
  std::string second = fixture.library() + "/Logs/second.log";
};

// Two items are trashed and one is restored. The second shows that the undo removes just one
// record and one info file and leaves its neighbour alone.
TEST_F(UndoTest, RestoresATrashedItemAndForgetsItsRecord) {
  const OperationRecord record = trashTwo();
  BrowserModel& model = fixture.model();
  const OperationRecord other = recordOf(second);
  // Checked beforehand, since its absence after the undo proves a removal only if the file was
  // there to begin with.
  ASSERT_TRUE(platform::itemExists(infoFileOf(record)));
  // Trashing the two items has already caused scans, so the undo is measured against this count
  // and not against zero.
  const int scansBefore = scansStarted;
  model.setUndoPending(record);

  model.trashOperations().undo(*model.undoPending());  // as the review sheet confirms
  EXPECT_FALSE(model.undoPending());
  EXPECT_TRUE(model.busy());
  ASSERT_TRUE(fixture.waitWhileBusy());
  EXPECT_EQ(model.notice(), kRestored);
  EXPECT_EQ(scansStarted, scansBefore + 1);
  settle();

  EXPECT_EQ(readFile(first + "/data"), std::string(6000, '1'));
  // The contents alone would also match a copy. The same identity shows that the trashed folder
  // itself came back.
  EXPECT_EQ(FileIdentity::at(first), record.destinationIdentity);
  EXPECT_FALSE(platform::itemExists(record.destination));
  EXPECT_FALSE(platform::itemExists(infoFileOf(record)));
  EXPECT_TRUE(platform::itemExists(infoFileOf(other)));
  EXPECT_EQ(model.operations(), OperationList{other});
  std::optional<SavedState> saved = loadSavedState();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->operations, OperationList{other});

  if (std::optional<std::vector<std::string>> listed = trashListOriginals()) {
    EXPECT_EQ(std::find(listed->begin(), listed->end(), first), listed->end());
    EXPECT_NE(std::find(listed->begin(), listed->end(), second), listed->end());
  } else {
    std::printf("trash-list (trash-cli) is not installed: the Trash listing is not cross-checked\n");
  }

  // The same record a second time: it is gone, so nothing happens.
  resetNotice();
  // The local copy still holds valid paths, so it is the missing entry in the model's list that
  // makes this call do nothing.
  model.trashOperations().undo(record);
  EXPECT_FALSE(model.busy());
  EXPECT_FALSE(model.showNotice());
  EXPECT_EQ(scansStarted, scansBefore + 1);
  EXPECT_EQ(model.operations(), OperationList{other});
}

// One row of the refusal table. The change is applied to the disk after the item is trashed and
// before undo() is called, and the notice is the one that change must lead to.
struct Refusal {
  const char* name;
  std::function<void(UndoTest&, const OperationRecord&)> change;
  const char* notice;
};

// gtest finds this by argument lookup and prints the case name in its messages. Without it, a
// struct like this would be shown as raw bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class UndoRefusalTest : public UndoTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(UndoRefusalTest, NothingMovesAndTheRecordStays) {
  const OperationRecord record = trashTwo();
  BrowserModel& model = fixture.model();
  GetParam().change(*this, record);
  // Both paths are read after the change, so the comparison below covers only what undo() did. An
  // empty result counts as well: a path with nothing on it must still have nothing on it.
  const std::optional<FileIdentity> atDestination = FileIdentity::at(record.destination);
  const std::optional<FileIdentity> atOriginal = FileIdentity::at(record.original);
  const int scansBefore = scansStarted;

  model.trashOperations().undo(record);
  // These refusals come from the checks made before any work starts, so the result is complete
  // when undo() returns and no waiting is needed.
  EXPECT_FALSE(model.busy());
  EXPECT_EQ(model.notice(), QString::fromUtf8(GetParam().notice));
  EXPECT_TRUE(recorded(record.id));
  EXPECT_EQ(FileIdentity::at(record.destination), atDestination);
  EXPECT_EQ(FileIdentity::at(record.original), atOriginal);
  EXPECT_EQ(scansStarted, scansBefore);
}

// One text for two reasons: something is already at the original path, or that path lies where
// Volmira does not restore to.
const char kOccupied[] = "The original location is protected or already contains an item with that name.";
const char kUnavailable[] = "The item or its original folder is no longer available.";
// Also the answer for a record whose item lies outside the expected folders, even if the item
// itself still matches its recorded identity.
const char kChanged[] = "The item at the recorded location has changed. Volmira could not restore it.";

// The case names become part of the test names, where gtest accepts letters, digits and
// underscores. That is why they are written without spaces, unlike the labels passed to
// SCOPED_TRACE elsewhere.
INSTANTIATE_TEST_SUITE_P(
    Cases, UndoRefusalTest,
    ::testing::Values(Refusal{"OriginalOccupied",
                              [](UndoTest&, const OperationRecord& r) { writeFile(r.original, "new"); }, kOccupied},
                      Refusal{"OriginalOccupiedByABrokenLink",
                              [](UndoTest&, const OperationRecord& r) {
                                // The link leads nowhere, so a check that follows links would find
                                // the place free. The name is taken all the same, and the check
                                // has to look at the link itself.
                                ASSERT_EQ(symlink("/nonexistent/target", r.original.c_str()), 0);
                              },
                              kOccupied},
                      Refusal{"TrashEmptied", [](UndoTest&, const OperationRecord& r) { removeTree(r.destination); },
                              kUnavailable},
                      Refusal{"OriginalFolderDeleted",
                              [](UndoTest&, const OperationRecord& r) { removeTree(platform::parentPath(r.original)); },
                              kUnavailable},
                      Refusal{"AnotherItemAtTheTrashPath",
                              [](UndoTest&, const OperationRecord& r) {
                                // Made before the old item goes, so it cannot reuse its inode.
                                writeFile(r.destination + ".impostor", "impostor");
                                removeTree(r.destination);
                                // The trashed item is a folder, and rename() cannot put a file
                                // over a folder, so the old item has to be removed first.
                                ASSERT_EQ(std::rename((r.destination + ".impostor").c_str(), r.destination.c_str()), 0);
                              },
                              kChanged}),
    [](const ::testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

// A running scan blocks the undo. The sheet closes without a message and the record stays for a
// later try.
TEST_F(UndoTest, UndoDuringAScanOnlyClosesTheSheet) {
  const OperationRecord record = trashTwo();
  BrowserModel& model = fixture.model();
  model.setUndoPending(record);
  resetNotice();
  model.scanSession().scan();
  ASSERT_TRUE(model.scanning());
  model.trashOperations().undo(record);
  EXPECT_FALSE(model.undoPending());
  EXPECT_FALSE(model.busy());
  EXPECT_FALSE(model.showNotice());
  // Lets the scan finish before the last checks, to show that the undo was dropped and not merely
  // put off until the scan ended.
  settle();
  EXPECT_TRUE(recorded(record.id));
  EXPECT_TRUE(platform::itemExists(record.destination));
  EXPECT_FALSE(platform::itemExists(record.original));
}

// The record carries no identity, so there is nothing to compare the item with, and undo() accepts
// whatever lies at the destination.
TEST_F(UndoTest, AMoveRecordWithoutIdentityIsRestored) {
  const std::string original = appSupport() + "/Example/settings.plist";
  const std::string destination = appSupport() + "/Archive/settings.plist";
  writeFile(destination, "settings");
  // The folder the item returns to must exist, because undo() refuses when it is gone instead of
  // creating it.
  makeDirectories(appSupport() + "/Example");
  const OperationRecord record =
      OperationRecord::make(OperationRecord::Kind::move, original, destination, 100, std::nullopt);
  ASSERT_TRUE(saveSavedState(SavedState{{}, {record}, std::nullopt, {}, {}}).ok());
  BrowserModel& model = scannedModel();
  ASSERT_EQ(model.operations(), OperationList{record});

  model.trashOperations().undo(record);
  settle();
  EXPECT_EQ(model.notice(), kRestored);
  EXPECT_EQ(readFile(original), "settings");
  EXPECT_FALSE(platform::itemExists(destination));
  EXPECT_TRUE(model.operations().empty());
}

TEST_F(UndoTest, ARecordOutsideTheEditableFoldersIsRefused) {
  const std::string original = fixture.library() + "/Preferences/com.example.plist";
  const std::string destination = appSupport() + "/Archive/com.example.plist";
  writeFile(destination, "prefs");
  // With the folder present and no item in it, the two other reasons to refuse are ruled out and
  // only the location itself is left.
  makeDirectories(fixture.library() + "/Preferences");
  const OperationRecord record =
      OperationRecord::make(OperationRecord::Kind::move, original, destination, std::nullopt, std::nullopt);
  ASSERT_TRUE(saveSavedState(SavedState{{}, {record}, std::nullopt, {}, {}}).ok());
  BrowserModel& model = scannedModel();
  model.trashOperations().undo(record);
  EXPECT_EQ(model.notice(), QString::fromUtf8(kOccupied));
  EXPECT_TRUE(platform::itemExists(destination));
  EXPECT_FALSE(platform::itemExists(original));
}

// A record (crafted, or from an older version) whose item lies somewhere
// Volmira never puts items: nothing moves and no metadata is removed.
TEST_F(UndoTest, ARecordWhoseItemIsOutsideAKnownTrashOrLibraryFolderIsRefused) {
  const std::string outside = fixture.root() / "outside";
  struct Case {
    const char* label;
    OperationRecord::Kind kind;
    std::string destination;
  };
  // Each place comes close to an accepted one. The second has the files folder of a Trash but not
  // the Trash around it. The third, for user id 1000, lies in .Trash-1000-not, which only begins
  // like a Trash name.
  const Case cases[] = {
      {"a Trash record from an ordinary folder", OperationRecord::Kind::trash, outside + "/secret"},
      {"a Trash record from a folder named like a Trash's", OperationRecord::Kind::trash, outside + "/files/secret"},
      {"a Trash record from a Trash-named folder in the Library", OperationRecord::Kind::trash,
       caches() + "/.Trash-" + std::to_string(geteuid()) + "-not/files/secret"},
      {"a move record from outside the Library", OperationRecord::Kind::move, outside + "/secret"},
  };
  // Gives the original path an existing parent folder, so the refusal cannot come from a missing
  // one.
  makeDirectories(caches());
  BrowserModel& model = scannedModel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeFile(c.destination, "outside");
    // Two levels up and into info is where the metadata would be if the item lay in a real Trash:
    // outside/files/secret leads to outside/info/secret.trashinfo. Undo must not delete it on the
    // strength of that layout.
    const std::string info = platform::parentPath(platform::parentPath(c.destination)) + "/info/secret.trashinfo";
    writeFile(info, "[Trash Info]\nPath=" + caches() + "/secret\n");
    // The identity is the item's true one, so a comparison of identities would let it pass. The
    // refusal has to come from where the item lies.
    const OperationRecord record = OperationRecord::make(c.kind, caches() + "/secret", c.destination, std::nullopt,
                                                         FileIdentity::at(c.destination));
    // Replaces the whole list, so each round has exactly one record, and it bypasses the normal
    // route, which would not produce such a destination.
    ModelAccess::setOperations(model, {record});
    resetNotice();
    model.trashOperations().undo(record);
    settle();
    EXPECT_EQ(model.notice(), QString::fromUtf8(kChanged));
    EXPECT_EQ(readFile(c.destination), "outside");
    EXPECT_TRUE(platform::itemExists(info));
    EXPECT_FALSE(platform::itemExists(caches() + "/secret"));
    // The first and last cases use the same path, so each round clears its item away and the next
    // starts from a newly written one.
    removeTree(c.destination);
  }
}

// The worker checks again right before the move; the thread pool is held so
// that the disk can change between the main thread's checks and the worker's.
TEST_F(UndoTest, TheWorkerRefusesWhatChangedAfterTheChecks) {
  struct Case {
    const char* name;
    std::function<void(const OperationRecord&)> change;
    const char* reason;
  } cases[] = {
      {"item replaced in the Trash", [](const OperationRecord& r) { replaceWithNewFile(r.destination, "other"); },
       "The item changed before restore."},
      {"original taken", [](const OperationRecord& r) { writeFile(r.original, "taken"); },
       "The original location changed before restore."},
  };
  writeFile(caches() + "/com.example.one", "one");
  writeFile(caches() + "/com.example.two", "two");
  BrowserModel& model = scannedModel();
  trashThroughModel({caches() + "/com.example.one", caches() + "/com.example.two"});
  ASSERT_EQ(model.operations().size(), 2u);
  // A copy of the list, so the references taken in the loop stay valid whatever happens to the
  // model's own list. Each case uses its own record, because the change spoils it for the other.
  const OperationList records = model.operations();
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].name);
    const OperationRecord& record = records[i];
    {
      // Holds the worker back until the closing brace. undo() runs its first checks on an
      // unchanged disk and queues the move, then the change is made, and only then can the worker
      // start.
      PoolBlocker blocker;
      model.trashOperations().undo(record);
      EXPECT_TRUE(model.busy());
      cases[i].change(record);
    }
    // Must stay outside the block. With the pool still held, the worker could not run and the
    // model would remain busy.
    ASSERT_TRUE(fixture.waitWhileBusy());
    EXPECT_EQ(model.notice(), QStringLiteral("Could not restore the item. ") + QString::fromUtf8(cases[i].reason));
    EXPECT_TRUE(recorded(record.id));
    // The Trash path is occupied in both cases: by the replacement file in the first, by the
    // untouched item in the second.
    EXPECT_TRUE(platform::itemExists(record.destination));
    model.dismissNotice();
  }
  // The file that took the original place keeps its contents, so the restore did not overwrite it.
  EXPECT_EQ(readFile(records[1].original), "taken");
}

}  // namespace
}  // namespace volmira::testing
