// A name that appears at the last moment, after every check and right before
// the move: moves, restores and pastes fail and leave both items as they were.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "FaultSupport.h"
#include "model/ModelAccess.h"
#include "model/Transfers.h"
#include "platform/FileOperations.h"
#include "platform/Paths.h"
#include "platform/Trash.h"

namespace volmira::testing {
namespace {

struct Kind {
  const char* name;
  std::function<void(const std::string&)> make;
};

// The folder source nests its file one level down, so a fingerprint of the source has to cover a
// tree and not just a single entry.
const Kind kSources[] = {
    {"file", [](const std::string& path) { writeFile(path, "source"); }},
    {"folder", [](const std::string& path) { writeFile(path + "/inner/file", "source tree"); }},
};

// Each kind tests a different way of losing the late item. A POSIX rename silently replaces a file
// with a file and an empty folder with a folder, and a check that follows links reports a dangling
// link as absent although its name is taken.
const Kind kLateTargets[] = {
    {"file", [](const std::string& path) { writeFile(path, "late"); }},
    {"folder with content", [](const std::string& path) { writeFile(path + "/late", "late"); }},
    {"empty folder", [](const std::string& path) { makeDirectories(path); }},
    {"dangling link", [](const std::string& path) { ASSERT_EQ(symlink("/nonexistent/late", path.c_str()), 0); }},
};

// A folder on another file system than TempDir's, when there is one.
class OtherVolume {
 public:
  // Leaves path_ empty when /dev/shm is missing, has the same device number as a TempDir, or takes
  // no new folder; callers must test for that before using the path. The pattern is a writable
  // array because mkdtemp fills in the X characters in place.
  OtherVolume() {
    struct stat shm, tmp;
    TempDir probe;
    if (stat("/dev/shm", &shm) != 0 || stat(probe.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev) return;
    char pattern[] = "/dev/shm/volmira-faults-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~OtherVolume() {
    if (!path_.empty()) removeTree(path_);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// With a second volume there are 24 combinations: 2 sources by 4 late targets by 2 calls on one
// volume, then 2 by 4 for moveItem alone across volumes.
TEST(LastMomentNameTest, MovesAndRenamesNeverReplaceANameThatAppearedJustBefore) {
  TempDir root;
  OtherVolume other;
  if (other.path().empty()) std::printf("no second file system: the cross-volume cases are left out\n");
  int checked = 0;
  for (bool crossVolume : {false, true}) {
    if (crossVolume && other.path().empty()) continue;
    const std::string targets = crossVolume ? other.path() : root / "targets";
    makeDirectories(targets);
    for (const Kind& source : kSources) {
      for (const Kind& late : kLateTargets) {
        for (bool plainRename : {false, true}) {
          if (plainRename && crossVolume) continue;  // a plain rename cannot cross volumes at all
          SCOPED_TRACE(std::string(source.name) + " onto a late " + late.name +
                       (crossVolume ? ", across volumes" : "") +
                       (plainRename ? ", renameWithoutReplacing" : ", moveItem"));
          const std::string from = root / ("source-" + std::to_string(checked));
          const std::string to = targets + "/target-" + std::to_string(checked);
          // The counter gives each combination its own pair of names, because a refused move
          // leaves both items in place. Same-volume cases use 0 to 15 and cross-volume ones 16 to
          // 23.
          ++checked;
          source.make(from);
          // The late item is in place before the call, with no check in between, so the refusal
          // has to come from the operation itself.
          late.make(to);
          const std::string sourceBefore = treeFingerprint(from);
          const std::string targetBefore = treeFingerprint(to);
          if (plainRename) {
            // EEXIST is expected for every pairing, also where a file meets a folder or the target
            // folder has content.
            EXPECT_EQ(platform::renameWithoutReplacing(from, to).code(), EEXIST);
          } else {
            platform::FileResult error = platform::moveItem(from, to);
            ASSERT_FALSE(error.ok()) << "the move replaced the late item";
            EXPECT_NE(error.error().text.find("exists"), std::string::npos) << error;
          }
          EXPECT_EQ(treeFingerprint(from), sourceBefore);
          EXPECT_EQ(treeFingerprint(to), targetBefore);
          // The targets folder keeps the late items of earlier rounds, so only the prefix of
          // temporary copies is looked for, not an empty folder.
          for (const std::string& name : namesIn(targets))
            EXPECT_FALSE(name.starts_with(".volmira-copy-")) << "a temporary copy was left behind: " << name;
        }
      }
    }
  }
}

TEST(LastMomentNameTest, TheTrashRestoreNeverReplacesANameThatAppearedJustBefore) {
  TempDir root;
  // Both variables are set before the Trash is made, which keeps the test's items under
  // root/data/Trash and away from the user's own.
  ScopedEnv home("HOME", root / "home");
  ScopedEnv data("XDG_DATA_HOME", root / "data");
  std::unique_ptr<platform::TrashService> trash = platform::makeSystemTrash();
  for (const Kind& source : kSources) {
    for (const Kind& late : kLateTargets) {
      SCOPED_TRACE(std::string(source.name) + " back onto a late " + late.name);
      const std::string original = root / "home/item";
      source.make(original);
      const std::string content = treeFingerprint(original);
      platform::TrashResult result;
      // The result is read straight after this call, so the callback must have run by then;
      // otherwise moved would still be empty and the size check would fail.
      trash->moveToTrash({original}, [&](platform::TrashResult done) { result = std::move(done); });
      ASSERT_TRUE(result.error.ok()) << result.error;
      ASSERT_EQ(result.moved.size(), 1u);
      const std::string trashed = result.moved.front().second;
      // The metadata name comes from the name the item got in the Trash, not from the original,
      // since the two can differ when a name is taken.
      const std::string info =
          root / ("data/Trash/info/" + std::string(platform::lastPathComponent(trashed)) + ".trashinfo");
      ASSERT_TRUE(platform::itemExists(info));

      late.make(original);
      const std::string lateBefore = treeFingerprint(original);
      EXPECT_FALSE(trash->restore(trashed, original).ok()) << "the restore replaced the late item";
      EXPECT_EQ(treeFingerprint(original), lateBefore);
      EXPECT_EQ(treeFingerprint(trashed), content);
      EXPECT_TRUE(platform::itemExists(info)) << "the Trash forgot an item it still holds";
      // All eight combinations reuse home/item, so the late item and the whole Trash are cleared
      // before the next source is made.
      removeTree(original);
      removeTree(root / "data/Trash");
    }
  }
}

class LastMomentPasteTest : public FaultTest {};

// The name is taken after the review sheet was shown, and once more after the
// model handed the transfer to its worker.
TEST_F(LastMomentPasteTest, APasteOntoANameTakenAfterThePreparationReplacesNothing) {
  const std::string destination = appSupport() + "/com.example.dest";
  BrowserModel& model = fixture.makeModel();
  for (bool move : {true, false}) {
    for (bool afterHandOver : {false, true}) {
      SCOPED_TRACE(std::string(move ? "move" : "copy") + (afterHandOver ? ", after the hand-over" : ", before it"));
      // Every round rebuilds both sides, because the one before left "one" and the taken "two" in
      // the destination, and a move also took "one" from its source.
      removeTree(caches());
      removeTree(destination);
      writeFile(caches() + "/com.example.a/one", "one");
      writeFile(caches() + "/com.example.b/two", "two");
      makeDirectories(destination);
      rescan();
      const StringList sources = {caches() + "/com.example.a/one", caches() + "/com.example.b/two"};
      // The destination is still empty here, so the preparation has no name conflict to find.
      model.transfers().prepareTransfer(sources, destination, move);
      ASSERT_TRUE(model.transfer()) << model.notice().toStdString();
      resetNotice();
      if (!afterHandOver) {
        writeFile(destination + "/two", "taken");
        model.transfers().executeTransfer(*model.transfer());
      } else {
        // The blocker lives until the end of this block: the name is taken while the transfer is
        // handed over and still busy, and the blocker is gone before settle() runs.
        PoolBlocker blocker;
        model.transfers().executeTransfer(*model.transfer());
        ASSERT_TRUE(model.busy());
        writeFile(destination + "/two", "taken");
      }
      settle();
      // One conflict doesn't stop the batch: "one" arrives and is the 1 item, while "two" is the 1
      // that failed.
      EXPECT_EQ(model.notice(), QStringLiteral("Complete; 1 item(s); 1 failed or were skipped."));
      EXPECT_EQ(readFile(destination + "/two"), "taken");
      EXPECT_EQ(readFile(caches() + "/com.example.b/two"), "two");
      EXPECT_EQ(readFile(destination + "/one"), "one");
      EXPECT_EQ(platform::itemExists(caches() + "/com.example.a/one"), !move);
      // Only a completed move leaves a record, so a move round counts 1 for its two sources and a
      // copy round 0.
      EXPECT_EQ(model.operations().size(), move ? 1u : 0u);
      // Without this reset the second move round would count 2 records instead of 1.
      ModelAccess::setOperations(model, {});
    }
  }
}

}  // namespace
}  // namespace volmira::testing
