// Items on another file system than the home Trash: the volume's own Trash,
// never a copy into the home Trash.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>

#include "TestSupport.h"
#include "TrashFixtures.h"
#include "platform/FileOperations.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "platform/TrashLocations.h"

namespace volmira::testing {
namespace {

using platform::TrashResult;

// Both per-user folder names are built from this real user id: for id 1000 they are ".Trash-1000"
// at the top of the volume and ".Trash/1000" inside a shared folder.
const std::string kUid = std::to_string(getuid());

// Declaration order matters here. The temp folder is built first because both environment values
// are paths inside it, and HOME and XDG_DATA_HOME are set before makeSystemTrash() runs. Members
// are destroyed in reverse, so the folder goes last.
class TrashVolumeTest : public ::testing::Test {
 protected:
  TempDir temp;
  ScopedEnv home{"HOME", temp / "home"};
  ScopedEnv dataHome{"XDG_DATA_HOME", temp / "data"};
  std::unique_ptr<platform::TrashService> trash = platform::makeSystemTrash();
  int volumes = 0;

  void SetUp() override {
    makeDirectories(temp / "home");
    makeDirectories(temp / "data");
  }
  // A fresh tmpfs for one case, unmounted before the temp folder goes.
  std::unique_ptr<TmpfsMount> mountVolume() {
    // The counter is raised before use, giving volume-1, volume-2 and so on, so a test that mounts
    // once per case does not reuse a mount point.
    return std::make_unique<TmpfsMount>(temp / ("volume-" + std::to_string(++volumes)));
  }
};

// The shared .Trash is used if it is a real folder with the sticky bit; the other setups fall back
// to .Trash-<uid>. The test then follows two items into that folder, checks their info files and
// restores one of them.
TEST_F(TrashVolumeTest, UsesTheTrashOfTheItemsVolume) {
  struct Case {
    const char* label;
    std::function<void(const std::string& volume)> prepare;
    std::string trashRoot;  // relative to the volume
  };
  const std::vector<Case> cases = {
      {"no trash yet", [](const std::string&) {}, ".Trash-" + kUid},
      {"shared sticky .Trash",
       [](const std::string& v) {
         makeDirectories(v + "/.Trash");
         // The mode is set in a separate step because makeDirectories() is given none. 01777 is
         // the sticky bit plus full access for everyone; the next case differs from this one in
         // that bit alone.
         chmod((v + "/.Trash").c_str(), 01777);
       },
       ".Trash/" + kUid},
      {"shared .Trash without the sticky bit",
       [](const std::string& v) {
         makeDirectories(v + "/.Trash");
         chmod((v + "/.Trash").c_str(), 0777);
       },
       ".Trash-" + kUid},
      {"shared .Trash that is a link",
       [](const std::string& v) {
         makeDirectories(v + "/elsewhere");
         chmod((v + "/elsewhere").c_str(), 01777);
         // The target is relative, so it resolves to "elsewhere" on the same volume. That folder
         // is sticky itself, which leaves the link as the sole reason to refuse .Trash.
         symlink("elsewhere", (v + "/.Trash").c_str());
       },
       ".Trash-" + kUid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The mount lives for one pass of the loop, so the next case starts on an empty volume.
    auto volume = mountVolume();
    // GTEST_SKIP returns from the whole test body, so the remaining cases do not run either.
    if (!volume->mounted()) GTEST_SKIP() << volume->reason();
    const std::string& v = volume->path();
    c.prepare(v);
    // The space and the percent sign are there for the info file check below, which expects them
    // encoded as %20 and %25 while the slash stays as it is.
    writeFile(v + "/sub dir/x 100%.txt", "on the volume");
    writeFile(v + "/top", "top");

    TrashResult result = trashSynchronously(*trash, {v + "/sub dir/x 100%.txt", v + "/top"});

    ASSERT_TRUE(result.error.ok()) << result.error;
    const std::string root = v + "/" + c.trashRoot;
    // Pairs of original and trashed path, in the order of the request. The "sub dir" part is
    // dropped: items lie directly in files/ under their last name.
    std::vector<std::pair<std::string, std::string>> expected = {
        {v + "/sub dir/x 100%.txt", root + "/files/x 100%.txt"}, {v + "/top", root + "/files/top"}};
    EXPECT_EQ(result.moved, expected);
    EXPECT_EQ(modeOf(root), 0700u);
    // Paths in a volume's trash are relative to the volume's top.
    EXPECT_EQ(infoPathValue(root + "/info/x 100%.txt.trashinfo"), "sub%20dir/x%20100%25.txt");
    EXPECT_EQ(infoPathValue(root + "/info/top.trashinfo"), "top");
    EXPECT_FALSE(platform::itemExists(temp / "data/Trash")) << "the home trash is not involved";

    // Restoring has to bring back the content and also remove the info file, otherwise a record
    // would remain for an item that is no longer in the Trash.
    EXPECT_TRUE(trash->restore(root + "/files/x 100%.txt", v + "/sub dir/x 100%.txt").ok());
    EXPECT_EQ(readFile(v + "/sub dir/x 100%.txt"), "on the volume");
    EXPECT_FALSE(platform::itemExists(root + "/info/x 100%.txt.trashinfo"));
  }
}

TEST_F(TrashVolumeTest, FailsWithoutCopyingWhenTheVolumeHasNoUsableTrash) {
  struct Case {
    const char* label;
    // Returns false when the setup is impossible in this environment, for example when changing an
    // owner needs root. The loop then leaves out that case alone.
    std::function<bool(TmpfsMount& volume)> prepare;
    std::string reason;
  };
  const std::string own = ".Trash-" + kUid;
  const std::vector<Case> cases = {
      {"read-only volume", [](TmpfsMount& v) { return v.remountReadOnly(); }, "Read-only file system"},
      {"trash folder is a link",
       [own](TmpfsMount& v) {
         makeDirectories(v.path() + "/decoy");
         return symlink("decoy", (v.path() + "/" + own).c_str()) == 0;
       },
       "Not a directory"},
      {"trash folder is a file",
       [own](TmpfsMount& v) {
         writeFile(v.path() + "/" + own, "");
         return true;
       },
       "Not a directory"},
      {"trash folder of another user",
       [own](TmpfsMount& v) {
         makeDirectories(v.path() + "/" + own);
         // The conditions run from left to right, so chown is tried only as root and only if 65534
         // is not our own id; with our own id the folder would not belong to another user.
         return runningAsRoot() && getuid() != 65534 && chown((v.path() + "/" + own).c_str(), 65534, 65534) == 0;
       },
       "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto volume = mountVolume();
    if (!volume->mounted()) GTEST_SKIP() << volume->reason();
    // Written before prepare() runs, because the first case turns the volume read-only.
    writeFile(volume->path() + "/item", "stays");
    if (!c.prepare(*volume)) {
      std::cout << "skipped case: " << c.label << " (cannot be set up here)\n";
      continue;
    }

    TrashResult result = trashSynchronously(*trash, {volume->path() + "/item"});

    EXPECT_TRUE(result.moved.empty());
    EXPECT_EQ(result.error.error().text, "item: no usable Trash on its volume (" + c.reason + ")");
    EXPECT_EQ(readFile(volume->path() + "/item"), "stays");
    // An entry in "decoy" would mean that the linked trash folder was followed. The other cases
    // create no such folder and expect the same empty list.
    EXPECT_EQ(namesIn(volume->path() + "/decoy"), std::vector<std::string>{});
    EXPECT_FALSE(platform::itemExists(temp / "data/Trash/files/item"));
  }
}

// The item goes into the home Trash and comes back on a tmpfs. A rename cannot cross file systems,
// so restoring has to copy and then delete the trashed original.
TEST_F(TrashVolumeTest, RestoreAcrossVolumesCopiesWithoutOverwriting) {
  auto volume = mountVolume();
  if (!volume->mounted()) GTEST_SKIP() << volume->reason();
  writeFile(temp / "items/moved/file.txt", "content");
  TrashResult result = trashSynchronously(*trash, {temp / "items/moved"});
  ASSERT_EQ(result.moved.size(), 1u);
  const std::string trashed = result.moved[0].second;
  const std::string info = temp / "data/Trash/info/moved.trashinfo";

  writeFile(volume->path() + "/taken", "already here");
  platform::FileResult refused = trash->restore(trashed, volume->path() + "/taken");
  EXPECT_EQ(refused.error().text, "taken: File exists");
  EXPECT_EQ(readFile(volume->path() + "/taken"), "already here");
  // After the refusal the trashed item must still be complete, since it is the only copy left.
  EXPECT_EQ(readFile(trashed + "/file.txt"), "content");
  EXPECT_EQ(namesIn(volume->path()), std::vector<std::string>{"taken"});

  // The same trashed path is used again, which shows that the refused attempt left the record
  // usable.
  EXPECT_TRUE(trash->restore(trashed, volume->path() + "/moved").ok());
  EXPECT_EQ(readFile(volume->path() + "/moved/file.txt"), "content");
  EXPECT_FALSE(platform::itemExists(trashed));
  EXPECT_FALSE(platform::itemExists(info));
}

// Which recorded Trash paths count as ours: the home Trash, and a volume's
// per-user Trash only at the volume's top, never a look-alike folder deeper.
TEST_F(TrashVolumeTest, AVolumeTrashCountsOnlyAtTheTopOfAMountedVolume) {
  auto volume = mountVolume();
  const std::string deep = temp / "anywhere/folder";
  struct Case {
    std::string path;
    bool known;
    // Marks cases whose path lies on the mounted volume; without a mount they would test an
    // ordinary folder.
    bool needsVolume;
  };
  const std::string v = volume->path();
  const std::vector<Case> cases = {
      {temp / "data/Trash/files/x", true, false},
      {deep + "/.Trash-" + kUid + "/files/x", false, false},
      {deep + "/.Trash/" + kUid + "/files/x", false, false},
      {temp / (".Trash-" + kUid + "/files/x"), false, false},
      {v + "/.Trash-" + kUid + "/files/x", true, true},
      {v + "/.Trash/" + kUid + "/files/x", true, true},
      {v + "/sub/.Trash-" + kUid + "/files/x", false, true},
      {v + "/sub/.Trash/" + kUid + "/files/x", false, true},
  };
  for (const Case& c : cases) {
    if (c.needsVolume && !volume->mounted()) continue;
    makeDirectories(platform::parentPath(c.path));
    writeFile(c.path, "item");
    // The shared .Trash of a volume is a sticky folder, as the Trash makes it.
    const std::string shared = v + "/.Trash";
    // rfind with position 0 is a "starts with" test. The slash after .Trash keeps .Trash-<uid>
    // paths out of it.
    if (c.path.rfind(shared + "/", 0) == 0) chmod(shared.c_str(), 01777);
    EXPECT_EQ(platform::isInKnownTrash(c.path), c.known) << c.path;
  }
  // This must follow the loop, which created the item under .Trash and made that folder sticky.
  if (volume->mounted()) {
    // Not sticky: anyone could have made the user's folder in it.
    chmod((v + "/.Trash").c_str(), 0777);
    EXPECT_FALSE(platform::isInKnownTrash(v + "/.Trash/" + kUid + "/files/x"));
  }
  // The skip comes last so that the cases off the volume have already been checked.
  if (!volume->mounted()) GTEST_SKIP() << "only the cases off a volume ran: " << volume->reason();
}

}  // namespace
}  // namespace volmira::testing
