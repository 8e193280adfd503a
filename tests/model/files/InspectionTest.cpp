// Re-reading one location and splicing it into the tree.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "FilesTest.h"
#include "model/Inspection.h"
#include "model/Navigation.h"
#include "model/ScanSession.h"
#include "platform/FileOperations.h"
#include "platform/Paths.h"
#include "scan/SystemData.h"

namespace volmira::testing {
namespace {

// Changes the disk after a finished scan, asks the model to inspect one location and checks what
// became of the tree, the status and the notice. Most cases share a fixture that writes one file
// under Caches and one under the shared Library before the model exists, then compare byte totals
// from before and after along the chain of ancestors. The cases about permissions build their own
// model and, when started as root, run themselves again in a child process without privileges.
// Entries taken before an inspection serve as the old state to compare with.
const QString kOutside = QStringLiteral("Choose a location inside one of the scanned Library or macOS data folders.");
const QString kRefreshed = QStringLiteral("Selected location refreshed");

class InspectionTest : public FilesTest {
 protected:
  void SetUp() override {
    writeFile(caches() + "/com.example.app/cache.db", std::string(8000, 'c'));
    writeFile(sharedLibrary() + "/Shared/known", std::string(3000, 'k'));
  }
  Entry root() { return fixture.model().trail().front(); }
  Entry sharedRoot() { return at(sharedLibrary()); }
  // An assertion that fails in here returns from this helper only; the calling test goes on to its
  // own checks.
  void inspectAndWait(const std::string& path) {
    fixture.model().inspection().inspect(path);
    ASSERT_TRUE(fixture.waitWhileBusy());
  }
};

TEST_F(InspectionTest, TheUserLibraryItselfIsScannedInFull) {
  BrowserModel& model = scannedModel();
  // Asking for the whole Library takes the scan path: the scanning flag is up when the call
  // returns, while the busy flag used for single locations stays down.
  model.inspection().inspect(fixture.library());
  EXPECT_TRUE(model.scanning());
  EXPECT_FALSE(model.busy());
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.scanning(); }));
  EXPECT_EQ(model.status(), QStringLiteral("Scan complete"));
  EXPECT_EQ(model.statusKind(), BrowserModel::StatusKind::Lasting);
}

TEST_F(InspectionTest, ANewFileIsAddedUnderItsDeepestScannedAncestor) {
  BrowserModel& model = scannedModel();
  // These totals come from the finished scan, so writing the file afterwards does not change them
  // until the inspection does.
  const int64_t rootBefore = root().bytes();
  const int64_t sharedBefore = sharedRoot().bytes();
  const int64_t folderBefore = at(sharedLibrary() + "/Shared").bytes();
  const std::string added = sharedLibrary() + "/Shared/deeper/added.bin";
  writeFile(added, std::string(12000, 'a'));
  // The test moves into a subfolder and sets a query first, so that the return to the root and the
  // cleared query can be seen.
  model.navigation().navigateTo(at(sharedLibrary() + "/Shared"));
  model.setQuery(QStringLiteral("known"));

  inspectAndWait(added);
  EXPECT_EQ(model.status(), kRefreshed);
  EXPECT_EQ(model.statusKind(), BrowserModel::StatusKind::Passing);
  EXPECT_FALSE(model.showNotice());
  ASSERT_EQ(model.trail().size(), 1u) << "back at the root";
  EXPECT_TRUE(model.query().isEmpty());
  const Entry folder = at(sharedLibrary() + "/Shared");
  const auto children = folder.children();
  // The folder named deeper was not in the tree either, so the file becomes a direct child of
  // Shared, the nearest ancestor the scan knew.
  ASSERT_TRUE(std::any_of(children.begin(), children.end(), [&](const Entry& c) { return c.hasPath(added); }));
  const int64_t size = allocatedBytes(added);
  // Shared, the shared root and the tree's root each grow by the file's allocated size alone; the
  // folder deeper adds nothing of its own.
  EXPECT_EQ(folder.bytes(), folderBefore + size);
  EXPECT_EQ(sharedRoot().bytes(), sharedBefore + size);
  EXPECT_EQ(sharedRoot().name(), "Shared Library Data");
  EXPECT_EQ(root().bytes(), rootBefore + size);
  // After the splice the first child must still be the largest, so the new entry may not simply be
  // appended.
  EXPECT_EQ(children.front().bytes(), std::max_element(children.begin(), children.end(), [](auto& a, auto& b) {
                                        return a.bytes() < b.bytes();
                                      })->bytes());
}

