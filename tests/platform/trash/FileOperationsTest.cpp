// Moves and copies that never overwrite, keep what a tree holds, and never
// show a half copy under the final name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <random>

#include "TestSupport.h"
#include "TrashFixtures.h"
#include "platform/FileOperations.h"
#include "platform/FileStatus.h"

namespace volmira::testing {
namespace {

// Sets access and modification time alike, on a link itself rather than on its target. The
// function returns void because ASSERT macros need that.
void setTimes(const std::string& path, time_t seconds, long nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Binding creates the socket's name in the file system, and that name stays after the descriptor
// is closed. This leaves an item that a copy has to refuse.
void makeSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a small fixed array, so a long temporary path has to fail here before the copy
  // below. The strict comparison keeps room for the terminating zero, which the zeroed struct
  // supplies.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  close(fd);
}

// Everything a copy must keep, per item, keyed by path inside the tree.
struct ItemState {
  unsigned type = 0;
  unsigned mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  time_t modifiedSeconds = 0;
  long modifiedNanoseconds = 0;
  std::string content;  // file data or link target
  bool operator==(const ItemState&) const = default;
};

// Records one item and then its children, with lstat so that links are described and not followed.
// Keys start at "." instead of the real path, for example "./sub/big.bin", which lets trees at
// different places compare equal.
void collect(const std::string& path, const std::string& relative, std::map<std::string, ItemState>& out) {
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
  // The 07777 mask keeps the set-user-ID, set-group-ID and sticky bits along with the permissions.
  ItemState state{st.st_mode & S_IFMT, st.st_mode & 07777, st.st_uid, st.st_gid,
                  st.st_mtim.tv_sec,   st.st_mtim.tv_nsec, {}};
  if (S_ISLNK(st.st_mode)) {
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    state.content.assign(target, n > 0 ? static_cast<size_t>(n) : 0);
    state.mode = 0;  // links have no mode of their own
  } else if (S_ISREG(st.st_mode)) {
    state.content = readFile(path);
  }
  out[relative] = state;
  if (S_ISDIR(st.st_mode)) {
    for (const std::string& name : namesIn(path)) collect(path + "/" + name, relative + "/" + name, out);
  }
}

std::map<std::string, ItemState> treeState(const std::string& root) {
  std::map<std::string, ItemState> state;
  collect(root, ".", state);
  return state;
}

class FileOperationsTest : public ::testing::Test {
 protected:
  TempDir temp;

