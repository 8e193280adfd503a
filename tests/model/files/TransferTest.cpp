// Cut, copy and paste through the real clipboard, moves to a chosen folder,
// and the records that let a move be undone.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "FilesTest.h"
#include "model/Navigation.h"
#include "model/Transfers.h"
#include "model/TrashOperations.h"
#include "platform/FileOperations.h"
#include "platform/Paths.h"
#include "store/OperationJournal.h"
#include "store/StateStore.h"

namespace volmira::testing {
namespace {

// Drives transfers from the choice of items to the files on disk. Copying or cutting puts file
// URLs on the clipboard; pasting, or choosing a folder for a move, prepares a transfer that the
// model holds for review; executing it changes the disk, and a move also leaves records for Undo.
// A transfer can be refused at each of these steps, so the tests check the notice together with
// what must not have happened. The last two tests write a journal by hand before the model starts
// and check how it settles work that was cut short.
const QString kProtectedSelection = QStringLiteral("The selection contains protected items.");

// The clipboard may hand out no data at all, which counts here as no files.
QList<QUrl> clipboardUrls() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data ? data->urls() : QList<QUrl>{};
}

QUrl urlOf(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

class TransferTest : public FilesTest {
 protected:
  // Items lie in two Library folders, and `three` is a folder with content, so moves and copies
  // are tried on files and on a whole tree. The item in the shared Library is the protected one.
  void SetUp() override {
    writeFile(one, std::string(4000, '1'));
    writeFile(two, std::string(3000, '2'));
    writeFile(three + "/inner", std::string(2000, '3'));
    writeFile(destination + "/existing", "e");
    writeFile(sharedLibrary() + "/Shared/item", "shared");
    // The clipboard belongs to the application and not to the fixture, so files put there by an
    // earlier test would still be on it.
    QGuiApplication::clipboard()->clear();
  }
  // Opens `folder` in the browser.
  void open(const std::string& folder) {
    fixture.model().navigation().navigateTo(at(folder));
    ASSERT_EQ(fixture.model().navigation().current()->path(), folder);
  }
  // The path an item gets in the destination: its last component is kept, so the folder `three`
  // becomes com.example.destination/com.example.three.
  std::string target(const std::string& source) {
    return destination + "/" + std::string(platform::lastPathComponent(source));
  }

  std::string one = caches() + "/com.example.one/one.bin";
  std::string two = appSupport() + "/Example/two.txt";
  std::string three = caches() + "/com.example.three";
  std::string destination = caches() + "/com.example.destination";
};

TEST_F(TransferTest, CutRefusesProtectedItemsThatCopyAccepts) {
  BrowserModel& model = scannedModel();
  // An empty selection gets the same notice as a protected one.
  model.transfers().editCommand(QStringLiteral("cut"));  // nothing ticked
  EXPECT_EQ(model.notice(), kProtectedSelection);

  const Entry shared = at(sharedLibrary() + "/Shared/item");
  resetNotice();
  // The second argument makes this a cut. It is refused before the clipboard is touched, while the
  // copy of the same item further down goes through, since a copy leaves the original where it is.
  model.transfers().copyItems({shared}, true);
  EXPECT_EQ(model.notice(), kProtectedSelection);
  EXPECT_TRUE(clipboardUrls().isEmpty());

  resetNotice();
  // A synthetic node is refused even for a copy, unlike the shared item.
  model.transfers().copyItems({model.trail().front()}, false);  // a synthetic node
  EXPECT_EQ(model.notice(), kProtectedSelection);

  resetNotice();
  model.transfers().copyItems({shared}, false);
  EXPECT_FALSE(model.showNotice());
  EXPECT_EQ(model.status(), QStringLiteral("Items copied."));
  EXPECT_EQ(model.statusKind(), BrowserModel::StatusKind::Passing) << "the status line lets it go";
  EXPECT_EQ(clipboardUrls(), QList<QUrl>{urlOf(shared.path())});
}

TEST_F(TransferTest, CutThenPasteMovesRecordsEachItemAndUndoPutsOneBack) {
  BrowserModel& model = scannedModel();
  // Read before the move, to show afterwards that the record names the same file and not a new one
  // made in its place.
  const FileIdentity oneIdentity = *FileIdentity::at(one);
  // The ticks play no part in the cut, which is given its items directly; they are here to show
  // that a finished transfer clears them.
  model.navigation().setChecked(at(one), true);
  model.navigation().setChecked(at(two), true);
  model.transfers().copyItems({at(one), at(two)}, true);
  EXPECT_EQ(model.status(), QStringLiteral("Items cut. Choose a destination and paste."));
  EXPECT_EQ(model.statusKind(), BrowserModel::StatusKind::Lasting) << "it asks for the paste still to come";
  EXPECT_EQ(clipboardUrls(), (QList<QUrl>{urlOf(one), urlOf(two)}));

  open(destination);
  model.transfers().paste();
  ASSERT_TRUE(model.transfer());
  EXPECT_TRUE(model.transfer()->move);
  EXPECT_EQ(model.transfer()->sources, (StringList{one, two}));
  EXPECT_EQ(model.transfer()->destination, destination);

  model.transfers().executeTransfer(*model.transfer());
  // The review closes as soon as the transfer starts, not when it ends.
  EXPECT_FALSE(model.transfer());
  ASSERT_TRUE(fixture.waitWhileBusy());
  EXPECT_EQ(model.notice(), QStringLiteral("Items moved."));
  // One scan follows the whole transfer, not one for each of the two items.
  EXPECT_EQ(scansStarted, 1);
  EXPECT_TRUE(model.checked().empty());
  EXPECT_FALSE(model.selected());
  settle();

  EXPECT_FALSE(platform::itemExists(one));
  EXPECT_FALSE(platform::itemExists(two));
  EXPECT_EQ(readFile(target(one)), std::string(4000, '1'));
  ASSERT_EQ(model.operations().size(), 2u);
  const StringList sources{one, two};
  for (size_t i = 0; i < 2; ++i) {
    // Records stand in the order of the sources, so index 0 is `one` and index 1 is `two`; the
    // undo below relies on that.
    const OperationRecord& record = model.operations()[i];
    EXPECT_EQ(record.kind, OperationRecord::Kind::move);
    EXPECT_EQ(record.original, sources[i]);
    EXPECT_EQ(record.destination, target(sources[i]));
    EXPECT_FALSE(record.bytes);
    // The identity is that of the item at its new place, as it is there that Undo has to find it.
    EXPECT_EQ(record.destinationIdentity, FileIdentity::at(target(sources[i])));
  }
  EXPECT_EQ(model.operations()[0].destinationIdentity, oneIdentity);

  model.dismissNotice();
  model.trashOperations().undo(model.operations()[0]);
  settle();
  EXPECT_EQ(model.notice(), QStringLiteral("Item restored to its original location."));
  EXPECT_EQ(readFile(one), std::string(4000, '1'));
  EXPECT_FALSE(platform::itemExists(target(one)));
  // Undo takes away the record it used and leaves the other, so `two` can still be put back.
  ASSERT_EQ(model.operations().size(), 1u);
  EXPECT_EQ(model.operations()[0].original, two);
}

TEST_F(TransferTest, AnotherClipboardWriteAfterACutMakesThePasteACopy) {
  BrowserModel& model = scannedModel();
  open(destination);
  model.transfers().copyItems({at(one)}, true);

  // Someone else puts the same files (and text) on the clipboard.
  auto* foreign = new QMimeData;
  // The same URL as in the cut, so comparing the files could not tell the two apart. The paste
  // must notice that the clipboard was written again, or it would move files that someone else
  // only meant to copy.
  foreign->setUrls({urlOf(one)});
  foreign->setText(QStringLiteral("one.bin"));
  // The clipboard takes ownership of the data, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(foreign);
  model.transfers().paste();
  ASSERT_TRUE(model.transfer());
  EXPECT_FALSE(model.transfer()->move);
  // Drops the prepared copy; otherwise the check that the next paste prepares nothing would find
  // this one.
  model.setTransfer(std::nullopt);

  // Plain text replaces the files altogether.
  model.transfers().copyItems({at(one)}, true);
  QGuiApplication::clipboard()->setText(QStringLiteral("some text"));
  model.transfers().paste();
  EXPECT_FALSE(model.transfer());
  EXPECT_EQ(model.notice(), QStringLiteral("The clipboard contains no files."));
}

TEST_F(TransferTest, CopyThenPasteCopiesWithoutRecords) {
  BrowserModel& model = scannedModel();
  model.transfers().copyItems({at(one), at(three)}, false);
  open(destination);
  model.transfers().paste();
  ASSERT_TRUE(model.transfer());
  EXPECT_FALSE(model.transfer()->move);
  model.transfers().executeTransfer(*model.transfer());
  settle();
  EXPECT_EQ(model.notice(), QStringLiteral("Items copied."));
  EXPECT_EQ(readFile(one), readFile(target(one)));
  EXPECT_EQ(readFile(three + "/inner"), readFile(target(three) + "/inner"));
  // A copy leaves its originals in place, so there is nothing for Undo to put back and no record
  // is made.
  EXPECT_TRUE(model.operations().empty());
}

TEST_F(TransferTest, PreparationRefusesWithTheReason) {
  writeFile(destination + "/one.bin", "same name");
  writeFile(appSupport() + "/Other/one.bin", "other");
  writeFile(three + "/sub/file", "s");
  writeFile(appSupport() + "/Vendor/com.apple.thing", "t");
  BrowserModel& model = scannedModel();
  std::string freshDestination = caches() + "/com.example.empty";
  // Made after the scan, so the cases that use it also show that a destination need not be in the
  // scanned tree.
  makeDirectories(freshDestination);
  struct Case {
    const char* name;
    StringList sources;
    std::string destination;
    std::string notice;
  } cases[] = {
      {"name taken in the destination",
       {two, one},
       destination,
       "More than one item would have the name one.bin in the destination."},
      {"two sources with one name",
       {one, appSupport() + "/Other/one.bin"},
       freshDestination,
       "More than one item would have the name one.bin in the destination."},
      {"folder into itself", {three}, three, "A source is unavailable, protected, or contains the destination."},
      {"folder into its subfolder",
       {one, three},
       three + "/sub",
       "A source is unavailable, protected, or contains the destination."},
      {"missing source",
       {caches() + "/com.example.gone"},
       freshDestination,
       "A source is unavailable, protected, or contains the destination."},
      {"protected source",
       {sharedLibrary() + "/Shared/item"},
       freshDestination,
       "A source is unavailable, protected, or contains the destination."},
      {"protected target",
       {appSupport() + "/Vendor/com.apple.thing"},
       caches(),
       "The destination would place com.apple.thing in a protected location."},
      {"shared destination",
       {one},
       sharedLibrary() + "/Shared",
       "Choose an editable user Library folder. macOS locations are protected."},
      {"missing destination",
       {one},
       caches() + "/com.example.nowhere",
       "Choose an editable user Library folder. macOS locations are protected."},
  };
  for (const Case& c : cases) {
    // The rules are the same for both ways. A protected item can be put on the clipboard for a
    // copy, yet preparing that copy into another folder is still refused.
    for (bool move : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (move ? " (move)" : " (copy)"));
      resetNotice();
      model.transfers().prepareTransfer(c.sources, c.destination, move);
      EXPECT_FALSE(model.transfer());
      EXPECT_EQ(model.notice(), QString::fromStdString(c.notice));
    }
  }
  // The taken name was refused rather than overwritten, in both rounds.
  EXPECT_EQ(readFile(destination + "/one.bin"), "same name");
  EXPECT_TRUE(platform::fileExists(one));
}

TEST_F(TransferTest, ASourceRemovedAfterTheReviewIsCountedAsFailed) {
  BrowserModel& model = scannedModel();
  model.transfers().prepareTransfer({one, two, three}, destination, true);
  ASSERT_TRUE(model.transfer());
  // Removed between preparation, which found all three in order, and execution, which must
  // therefore look again.
  removeTree(two);
  model.transfers().executeTransfer(*model.transfer());
  settle();
  // Three sources less the missing one make 2 done and 1 failed. The loss in the middle does not
  // stop `three`, which comes after it, and only the two real moves get a record.
  EXPECT_EQ(model.notice(), QStringLiteral("Complete; 2 item(s); 1 failed or were skipped."));
  EXPECT_TRUE(platform::fileExists(target(one)));
  EXPECT_TRUE(platform::fileExists(target(three) + "/inner"));
  ASSERT_EQ(model.operations().size(), 2u);
  EXPECT_EQ(model.operations()[0].original, one);
  EXPECT_EQ(model.operations()[1].original, three);
}

TEST_F(TransferTest, PasteDestinationFollowsTheSelectionAndTheOpenFolder) {
  writeFile(sharedLibrary() + "/Shared/folder/file", "f");
  writeFile(fixture.library() + "/Developer/tool/file", "d");
  BrowserModel& model = scannedModel();
  // The root stands for no single folder on disk, so there is nowhere to paste.
  EXPECT_FALSE(model.transfers().pasteDestination()) << "at the root";

  open(caches());
  EXPECT_EQ(model.transfers().pasteDestination(), caches()) << "a category folder itself receives items";
  // From here the selection is weighed against the open folder: exactly one ticked folder wins,
  // while two folders or a file fall back to the open one.
  model.navigation().setChecked(at(three), true);
  EXPECT_EQ(model.transfers().pasteDestination(), three) << "one ticked folder";
  model.navigation().setChecked(at(caches() + "/com.example.one"), true);
  EXPECT_EQ(model.transfers().pasteDestination(), caches()) << "two ticked folders: the open one";
  model.navigation().clearSelection();
  model.navigation().setChecked(at(one), true);
  EXPECT_EQ(model.transfers().pasteDestination(), caches()) << "a ticked file: the open folder";
  model.navigation().clearSelection();
  model.navigation().setChecked(at(sharedLibrary() + "/Shared/folder"), true);
  // A single protected folder gives no destination at all. Falling back to the open Caches folder
  // would put the items somewhere the user did not point to.
  EXPECT_FALSE(model.transfers().pasteDestination()) << "one ticked protected folder";

  open(sharedLibrary() + "/Shared");
  EXPECT_FALSE(model.transfers().pasteDestination()) << "shared Library folder";
  open(fixture.library() + "/Developer/tool");
  EXPECT_FALSE(model.transfers().pasteDestination()) << "Developer folder";

  // Files are put on the clipboard first, so that the refusal can only be about the folder and not
  // about an empty clipboard.
  model.transfers().copyItems({at(fixture.library() + "/Developer/tool/file")}, false);
  resetNotice();
  model.transfers().paste();
  EXPECT_EQ(model.notice(), QStringLiteral("Open or select an editable user Library folder to paste."));
  EXPECT_FALSE(model.transfer());
}

TEST_F(TransferTest, EditCommandsGoToAFocusedTextField) {
  BrowserModel& model = scannedModel();
  model.transfers().copyItems({at(one)}, false);
  open(destination);
  // Without a ticked item a cut that wrongly reached the files would find nothing to take, and the
  // unchanged clipboard would prove little.
  model.navigation().setChecked(at(destination + "/existing"), true);
  const QString status = model.status();
  fixture.input->textFieldFocused = true;
  resetNotice();
  // In a text field these keys belong to the text. They are passed on in order, and neither the
  // clipboard, the status nor a transfer may change.
  for (const char* command : {"cut", "copy", "paste"}) model.transfers().editCommand(QString::fromLatin1(command));
  EXPECT_EQ(fixture.input->forwarded, (std::vector<std::string>{"cut", "copy", "paste"}));
  EXPECT_EQ(clipboardUrls(), QList<QUrl>{urlOf(one)});
  EXPECT_FALSE(model.transfer());
  EXPECT_FALSE(model.showNotice());
  EXPECT_EQ(model.status(), status);

  fixture.input->textFieldFocused = false;
  // The same command with the same item ticked now acts on files, which shows that the focus alone
  // made the difference.
  model.transfers().editCommand(QStringLiteral("cut"));
  EXPECT_EQ(clipboardUrls(), QList<QUrl>{urlOf(destination + "/existing")});
  EXPECT_EQ(model.status(), QStringLiteral("Items cut. Choose a destination and paste."));
}

TEST_F(TransferTest, MoveItemsAsksForAFolderAndPreparesAMove) {
  BrowserModel& model = scannedModel();
  // Refused before the folder dialog opens, so the user is not asked for a destination that could
  // not be used.
  model.transfers().moveItems({at(sharedLibrary() + "/Shared/item")});
  EXPECT_EQ(model.notice(), kProtectedSelection);
  EXPECT_TRUE(fixture.chooser->requests().empty());

  // No answer has been set yet, so the chooser reports none.
  model.transfers().moveItems({at(one)});  // cancelled
  ASSERT_EQ(fixture.chooser->requests().size(), 1u);
  // Gives a late answer the chance to arrive before the check that no move was prepared.
  QCoreApplication::processEvents();
  EXPECT_FALSE(model.transfer());

  fixture.chooser->setAnswer(destination);
  model.transfers().moveItems({at(one), at(two)});
  ASSERT_EQ(fixture.chooser->requests().size(), 2u);
  const auto& request = fixture.chooser->requests().back();
  EXPECT_EQ(request.prompt, "Choose Destination");
  EXPECT_FALSE(request.allowFiles);
  // The dialog starts beside the first item, although the second lies in another folder.
  EXPECT_EQ(request.startDirectory, platform::parentPath(one));
  ASSERT_TRUE(fixture.waitUntil([&] { return model.transfer().has_value(); }));
  EXPECT_TRUE(model.transfer()->move);
  EXPECT_EQ(model.transfer()->sources, (StringList{one, two}));
  EXPECT_EQ(model.transfer()->destination, destination);
}

// %1 takes the name of the item to be moved, even when it is the destination folder's name that
// cannot be recorded.
const QString kUnrecordablePrepare =
    QStringLiteral("Volmira cannot record the path of %1 for Undo, so it will not move it. Copy it instead.");

TEST_F(TransferTest, AMoveWhosePathsCannotBeRecordedIsRefused) {
  // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so these names can exist on disk but not
  // be written down as text and read back the same.
  const std::string badName = "bad\xff.bin";
  const std::string bad = caches() + "/com.example.one/" + badName;
  const std::string badFolder = caches() + "/com.example.folder\xfe";
  writeFile(bad, "bad");
  makeDirectories(badFolder);
  BrowserModel& model = scannedModel();

  // Chosen in the dialog: refused before the review.
  fixture.chooser->setAnswer(destination);
  model.transfers().moveItems({at(bad)});
  ASSERT_TRUE(fixture.waitUntil([&] { return model.showNotice(); }));
  EXPECT_EQ(model.notice(), kUnrecordablePrepare.arg(QString::fromStdString(badName)));
  EXPECT_FALSE(model.transfer());

  // A good item into a folder whose name cannot be recorded.
  resetNotice();
  // A record holds both ends of the move, so a bad destination path is as much a hindrance as a
  // bad source.
  model.transfers().prepareTransfer({two}, badFolder, true);
  EXPECT_EQ(model.notice(), kUnrecordablePrepare.arg(QStringLiteral("two.txt")));
  EXPECT_FALSE(model.transfer());
  model.dismissNotice();

  // Copies make no record, so they go ahead.
  model.transfers().prepareTransfer({bad}, destination, false);
  ASSERT_TRUE(model.transfer());
  model.transfers().executeTransfer(*model.transfer());
  settle();
  EXPECT_EQ(model.notice(), QStringLiteral("Items copied."));
  EXPECT_TRUE(platform::fileExists(destination + "/" + badName));
  // Clears the copy away, so that the check at the end can tell whether the move put a file there.
  removeTree(destination + "/" + badName);
  model.dismissNotice();

  // A transfer that did not pass the preparation is checked again per item.
  FileTransfer transfer{Uuid::random(), {one, bad}, destination, true, {}, *FileIdentity::at(destination)};
  transfer.sourceIdentities[one] = *FileIdentity::at(one);
  transfer.sourceIdentities[bad] = *FileIdentity::at(bad);
  model.transfers().executeTransfer(transfer);
  settle();
  EXPECT_EQ(model.notice(), QStringLiteral("Complete; 1 item(s); 1 failed or were skipped. 1 item(s) were not "
                                           "moved because their paths cannot be recorded for Undo."));
  EXPECT_TRUE(platform::fileExists(bad));
  EXPECT_FALSE(platform::itemExists(destination + "/" + badName));
  EXPECT_TRUE(platform::fileExists(target(one)));
  ASSERT_EQ(model.operations().size(), 1u);
  EXPECT_EQ(model.operations()[0].original, one);
}

// A copy or move killed half-way leaves its hidden temporary copy; the next
// start removes it, and only what is surely one of ours.
TEST_F(TransferTest, TheNextStartRemovesTemporaryCopiesOfAKilledTransfer) {
  const std::string outside = fixture.root() / "outside";
  writeFile(outside + "/kept", "outside");
  struct Case {
    const char* label;
    std::string path;
    bool removed;
  };
  // A name counts as ours with exactly sixteen hex digits after the prefix; the third case has
  // four and is left alone, although the journal lists it.
  const std::string ours = destination + "/.volmira-copy-0123456789abcdef";
  const std::string link = destination + "/.volmira-copy-fedcba9876543210";
  const Case cases[] = {
      {"a half-made copy in a Library folder", ours, true},
      {"a link in its place, removed as the link", link, true},
      {"a name that is not exactly ours", destination + "/.volmira-copy-0123", false},
      {"a copy outside the editable folders", outside + "/.volmira-copy-00112233445566ff", false},
  };
  writeFile(ours + "/part", "half");
  // The link leads to a folder with a file in it. Removing what lies behind the link, instead of
  // the link, would lose outside/kept, which is checked below.
  ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
  writeFile(destination + "/.volmira-copy-0123/file", "someone else's");
  writeFile(outside + "/.volmira-copy-00112233445566ff/file", "outside");
  {
    // The inner block ends the journal's life before the model starts and reads the same state
    // folder.
    OperationJournal journal(stateFolderPath());
    for (const Case& c : cases) ASSERT_TRUE(journal.recordStaging(c.path).ok());
  }
  // The clean-up belongs to the model's start, so the files and the journal have to be in place
  // before this call.
  scannedModel();
  for (const Case& c : cases) EXPECT_EQ(platform::itemExists(c.path), !c.removed) << c.label;
  EXPECT_EQ(readFile(outside + "/kept"), "outside");
  // All four entries go, also the two whose files were left, so a later start does not weigh them
  // again.
  EXPECT_EQ(OperationJournal(stateFolderPath()).read().staging, std::vector<std::string>{})
      << "the journal forgets them once handled";
}

// What a move killed half-way leaves: a removal folder (its entries go back
// under their names, down through the removal folders inside), and a move
// intent without its record (a record only if the rename went through).
TEST_F(TransferTest, TheNextStartSettlesWhatAKilledMoveLeft) {
  const std::string folder = caches() + "/com.example.one";
  const std::string removal = folder + "/.volmira-removing-0123456789abcdef";
  writeFile(removal + "/big/kept", "k");
  // A removal folder inside another one. The journal below names only the outer folder, so the
  // inner one has to be found on the way down, and its entry ends as big/sub/deep.
  writeFile(removal + "/big/.volmira-removing-aaaaaaaaaaaaaaaa/sub/deep", "d");
  const OperationRecord moved =
      OperationRecord::make(OperationRecord::Kind::move, one, target(one), std::nullopt, FileIdentity::at(one));
  ASSERT_EQ(std::rename(one.c_str(), target(one).c_str()), 0);
  // Only the intent is written for this one: `two` is never renamed, as if the kill had come just
  // before it.
  const OperationRecord notMoved =
      OperationRecord::make(OperationRecord::Kind::move, two, target(two), std::nullopt, FileIdentity::at(two));
  {
    OperationJournal journal(stateFolderPath());
    ASSERT_TRUE(journal.recordStaging(removal).ok());
    ASSERT_TRUE(journal.recordMoving(moved).ok());
    ASSERT_TRUE(journal.recordMoving(notMoved).ok());
  }
  BrowserModel& model = scannedModel();
  EXPECT_EQ(readFile(folder + "/big/kept"), "k");
  EXPECT_EQ(readFile(folder + "/big/sub/deep"), "d");
  EXPECT_FALSE(platform::itemExists(removal));
  EXPECT_FALSE(platform::itemExists(folder + "/big/.volmira-removing-aaaaaaaaaaaaaaaa"));
  // Two intents give one record. It keeps the id from the journal, so it is the move that was
  // begun and not a new one made up for it.
  ASSERT_EQ(model.operations().size(), 1u);
  EXPECT_EQ(model.operations()[0].id, moved.id);
  EXPECT_EQ(model.operations()[0].destination, target(one));
}

}  // namespace
}  // namespace volmira::testing