TEST_F(InspectionTest, LocationsOutsideTheScannedFoldersAreRefused) {
  writeFile(fixture.root() / "elsewhere/file", "x");
  makeDirectories(caches() + "/com.example.links");
  // By its path this link lies inside Caches, but it leads out of the scanned folders, so judging
  // by the text of the path would wrongly accept it.
  ASSERT_EQ(symlink((fixture.root() / "elsewhere").c_str(), (caches() + "/com.example.links/out").c_str()), 0);
  BrowserModel& model = scannedModel();
  const Entry before = root();
  for (const std::string& path :
       {fixture.root() / "elsewhere", fixture.home() + "/Documents", caches() + "/com.example.links/out"}) {
    SCOPED_TRACE(path);
    // Clearing the notice each round proves that this path caused the refusal and not the one
    // before it.
    resetNotice();
    model.inspection().inspect(path);
    EXPECT_EQ(model.notice(), kOutside);
    // Nothing is waited for: the refusal is complete when the call returns, and no background work
    // has begun.
    EXPECT_FALSE(model.busy());
    EXPECT_TRUE(sameTree(root(), before));
  }
}

TEST_F(InspectionTest, ALinkIsResolvedBeforeItIsInspected) {
  BrowserModel& model = scannedModel();
  writeFile(sharedLibrary() + "/Shared/linked/file", std::string(5000, 'l'));
  // This is the reverse of a link that leads out: its own path is outside the scanned folders and
  // its target inside. The tree must hold the target's path and not that of the link.
  ASSERT_EQ(symlink((sharedLibrary() + "/Shared/linked").c_str(), (fixture.root() / "shortcut").c_str()), 0);
  inspectAndWait(fixture.root() / "shortcut");
  EXPECT_EQ(model.status(), kRefreshed);
  EXPECT_TRUE(findEntry(root(), sharedLibrary() + "/Shared/linked/file"));
  EXPECT_FALSE(findEntry(root(), fixture.root() / "shortcut"));
}

TEST_F(InspectionTest, ASkippedLibraryFolderBecomesATopLevelChild) {
  BrowserModel& model = scannedModel();
  const std::string mailbox = fixture.library() + "/Mail/V10/box";
  // Written after the first scan, so the tree cannot hold it yet.
  writeFile(mailbox + "/message", std::string(7000, 'm'));
  const int64_t rootBefore = root().bytes();
  const size_t childrenBefore = root().children().size();
  inspectAndWait(mailbox);
  EXPECT_EQ(model.status(), kRefreshed);
  const auto children = root().children();
  ASSERT_EQ(children.size(), childrenBefore + 1);
  // The mailbox is attached directly to the root and takes its name from the last part of the
  // path, since the tree gives it no nearer place.
  auto added = std::find_if(children.begin(), children.end(), [&](const Entry& c) { return c.hasPath(mailbox); });
  ASSERT_NE(added, children.end());
  EXPECT_EQ(added->name(), "box");
  // The root grows by the whole new node, whose total is read from the tree, while its own path
  // and name stay as they were.
  EXPECT_EQ(root().bytes(), rootBefore + added->bytes());
  EXPECT_EQ(root().path(), kRootPath);
  EXPECT_EQ(root().name(), kRootName);
}

TEST_F(InspectionTest, RequestsDuringOtherWorkAreIgnored) {
  BrowserModel& model = scannedModel();
  writeFile(sharedLibrary() + "/Shared/first", std::string(4000, 'f'));
  writeFile(sharedLibrary() + "/Shared/second", std::string(4000, 's'));

  model.scanSession().scan();
  model.inspection().inspect(sharedLibrary() + "/Shared/first");
  // The request is dropped while a scan runs, so neither the busy flag nor the status changes.
  EXPECT_FALSE(model.busy());
  EXPECT_EQ(model.status(), QStringLiteral("Scanning System Data…"));
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.scanning(); }));
  // The scan that was already running found this file, which was written before that scan began.
  ASSERT_TRUE(findEntry(root(), sharedLibrary() + "/Shared/first"));

  writeFile(sharedLibrary() + "/Shared/third", std::string(4000, 't'));
  writeFile(sharedLibrary() + "/Shared/fourth", std::string(4000, 'u'));
  model.inspection().inspect(sharedLibrary() + "/Shared/third");
  // The busy flag rises before inspect returns, which is what makes the second request below
  // arrive during the first.
  EXPECT_TRUE(model.busy());
  EXPECT_EQ(model.status(), QStringLiteral("Inspecting selected location…"));
  model.inspection().inspect(sharedLibrary() + "/Shared/fourth");  // busy: ignored
  ASSERT_TRUE(fixture.waitWhileBusy());
  EXPECT_TRUE(findEntry(root(), sharedLibrary() + "/Shared/third"));
  // The fourth file exists on disk, so its absence from the tree shows that the second request was
  // dropped and not queued.
  EXPECT_FALSE(findEntry(root(), sharedLibrary() + "/Shared/fourth"));
}