  // A tree with the kinds of items a copy must keep: modes, nanosecond times,
  // relative, absolute and broken links, a FIFO, data larger than one buffer.
  std::string makeTree(const std::string& root) {
    // This file lies beside the tree, so the absolute link points at something that is not copied
    // with it.
    writeFile(temp / "outside.txt", "outside");
    writeFile(root + "/file.txt", "hello");
    chmod((root + "/file.txt").c_str(), 0640);
    writeFile(root + "/run.sh", "#!/bin/sh\n");
    // Changing the owner of an executable can clear its set-user-ID bit on Linux, so a copy that
    // sets the mode before the owner would lose it.
    chmod((root + "/run.sh").c_str(), 04755);
    std::string big(3 << 20, '\0');
    // The fixed seed gives the same 3 MiB on every run, and random bytes reveal blocks that are
    // lost or out of order.
    std::mt19937 random(7);
    for (char& c : big) c = static_cast<char>(random());
    writeFile(root + "/sub/big.bin", big);
    chmod((root + "/sub/big.bin").c_str(), 0600);
    EXPECT_EQ(symlink("sub/big.bin", (root + "/relative-link").c_str()), 0);
    EXPECT_EQ(symlink((temp / "outside.txt").c_str(), (root + "/absolute-link").c_str()), 0);
    EXPECT_EQ(symlink("missing", (root + "/broken-link").c_str()), 0);
    EXPECT_EQ(mkfifo((root + "/pipe").c_str(), 0620), 0);
    // Only root may give a file to another user; otherwise the files keep the test user as owner,
    // which is still compared.
    if (runningAsRoot()) {
      EXPECT_EQ(lchown((root + "/file.txt").c_str(), 65534, 65534), 0);
    }
    chmod((root + "/sub").c_str(), 0750);
    // Times are set once everything exists, because adding an entry changes its folder's
    // modification time. The nanoseconds count up per item, from 123456789 for file.txt to
    // 123456797 for the root, so rounding or mixing up items shows.
    long nanoseconds = 123456789;
    for (const char* item : {"/file.txt", "/run.sh", "/sub/big.bin", "/relative-link", "/absolute-link", "/broken-link",
                             "/pipe", "/sub", ""}) {
      setTimes(root + item, 1'500'000'000, nanoseconds++);
    }
    return root;
  }
};

TEST_F(FileOperationsTest, CopyKeepsTheTreeWithLinksModesOwnersAndTimes) {
  std::string source = makeTree(temp / "tree");
  auto before = treeState(source);

  EXPECT_TRUE(platform::copyItem(source, temp / "copy").ok());

  EXPECT_EQ(treeState(temp / "copy"), before);
  // Copying must not alter the source either, not even its modification times.
  EXPECT_EQ(treeState(source), before);
  EXPECT_EQ(before["./absolute-link"].type, unsigned{S_IFLNK}) << "links are copied as links";
  EXPECT_EQ(before["./pipe"].type, unsigned{S_IFIFO});
  // The full listing also proves that no temporary name is left beside the copy.
  EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"copy", "outside.txt", "tree"}));
}

TEST_F(FileOperationsTest, CopyOfASingleLinkCopiesTheLink) {
  writeFile(temp / "target.txt", "t");
  ASSERT_EQ(symlink("target.txt", (temp / "link").c_str()), 0);
  EXPECT_TRUE(platform::copyItem(temp / "link", temp / "link-copy").ok());
  char target[64] = {};
  // readlink adds no terminating zero, so one byte of the zeroed buffer is held back for it.
  ASSERT_GT(readlink((temp / "link-copy").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "target.txt");
}

TEST_F(FileOperationsTest, CopyAndMoveNeverReplaceAnExistingTarget) {
  // A plain rename replaces an existing file or an empty folder without complaint, so the move has
  // to rule this out just as the copy does. Each pass builds its own work folder and removes it at
  // the end.
  for (bool move : {false, true}) {
    for (const Occupant& occupant : kOccupants) {
      SCOPED_TRACE(std::string(move ? "move onto " : "copy onto ") + occupant.label);
      writeFile(temp / "work/source/data.txt", "source");
      occupant.make(temp / "work/target");
      auto sourceBefore = treeState(temp / "work/source");
      auto targetBefore = treeState(temp / "work/target");

      platform::FileResult error = move ? platform::moveItem(temp / "work/source", temp / "work/target")
                                        : platform::copyItem(temp / "work/source", temp / "work/target");

      // The message names the target by its last path component, not by its full path.
      EXPECT_EQ(error.error().text, "target: File exists");
      EXPECT_EQ(treeState(temp / "work/source"), sourceBefore);
      EXPECT_EQ(treeState(temp / "work/target"), targetBefore);
      EXPECT_EQ(namesIn(temp / "work"), (std::vector<std::string>{"source", "target"}));
      removeTree(temp / "work");
    }
  }
}

// Other items may have been copied before the socket is reached, so the failure has to take the
// partial copy away again.
TEST_F(FileOperationsTest, CopyFailsOnASocketAndLeavesNothingBehind) {
  writeFile(temp / "tree/a.txt", "a");
  makeSocket(temp / "tree/sock");

  platform::FileResult error = platform::copyItem(temp / "tree", temp / "copy");

  EXPECT_EQ(error.error().text, "sock: device files and sockets cannot be copied");
  EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"tree"});
}

