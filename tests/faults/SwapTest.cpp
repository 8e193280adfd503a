// Items swapped on disk between the review and the operation: for a symbolic
// link to something outside the Library, another file or a folder, the Trash,
// the restore and the transfer refuse or skip the item, and nothing outside
// the editable locations changes.
#include <unistd.h>

#include <functional>
#include <set>

#include "FaultSupport.h"
#include "model/ModelAccess.h"
#include "model/Navigation.h"
#include "model/Transfers.h"
#include "model/TrashOperations.h"
#include "platform/FileOperations.h"
#include "platform/Paths.h"

namespace volmira::testing {
namespace {

enum class Timing {
  beforeTheCall,   // the swap happens before the operation is confirmed
  afterTheChecks,  // after the model's main-thread checks, before its worker runs
};

struct Swap {
  const char* name;
  // Replaces what is at `path`; `outsideFile` and `outsideFolder` lie in the shared /Library.
  std::function<void(const std::string& path, const std::string& outsideFile, const std::string& outsideFolder)> apply;
};

void replaceByLink(const std::string& path, const std::string& target) {
  removeTree(path);
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

const Swap kSwaps[] = {
    {"link to a file outside",
     [](const std::string& path, const std::string& file, const std::string&) { replaceByLink(path, file); }},
    {"another file",
     [](const std::string& path, const std::string&, const std::string&) {
       removeTree(path);
       writeFile(path, "another file");
     }},
    {"a folder",
     [](const std::string& path, const std::string&, const std::string&) {
       removeTree(path);
       writeFile(path + "/inside", "a folder now");
     }},
    {"its folder is a link to a folder outside",
     [](const std::string& path, const std::string&, const std::string& folder) {
       replaceByLink(platform::parentPath(path), folder);
     }},
};

std::string label(const Swap& swap, Timing timing) {
  return std::string(swap.name) + (timing == Timing::beforeTheCall ? ", before the call" : ", after the checks");
}

class SwapTest : public FaultTest {
 protected:
  // The shared /Library holds a folder with a file of the item's name, and an empty folder.
  std::string outsideFolder() const { return sharedLibrary() + "/Outside"; }
  std::string outsideFile() const { return outsideFolder() + "/data"; }
  std::string emptyOutside() const { return sharedLibrary() + "/Empty"; }
  void makeOutside() {
    writeFile(outsideFile(), "outside, must stay");
    makeDirectories(emptyOutside());
  }
};

TEST_F(SwapTest, TheTrashMovesNothingThatWasSwappedAfterTheReview) {
  makeOutside();
  const std::string folder = caches() + "/com.example.a";
  const std::string item = folder + "/data";
  BrowserModel& model = fixture.makeModel();
  for (Timing timing : {Timing::beforeTheCall, Timing::afterTheChecks}) {
    for (const Swap& swap : kSwaps) {
      SCOPED_TRACE(label(swap, timing));
      removeTree(folder);
      writeFile(item, "scanned");
      rescan();
      const std::string outside = treeFingerprint(sharedLibrary());
      model.navigation().setChecked(at(item), true);
      model.trashOperations().reviewSelection();
      ASSERT_TRUE(model.pending());
      resetNotice();
      if (timing == Timing::beforeTheCall) {
        swap.apply(item, outsideFile(), outsideFolder());
        model.trashOperations().trash(*model.pending());
      } else {
        PoolBlocker blocker;
        model.trashOperations().trash(*model.pending());
        ASSERT_TRUE(model.busy());
        swap.apply(item, outsideFile(), outsideFolder());
      }
      settle();
      // Refused by the confirm itself (a path that now leads through a link is
      // protected, and the sheet just closes), by the check before the Trash
      // opens, or by the check right before the move.
      const std::set<QString> refusals = {QString(),
                                          QStringLiteral("The selected items changed before Trash could be opened."),
                                          QStringLiteral("Moved 0 of 1 items to Trash. Some items were unavailable.")};
      EXPECT_TRUE(refusals.count(model.notice())) << model.notice().toStdString();
      EXPECT_EQ(treeFingerprint(sharedLibrary()), outside) << "something outside the Library changed";
      EXPECT_EQ(namesIn(trashFiles()), std::vector<std::string>{}) << "the swapped item went to the Trash";
      EXPECT_TRUE(platform::itemExists(item)) << "the swapped item is gone";
      EXPECT_TRUE(model.operations().empty());
    }
  }
}

TEST_F(SwapTest, TheRestoreMovesNothingThatWasSwappedAfterTheReview) {
  makeOutside();
  const std::string folder = caches() + "/com.example.a";
  const std::string item = folder + "/data";
  BrowserModel& model = fixture.makeModel();
  // A swap of the Trash copy (the link points at a file outside), or of the
  // original folder (the link points at an empty folder outside).
  struct Target {
    const char* name;
    bool original;
  };
  for (Timing timing : {Timing::beforeTheCall, Timing::afterTheChecks}) {
    for (const Swap& swap : kSwaps) {
      for (const Target& target : {Target{"the Trash copy", false}, Target{"the original folder", true}}) {
        if (target.original && std::string(swap.name).find("its folder") == std::string::npos) continue;
        SCOPED_TRACE(label(swap, timing) + ", " + target.name);
        removeTree(folder);
        removeTree(fixture.xdgDataHome() + "/Trash");
        writeFile(item, "scanned");
        rescan();
        model.trashOperations().trashItems({at(item)});
        settle();
        ASSERT_EQ(model.operations().size(), 1u) << model.notice().toStdString();
        const OperationRecord record = model.operations().front();
        const std::string outside = treeFingerprint(sharedLibrary());
        // The original folder swap points at the empty folder, where a restore would land.
        auto change = [&] {
          if (target.original)
            replaceByLink(folder, emptyOutside());
          else
            swap.apply(record.destination, outsideFile(), outsideFolder());
        };
        model.setUndoPending(record);
        resetNotice();
        if (timing == Timing::beforeTheCall) {
          change();
          model.trashOperations().undo(*model.undoPending());
        } else {
          PoolBlocker blocker;
          model.trashOperations().undo(*model.undoPending());
          ASSERT_TRUE(model.busy());
          change();
        }
        settle();
        EXPECT_NE(model.notice(), QStringLiteral("Item restored to its original location."));
        EXPECT_TRUE(model.showNotice());
        EXPECT_EQ(treeFingerprint(sharedLibrary()), outside) << "something outside the Library changed";
        ASSERT_EQ(model.operations().size(), 1u) << "the record was dropped";
        if (!target.original) {
          EXPECT_FALSE(platform::itemExists(item)) << "the swapped object was restored";
        }
        ModelAccess::setOperations(model, {});
      }
    }
  }
}

TEST_F(SwapTest, TheTransferSkipsWhatWasSwappedAfterThePreparation) {
  makeOutside();
  const std::string folder = caches() + "/com.example.a";
  const std::string item = folder + "/data";
  const std::string destination = appSupport() + "/com.example.dest";
  BrowserModel& model = fixture.makeModel();
  struct Target {
    const char* name;
    bool destination;
  };
  for (bool move : {true, false}) {
    for (const Swap& swap : kSwaps) {
      for (const Target& target : {Target{"the source", false}, Target{"the destination", true}}) {
        if (target.destination && &swap != &kSwaps[0]) continue;  // one destination swap suffices
        SCOPED_TRACE(std::string(swap.name) + ", " + target.name + (move ? ", move" : ", copy"));
        removeTree(folder);
        removeTree(destination);
        writeFile(item, "scanned");
        makeDirectories(destination);
        rescan();
        model.transfers().prepareTransfer({item}, destination, move);
        ASSERT_TRUE(model.transfer()) << model.notice().toStdString();
        const std::string outside = treeFingerprint(sharedLibrary());
        resetNotice();
        {
          PoolBlocker blocker;
          model.transfers().executeTransfer(*model.transfer());
          ASSERT_TRUE(model.busy());
          if (target.destination)
            replaceByLink(destination, emptyOutside());
          else
            swap.apply(item, outsideFile(), outsideFolder());
        }
        settle();
        EXPECT_EQ(model.notice(), QStringLiteral("Complete; 0 item(s); 1 failed or were skipped."));
        EXPECT_EQ(treeFingerprint(sharedLibrary()), outside) << "something outside the Library changed";
        if (!target.destination) {
          EXPECT_FALSE(platform::itemExists(destination + "/data")) << "the swapped object was transferred";
          EXPECT_TRUE(platform::itemExists(item));
        }
        EXPECT_TRUE(model.operations().empty());
      }
    }
  }
}

}  // namespace
}  // namespace volmira::testing