TEST_F(InspectionTest, TheChooserAllowsFilesAndStartsInTheUserLibrary) {
  BrowserModel& model = scannedModel();
  model.inspection().chooseFolder();  // cancelled
  ASSERT_EQ(fixture.chooser->requests().size(), 1u);
  // Gives an answer still waiting in the event queue the chance to arrive before the checks that
  // nothing happened.
  QCoreApplication::processEvents();
  EXPECT_FALSE(model.busy());
  EXPECT_EQ(model.status(), QStringLiteral("Scan complete"));

  writeFile(sharedLibrary() + "/Shared/chosen", std::string(4000, 'c'));
  fixture.chooser->setAnswer(sharedLibrary() + "/Shared/chosen");
  model.inspection().chooseFolder();
  ASSERT_EQ(fixture.chooser->requests().size(), 2u);
  const auto& request = fixture.chooser->requests().back();
  EXPECT_EQ(request.prompt, "Inspect");
  EXPECT_TRUE(request.allowFiles);
  EXPECT_EQ(request.startDirectory, fixture.library());
  // The status is part of the condition because busy may still be false when the answer has not
  // arrived yet; waiting for busy alone could end too soon.
  ASSERT_TRUE(fixture.waitUntil([&] { return model.status() == kRefreshed && !model.busy(); }));
  EXPECT_TRUE(findEntry(root(), sharedLibrary() + "/Shared/chosen"));
}

TEST_F(InspectionTest, AMissingLocationLeavesTheTree) {
  BrowserModel& model = scannedModel();
  const Entry before = root();
  // The path lies under a scanned folder, so it passes the check on location and fails only when
  // it is read.
  inspectAndWait(sharedLibrary() + "/Shared/absent");
  EXPECT_EQ(model.status(), QStringLiteral("Inspection unavailable"));
  EXPECT_EQ(model.notice(), QStringLiteral("macOS could not read this location."));
  EXPECT_TRUE(sameTree(root(), before));
}