// Without the refusal, the walk through the source could come upon the copy it is just writing.
TEST_F(FileOperationsTest, CopyIntoItselfIsRefused) {
  writeFile(temp / "tree/sub/a.txt", "a");
  EXPECT_EQ(platform::copyItem(temp / "tree", temp / "tree/sub/copy"),
            (platform::FileError{EINVAL, "tree: Invalid argument"}));
  EXPECT_EQ(namesIn(temp / "tree/sub"), std::vector<std::string>{"a.txt"});
}

TEST_F(FileOperationsTest, MoveRenamesAFolderInPlace) {
  writeFile(temp / "folder/inner/x.txt", "x");
  struct stat before;
  ASSERT_EQ(lstat((temp / "folder").c_str(), &before), 0);

  EXPECT_TRUE(platform::moveItem(temp / "folder", temp / "renamed").ok());

  struct stat after;
  ASSERT_EQ(lstat((temp / "renamed").c_str(), &after), 0);
  // A rename keeps the inode number, while a copy on the same file system would get another one as
  // long as the original exists.
  EXPECT_EQ(after.st_ino, before.st_ino) << "same file system: a rename, not a copy";
  EXPECT_EQ(readFile(temp / "renamed/inner/x.txt"), "x");
  EXPECT_FALSE(platform::itemExists(temp / "folder"));
}

TEST_F(FileOperationsTest, MoveOfAMissingItemFails) {
  EXPECT_EQ(platform::moveItem(temp / "gone", temp / "target"),
            (platform::FileError{ENOENT, "gone: No such file or directory"}));
  // Source and target folder are both missing here, and the error must still name the source.
  EXPECT_EQ(platform::moveItem(temp / "gone", temp / "no-folder/target"),
            (platform::FileError{ENOENT, "gone: No such file or directory"}));
}

// A removal after a check acts only on the object that was checked: what
// took its name since stays, under that name, and nothing is left beside it.
TEST_F(FileOperationsTest, RemovalAfterACheckRemovesOnlyTheCheckedObject) {
  const std::string folder = temp / "checked";
  struct Case {
    const char* label;
    bool replaced;  // another object took the name after the check
  };
  for (const Case& c : {Case{"the checked file", false}, Case{"a file that took its name", true}}) {
    SCOPED_TRACE(c.label);
    const std::string path = folder + "/item";
    writeFile(path, "checked");
    struct stat checked;
    ASSERT_EQ(lstat(path.c_str(), &checked), 0);
    if (c.replaced) {
      // Parking the checked file keeps its inode in use, so the new file cannot be given the same
      // number and pass for it. The parking place is outside the folder whose leftovers are listed
      // below.
      ASSERT_EQ(std::rename(path.c_str(), (temp / "parked").c_str()), 0);
      writeFile(path, "other");
    }
    // The device and inode pair identifies the object, and the result says whether that object was
    // removed.
    EXPECT_EQ(platform::removeIfSame(path, checked.st_dev, checked.st_ino), !c.replaced);
    EXPECT_EQ(platform::itemExists(path), c.replaced);
    if (c.replaced) {
      EXPECT_EQ(readFile(path), "other");
      EXPECT_TRUE(platform::removeOwnFile(path)) << "a file of the current user, checked and removed";
    }
    // By now the item is gone in both cases, through the first or the second removal, so any name
    // found here is a leftover.
    for (const std::string& name : namesIn(folder)) ADD_FAILURE() << "left behind: " << name;
  }
  makeDirectories(folder + "/sub");
  EXPECT_FALSE(platform::removeOwnFile(folder + "/sub")) << "folders are not files";
  EXPECT_TRUE(platform::itemExists(folder + "/sub"));
}

TEST_F(FileOperationsTest, ExistenceWithAndWithoutFollowingLinks) {
  writeFile(temp / "file", "");
  ASSERT_EQ(symlink("file", (temp / "good-link").c_str()), 0);
  ASSERT_EQ(symlink("missing", (temp / "broken-link").c_str()), 0);
  struct Case {
    const char* name;
    bool item;
    bool file;
  };
  // The two questions differ only for the broken link: the link itself exists as an item, but
  // following it leads to no file.
  for (const Case& c : {Case{"file", true, true}, Case{"good-link", true, true}, Case{"broken-link", true, false},
                        Case{"missing", false, false}}) {
    EXPECT_EQ(platform::itemExists(temp / c.name), c.item) << c.name;
    EXPECT_EQ(platform::fileExists(temp / c.name), c.file) << c.name;
  }
}

// Repeats moves with the target on a separate tmpfs, where rename cannot work and the item has to
// be copied and then removed. The tests are skipped when the mount is not possible.
class CrossDeviceMoveTest : public FileOperationsTest {
 protected:
  std::unique_ptr<TmpfsMount> volume;
  void SetUp() override {
    volume = std::make_unique<TmpfsMount>(temp / "volume");
    if (!volume->mounted()) GTEST_SKIP() << volume->reason();
  }
  // Releases the mount before the temporary folder that contains its mount point.
  void TearDown() override { volume.reset(); }
};

TEST_F(CrossDeviceMoveTest, CopiesEverythingThenRemovesTheSource) {
  std::string source = makeTree(temp / "tree");
  auto before = treeState(source);
  struct stat sourceStatus;
  ASSERT_EQ(lstat(source.c_str(), &sourceStatus), 0);

  EXPECT_TRUE(platform::moveItem(source, volume->path() + "/tree").ok());

  struct stat movedStatus;
  ASSERT_EQ(lstat((volume->path() + "/tree").c_str(), &movedStatus), 0);
  EXPECT_NE(movedStatus.st_dev, sourceStatus.st_dev) << "the test needs two file systems";
  EXPECT_EQ(treeState(volume->path() + "/tree"), before);
  EXPECT_FALSE(platform::itemExists(source));
  // Only the final name may remain on the volume, with no temporary beside it.
  EXPECT_EQ(namesIn(volume->path()), std::vector<std::string>{"tree"});
}

// Across file systems the item is placed by copying, so the rule against replacing a target has to
// hold on that route too.
TEST_F(CrossDeviceMoveTest, NeverReplacesAnExistingTarget) {
  for (const Occupant& occupant : kOccupants) {
    SCOPED_TRACE(occupant.label);
    writeFile(temp / "source/data.txt", "source");
    occupant.make(volume->path() + "/target");
    auto targetBefore = treeState(volume->path() + "/target");

    EXPECT_EQ(platform::moveItem(temp / "source", volume->path() + "/target"),
              (platform::FileError{EEXIST, "target: File exists"}));

    EXPECT_EQ(readFile(temp / "source/data.txt"), "source");
    EXPECT_EQ(treeState(volume->path() + "/target"), targetBefore);
    EXPECT_EQ(namesIn(volume->path()), std::vector<std::string>{"target"});
    removeTree(volume->path() + "/target");
    removeTree(temp / "source");
  }
}

TEST_F(CrossDeviceMoveTest, AFailedCopyKeepsTheSourceAndLeavesNoPartialTarget) {
  writeFile(temp / "tree/a.txt", "a");
  // With a.txt before and z after the socket by name, a walk in either name order meets an
  // ordinary item first and has something to clean up.
  writeFile(temp / "tree/z/z.txt", "z");
  makeSocket(temp / "tree/sock");
  auto before = treeState(temp / "tree");

  EXPECT_EQ(platform::moveItem(temp / "tree", volume->path() + "/tree"),
            (platform::FileError{0, "sock: device files and sockets cannot be copied"}));

  EXPECT_EQ(treeState(temp / "tree"), before);
  EXPECT_EQ(namesIn(volume->path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace volmira::testing