// As root nothing is unreadable: the test runs again in a child process as an
// unprivileged user, where a folder without permissions really is unreadable.
bool runAsUnprivilegedChild() {
  // A trial run of /bin/true tells whether privileges can be dropped here at all; if not, false
  // lets the caller skip the test.
  if (runCommand("setpriv --reuid=65534 --regid=65534 --clear-groups /bin/true >/dev/null 2>&1 && echo ok").output !=
      "ok\n")
    return false;
  char self[4096];
  // readlink adds no terminating zero, so one byte of the buffer is kept free for it.
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return false;
  self[length] = '\0';
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // The filter selects the very test that is running. The child is not root, so it goes past this
  // branch and does not start another child.
  const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
  TempDir runtime;
  // The child runs with user and group 65534, so its runtime folder must belong to them and be
  // closed to others.
  EXPECT_EQ(chown(runtime.path().c_str(), 65534, 65534), 0);
  EXPECT_EQ(chmod(runtime.path().c_str(), 0700), 0);
  CommandResult child = runCommand("env XDG_RUNTIME_DIR=" + shellQuoted(runtime.path()) +
                                   " TMPDIR=/tmp setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                   shellQuoted(self) + " --gtest_filter=" + shellQuoted(filter) + " 2>&1");
  EXPECT_EQ(child.status, 0) << child.output;
  // A status of 0 is not enough, because a run that selected or completed no test also ends with
  // it; this line proves that one test passed.
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
  // True means only that the child was started; its failures are already recorded by the
  // expectations above.
  return true;
}

TEST(InspectionUnprivilegedTest, AFolderThatBecameReadableReplacesItsNode) {
  if (runningAsRoot()) {
    if (!runAsUnprivilegedChild()) GTEST_SKIP() << "running as root and setpriv cannot drop privileges here";
    return;
  }
  ModelFixture fixture;
  const std::string shared = fixture.systemRoot() + "/Library";
  const std::string locked = shared + "/Preferences/locked";
  writeFile(locked + "/inner/data", std::string(30000, 'd'));
  writeFile(shared + "/Preferences/open", std::string(2000, 'o'));
  // The permissions go last, since after this an ordinary user can no longer create anything
  // inside the folder.
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  BrowserModel& model = fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());
  // Makes sure the scan really met the locked folder; otherwise the later check that it has left
  // the list would prove nothing.
  ASSERT_NE(std::find(model.unreadablePaths().begin(), model.unreadablePaths().end(), locked),
            model.unreadablePaths().end());
  const Entry root = model.trail().front();
  const Entry before = *findEntry(root, locked);
  ASSERT_TRUE(before.unreadable());
  const int64_t rootBefore = root.bytes();
  const int64_t sharedBefore = findEntry(root, shared)->bytes();
  const qint64 deniedBefore = model.denied();

  ASSERT_EQ(chmod(locked.c_str(), 0755), 0);
  model.inspection().inspect(locked);
  ASSERT_TRUE(fixture.waitWhileBusy());
  EXPECT_EQ(model.status(), kRefreshed);
  EXPECT_FALSE(model.showNotice()) << model.notice().toStdString();
  EXPECT_EQ(std::find(model.unreadablePaths().begin(), model.unreadablePaths().end(), locked),
            model.unreadablePaths().end());
  // Exactly one path has become readable, so the count drops by one and still equals the length of
  // the list.
  EXPECT_EQ(model.denied(), deniedBefore - 1);
  EXPECT_EQ(model.denied(), static_cast<qint64>(model.unreadablePaths().size()));
  const Entry after = *findEntry(model.trail().front(), locked);
  EXPECT_FALSE(after.unreadable());
  EXPECT_EQ(after.name(), before.name());
  ASSERT_TRUE(findEntry(model.trail().front(), locked + "/inner/data"));
  const int64_t difference = after.bytes() - before.bytes();
  // Allocation is counted in whole blocks: with blocks of 4096 bytes the 30000 bytes of data take
  // 8 * 4096 = 32768.
  EXPECT_GT(difference, 30000);
  const Entry sharedAfter = *findEntry(model.trail().front(), shared);
  EXPECT_EQ(sharedAfter.name(), "Shared Library Data");
  // The same difference must reach the ancestors: the old node's bytes are replaced, not added to.
  EXPECT_EQ(sharedAfter.bytes(), sharedBefore + difference);
  EXPECT_EQ(model.trail().front().bytes(), rootBefore + difference);
}

TEST(InspectionUnprivilegedTest, AFolderStillUnreadableSaysSo) {
  if (runningAsRoot()) {
    if (!runAsUnprivilegedChild()) GTEST_SKIP() << "running as root and setpriv cannot drop privileges here";
    return;
  }
  ModelFixture fixture;
  const std::string shared = fixture.systemRoot() + "/Library";
  writeFile(shared + "/Preferences/locked/data", std::string(3000, 'd'));
  writeFile(shared + "/Preferences/partly/inside/data", std::string(3000, 'd'));
  writeFile(shared + "/Preferences/partly/visible", std::string(3000, 'v'));
  // One folder is closed itself, while the other can be read but contains a closed one; the two
  // cases must give different notices.
  ASSERT_EQ(chmod((shared + "/Preferences/locked").c_str(), 0), 0);
  ASSERT_EQ(chmod((shared + "/Preferences/partly/inside").c_str(), 0), 0);
  BrowserModel& model = fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());

  model.inspection().inspect(shared + "/Preferences/locked");
  ASSERT_TRUE(fixture.waitWhileBusy());
  // The location counts as refreshed although it stayed closed, so only the notice tells the user
  // about it.
  EXPECT_EQ(model.status(), kRefreshed);
  EXPECT_EQ(model.notice(), QStringLiteral("macOS still cannot read this location."));

  model.setShowNotice(false);
  model.inspection().inspect(shared + "/Preferences/partly");
  ASSERT_TRUE(fixture.waitWhileBusy());
  EXPECT_EQ(model.notice(), QStringLiteral("Some items in this location remain unreadable."));
  EXPECT_NE(
      std::find(model.unreadablePaths().begin(), model.unreadablePaths().end(), shared + "/Preferences/partly/inside"),
      model.unreadablePaths().end());
  // The folders are opened again so that their contents can be listed and removed when the fixture
  // is cleared away.
  chmod((shared + "/Preferences/locked").c_str(), 0755);
  chmod((shared + "/Preferences/partly/inside").c_str(), 0755);
}

}  // namespace
}  // namespace volmira::testing
