// Loading and saving the state file.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "RoundTrip.h"
#include "TestSupport.h"
#include "store/OperationJournal.h"
#include "store/StateCodec.h"
#include "store/StateStore.h"

namespace volmira {
namespace {

using testing::readFile;
using testing::shellQuoted;
using testing::TempDir;
using testing::writeFile;

// Hidden entries such as temporary or lock files are listed too; only "." and ".." are left out.
// The sort makes the result comparable with a fixed list, since readdir promises no order. A
// folder that cannot be opened gives an empty list, the same as an empty folder.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The snapshot gets a random id, so two calls with the same count give states that differ. A test
// that compares what was saved with what it loads must keep one state in a variable instead of
// calling this twice.
SavedState sampleState(int operations) {
  SavedState state;
  for (int i = 0; i < operations; ++i)
    state.operations.push_back(OperationRecord::make(
        OperationRecord::Kind::trash, "/Users/ada/Library/Logs/" + std::to_string(i),
        "/Users/ada/.Trash/" + std::to_string(i), i, FileIdentity{1, static_cast<uint64_t>(i), 2, 3}));
  StorageSnapshot snapshot;
  snapshot.id = Uuid::random();
  snapshot.date = 757382400.5;
  snapshot.sizes = {{"/Users/ada/Library/Caches", 1200}};
  snapshot.names = {{"/Users/ada/Library/Caches", "Caches"}};
  snapshot.categoryPaths = {"/Users/ada/Library/Caches"};
  state.snapshots = {snapshot};
  state.growthBaseline = GrowthBaseline{1.5, {{"app", 10}}, {{"app", "App"}}, kCurrentScopeVersion};
  return state;
}

TEST(StateStoreTest, SavesUnderTheHomeFolderAndLoadsBack) {
  TempDir home;
  // HOME must be set before anything asks for the default folder, because stateFolderPath and the
  // calls without a folder argument depend on it.
  testing::ScopedEnv env("HOME", home.path());
  const std::string folder = home / "Library/Application Support/Volmira E2E 647a9d86";
  EXPECT_EQ(stateFolderPath(), folder);
  EXPECT_EQ(loadSavedState(), std::nullopt);  // first start: nothing there yet

  const SavedState state = sampleState(3);
  ASSERT_EQ(saveSavedState(state), std::nullopt);
  // The exact list also shows that the save leaves no temporary file beside the state file.
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"State.json"});
  EXPECT_EQ(readFile(folder + "/State.json"), encodeSavedState(state));
  EXPECT_EQ(loadSavedState(), testing::withListsPresent(state));

  struct stat status {};
  ASSERT_EQ(stat((folder + "/State.json").c_str(), &status), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(StateStoreTest, SaveReplacesTheWholeFile) {
  // The order is long first, then short: 40 operations followed by one. A save that wrote over the
  // old file without cutting it would leave the tail of the longer document behind, and the byte
  // comparison would show it.
  TempDir dir;
  ASSERT_EQ(saveSavedState(sampleState(40), dir.path()), std::nullopt);
  const SavedState smaller = sampleState(1);
  ASSERT_EQ(saveSavedState(smaller, dir.path()), std::nullopt);
  EXPECT_EQ(readFile(dir / "State.json"), encodeSavedState(smaller));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"State.json"});
}

TEST(StateStoreTest, UnreadableOrUndecodableFilesLoadNothing) {
  TempDir dir;
  EXPECT_EQ(loadSavedState(dir / "missing"), std::nullopt);
  // The last content has both lists and is well-formed JSON, yet its single operation has only a
  // kind. One record that does not decode is enough to reject the whole document.
  for (const char* content : {"{}", "", "not json", R"({"snapshots":[],"operations":[{"kind":"copy"}]})"}) {
    writeFile(dir / "State.json", content);
    EXPECT_EQ(loadSavedState(dir.path()), std::nullopt) << content;
  }
  // The two lists are enough for a valid document, even when empty. Members missing from the file
  // stay unset instead of turning into empty lists.
  writeFile(dir / "State.json", R"({"snapshots":[],"operations":[]})");
  std::optional<SavedState> minimal = loadSavedState(dir.path());
  ASSERT_TRUE(minimal);
  EXPECT_FALSE(minimal->growthAlerts);
  EXPECT_FALSE(minimal->cleanupReports);
}

TEST(StateStoreTest, SpecialFilesInPlaceOfTheStateFileLoadNothing) {
  TempDir dir;
  // Opening a FIFO for reading normally blocks until some process opens it for writing, so a
  // loader that opened it plainly would hang this test instead of failing it.
  ASSERT_EQ(mkfifo((dir / "State.json").c_str(), 0600), 0);
  EXPECT_EQ(loadSavedState(dir.path()), std::nullopt);  // must not wait for a writer
  TempDir other;
  testing::makeDirectories(other / "State.json");
  EXPECT_EQ(loadSavedState(other.path()), std::nullopt);
}

// Gives the first match in sorted order, or an empty string when there is none, so it suits tests
// that expect a single kept copy. The path is joined the way the callers compare it with keptAs.
std::string keptCopyIn(const std::string& folder) {
  for (const std::string& name : namesIn(folder))
    if (name.starts_with("State.json.unreadable-")) return folder + "/" + name;
  return {};
}

// lstat looks at the entry itself, so a link whose target is gone still counts as existing, and a
// FIFO is not opened.
bool existsNoFollow(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0;
}

// Whatever sits in the state file's place and does not load is renamed before
// the next save can replace it, and survives that save.
TEST(StateStoreTest, UnusableStateFilesAreKeptAsideAndSurviveTheNextSave) {
  const std::string whole = encodeSavedState(sampleState(6));
  struct Case {
    const char* name;
    std::function<void(const std::string& file)> make;
  };
  const Case cases[] = {
      {"truncated document", [&](const std::string& file) { writeFile(file, whole.substr(0, whole.size() / 2)); }},
      {"empty object", [](const std::string& file) { writeFile(file, "{}"); }},
      {"empty file", [](const std::string& file) { writeFile(file, ""); }},
      {"sparse file over the size limit",
       [](const std::string& file) {
         // The file is created empty and then stretched to one byte over the limit, which gives it
         // the size without writing that much data.
         writeFile(file, "");
         ASSERT_EQ(truncate(file.c_str(), kStateFileSizeLimit + 1), 0);
       }},
      {"FIFO", [](const std::string& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
      {"folder", [](const std::string& file) { writeFile(file + "/inside", "kept"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir / "State.json";
    c.make(file);
    // Taken before the load, for comparison with the kept entry afterwards. The same inode, size
    // and mode show that the entry was renamed and not copied; a copy would have a new inode, and
    // st_mode also holds the type, so a FIFO must still be a FIFO.
    struct stat before {};
    ASSERT_EQ(lstat(file.c_str(), &before), 0);

    StateLoad load = loadStateFile(dir.path());
    EXPECT_FALSE(load.state);
    EXPECT_TRUE(load.unreadable);
    EXPECT_FALSE(load.keepError);
    ASSERT_TRUE(load.keptAs);
    EXPECT_EQ(*load.keptAs, keptCopyIn(dir.path()));
    // The place must be free already after the load, before any save has run.
    EXPECT_FALSE(existsNoFollow(file));

    const SavedState next = sampleState(1);
    ASSERT_EQ(saveSavedState(next, dir.path()), std::nullopt);
    EXPECT_EQ(readFile(file), encodeSavedState(next));
    struct stat kept {};
    ASSERT_EQ(lstat(load.keptAs->c_str(), &kept), 0);
    EXPECT_EQ(kept.st_ino, before.st_ino);
    EXPECT_EQ(kept.st_size, before.st_size);
    EXPECT_EQ(kept.st_mode, before.st_mode);
  }
}

TEST(StateStoreTest, ATruncatedFileKeepsItsBytesUnderANameThatNeverReplacesAnEarlierCopy) {
  TempDir dir;
  const std::string whole = encodeSavedState(sampleState(6));
  std::vector<std::string> kept;
  for (int round = 0; round < 3; ++round) {
    // The three rounds cut at half the length, then one and two bytes later, so each content is
    // different. Each load moves State.json away, so the next round writes a new file.
    const std::string content = whole.substr(0, whole.size() / 2 + static_cast<size_t>(round));
    writeFile(dir / "State.json", content);
    StateLoad load = loadStateFile(dir.path());
    ASSERT_TRUE(load.keptAs);
    EXPECT_EQ(readFile(*load.keptAs), content);
    EXPECT_TRUE(std::find(kept.begin(), kept.end(), *load.keptAs) == kept.end()) << *load.keptAs;
    kept.push_back(*load.keptAs);
  }
  // Reading the copies again after the last round shows that no later one replaced an earlier one;
  // the checks inside the loop only see the copy just made.
  for (int round = 0; round < 3; ++round)
    EXPECT_EQ(readFile(kept[static_cast<size_t>(round)]), whole.substr(0, whole.size() / 2 + round));
}

TEST(StateStoreTest, AGoodFileOrNoFileIsNotKeptAside) {
  TempDir dir;
  // A missing folder gives neither a state nor the unreadable flag, so a caller can tell a first
  // start from a damaged history.
  StateLoad none = loadStateFile(dir / "missing");
  EXPECT_FALSE(none.state);
  EXPECT_FALSE(none.unreadable);
  const SavedState saved = sampleState(2);
  ASSERT_EQ(saveSavedState(saved, dir.path()), std::nullopt);
  StateLoad good = loadStateFile(dir.path());
  EXPECT_EQ(good.state, testing::withListsPresent(saved));
  EXPECT_FALSE(good.unreadable);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"State.json"});
}

// The link rule for the history folder: a home that is a link, and a link the
// user made in place of "Library", "Application Support" or the state folder,
// are followed when they lead to a folder of the user's own that no one else
// may write; State.json and the journal then both live there. A link to
// another user's folder, to one that others may write, or a link someone else
// made, is refused: nothing is read through it and nothing written.
struct LinkCase {
  const char* label;
  const char* linked;  // below the home; empty: the home itself is the link
  // Runs once the link exists and before HOME is set. It changes the target or the link so that
  // the link must be refused; the followed cases leave it null.
  std::function<void(const std::string& target, const std::string& link)> spoil;
  bool followed;
};

class LinkedStateFolderTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkedStateFolderTest, FollowsOnlyLinksToTheUsersOwnPrivateFolders) {
  const LinkCase& c = GetParam();
  TempDir dir;
  const std::string target = dir / "elsewhere";
  testing::makeDirectories(target);
  // Starting from a private folder leaves the change made by spoil as the one reason for a
  // refusal, whatever mode the folder was created with.
  ASSERT_EQ(chmod(target.c_str(), 0700), 0);
  std::string home = dir / "home";
  std::string link;
  // An empty path makes the home itself the link, and HOME then names the link instead of "home".
  if (*c.linked == 0) {
    link = dir / "home-link";
    home = link;
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  } else {
    link = home + "/" + c.linked;
    // Only the folders above the link are made, as symlink fails if the name is taken. For
    // "Library/Application Support" that is "home/Library"; for "Library" it is just "home".
    testing::makeDirectories(link.substr(0, link.rfind('/')));
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  }
  if (c.spoil) c.spoil(target, link);
  testing::ScopedEnv env("HOME", home);
  // Where the folder is when the link is followed.
  const std::string below = std::string(kStateFolderRelativePath).substr(std::string(c.linked).size());
  // With "Library" linked, below starts at the slash before "Application Support" and can be
  // appended as it is. With the home linked it is the whole relative path and needs a slash; with
  // the state folder itself linked it is empty, and beyond is the target.
  const std::string beyond = *c.linked == 0 ? target + "/" + below : target + below;

  if (c.followed) {
    const SavedState saved = sampleState(2);
    ASSERT_EQ(saveSavedState(saved), std::nullopt);
    EXPECT_EQ(loadSavedState(), testing::withListsPresent(saved));
    OperationJournal journal(stateFolderPath());
    ASSERT_EQ(journal.recordStaging("/somewhere/.volmira-copy-abcdef"), std::nullopt);
    // Listed through the real path and not through the link, which shows that both files reached
    // the target and nothing else did. The journal's name comes first because namesIn sorts.
    EXPECT_EQ(namesIn(beyond), (std::vector<std::string>{kJournalFileName, "State.json"}));
    EXPECT_EQ(journal.read().staging.size(), 1u);
    return;
  }
  // A valid history beyond the link is neither read nor replaced; a link
  // that dangles is not made to lead somewhere.
  const bool dangling = access(target.c_str(), F_OK) != 0;
  if (!dangling) {
    // Saved through the real path, which does not pass the link. Without a valid history there,
    // loading nothing would prove little, and there would be no file to find unchanged at the end.
    ASSERT_EQ(saveSavedState(sampleState(1), beyond), std::nullopt);
  }
  const std::string before = dangling ? "" : readFile(beyond + "/State.json");
  platform::FileResult error = saveSavedState(sampleState(2));
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, kRefusedHistoryFolderText);
  EXPECT_EQ(loadSavedState(), std::nullopt);
  // A refusal is reported apart from an unreadable file: no state comes back, and the file beyond
  // the link is not renamed aside either.
  StateLoad load = loadStateFile(stateFolderPath());
  EXPECT_TRUE(load.refused);
  EXPECT_FALSE(load.state);
  EXPECT_FALSE(load.keptAs);
  OperationJournal journal(stateFolderPath());
  EXPECT_TRUE(journal.recordStaging("/somewhere/.volmira-copy-abcdef"));
  if (dangling) {
    // The target must still be absent, so neither the save nor the journal created the folder the
    // link points to.
    EXPECT_NE(access(target.c_str(), F_OK), 0);
    return;
  }
  // The one name shows that the refused journal wrote no file there, and the unchanged bytes show
  // that the refused save did not replace the history.
  EXPECT_EQ(namesIn(beyond), std::vector<std::string>{"State.json"});
  EXPECT_EQ(readFile(beyond + "/State.json"), before);
}

// Changing the owner needs a privilege that ordinary users usually lack; without it the assertion
// fails the case.
const auto giveAway = [](const std::string& target, const std::string&) {
  ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
};
// Mode 0757 gives write permission to others but not to the group, so this case tests the bit for
// others alone.
const auto openToOthers = [](const std::string& target, const std::string&) {
  ASSERT_EQ(chmod(target.c_str(), 0757), 0);
};
// The counterpart for the group: 0770 lets the group write and gives others nothing.
const auto openToGroup = [](const std::string& target, const std::string&) {
  ASSERT_EQ(chmod(target.c_str(), 0770), 0);
};
// lchown changes the link itself, where chown would follow it. The target stays private and keeps
// its owner, so only the link's owner can cause the refusal.
const auto linkBySomeoneElse = [](const std::string&, const std::string& link) {
  ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
};
// rmdir works because the target is still empty at this point; the link stays and leads nowhere.
const auto dangle = [](const std::string& target, const std::string&) { ASSERT_EQ(rmdir(target.c_str()), 0); };

// The labels become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkedStateFolderTest,
    ::testing::Values(LinkCase{"LinkedHome", "", nullptr, true}, LinkCase{"OwnLibrary", "Library", nullptr, true},
                      LinkCase{"OwnApplicationSupport", "Library/Application Support", nullptr, true},
                      LinkCase{"OwnStateFolder", kStateFolderRelativePath, nullptr, true},
                      LinkCase{"AnotherUsersFolder", "Library/Application Support", giveAway, false},
                      LinkCase{"AnotherUsersStateFolder", kStateFolderRelativePath, giveAway, false},
                      LinkCase{"WritableByOthers", "Library/Application Support", openToOthers, false},
                      LinkCase{"WritableByGroup", kStateFolderRelativePath, openToGroup, false},
                      LinkCase{"LinkMadeBySomeoneElse", "Library/Application Support", linkBySomeoneElse, false},
                      LinkCase{"DanglingLink", kStateFolderRelativePath, dangle, false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

TEST(StateStoreTest, CreatedFoldersAreTheOwnersOnly) {
  TempDir dir;
  // Even "home" does not exist yet, so the save has to create all four levels, and each of them is
  // checked, not just the last.
  testing::ScopedEnv env("HOME", dir / "home");
  ASSERT_EQ(saveSavedState(sampleState(1)), std::nullopt);
  for (const std::string& folder :
       {dir / "home", dir / "home/Library", dir / "home/Library/Application Support", stateFolderPath()}) {
    struct stat status {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0) << folder;
    EXPECT_EQ(status.st_mode & 0777, 0700u) << folder;
  }
}

// No load comes first here, so nothing has renamed the folder aside. The save on its own must fail
// on it and keep what is inside.
TEST(StateStoreTest, SaveOverADirectoryFailsAndLeavesItAlone) {
  TempDir dir;
  writeFile(dir / "State.json/keep", "old contents");
  platform::FileResult error = saveSavedState(sampleState(2), dir.path());
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "Is a directory");
  EXPECT_EQ(readFile(dir / "State.json/keep"), "old contents");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"State.json"});  // no temporary file left
}

TEST(StateStoreTest, SaveFailsWhenAFileBlocksTheFolder) {
  TempDir home;
  // A regular file stands where a parent folder is needed, so the path cannot be completed; the
  // save must report that and not replace the file.
  writeFile(home / "Library", "a file, not a folder");
  platform::FileResult error =
      saveSavedState(sampleState(1), home / "Library/Application Support/Volmira E2E 647a9d86");
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "Not a directory");
  EXPECT_EQ(readFile(home / "Library"), "a file, not a folder");
}

// The probe saves as whoever runs it; these make the save fail on purpose.
class FailingSaveTest : public ::testing::Test {
 protected:
  // Leaves a valid file in the folder and keeps its bytes, so each test can tell whether a failed
  // save touched it.
  void SetUp() override {
    folder = dir / "state";
    ASSERT_EQ(saveSavedState(sampleState(2), folder), std::nullopt);
    before = readFile(folder + "/State.json");
  }
  // ReadOnlyFolder leaves the folder at 0555, where an ordinary user cannot delete entries.
  // TearDown runs before dir is destroyed, so write permission is back by then.
  void TearDown() override { chmod(folder.c_str(), 0755); }

  void expectOldFileIntact() {
    EXPECT_EQ(readFile(folder + "/State.json"), before);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"State.json"});
  }

  // The arguments go to a shell unchanged, so callers must quote paths themselves with
  // shellQuoted.
  static std::string probe(const std::string& arguments) { return std::string(STORE_PROBE_BINARY) + " " + arguments; }

  TempDir dir;
  std::string folder;
  std::string before;
};

TEST_F(FailingSaveTest, ReadOnlyFolder) {
  std::string command = probe("save " + shellQuoted(folder));
  // Permission bits do not stop root, so as root the probe has to run under another user. The
  // trial run with /bin/true finds out first whether setpriv can do that here, and the test is
  // skipped if not.
  if (testing::runningAsRoot()) {
    if (testing::runCommand("setpriv --reuid=65534 --regid=65534 --clear-groups /bin/true && echo ok").output != "ok\n")
      GTEST_SKIP() << "cannot drop privileges with setpriv here";
    // The unprivileged user must reach the folder to be refused by it.
    for (const std::string& at : {dir.path(), folder}) chmod(at.c_str(), 0755);
    command = "setpriv --reuid=65534 --regid=65534 --clear-groups " + command;
  }
  // Must come after the loop above, which sets the folder to 0755 and would undo this.
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  testing::CommandResult result = testing::runCommand(command);
  EXPECT_EQ(result.output, "failed: Permission denied\n");
  expectOldFileIntact();
}

TEST_F(FailingSaveTest, WriteCutShortByAFileSizeLimit) {
  // The last argument is the limit. The document the probe saves has to exceed it, or the save
  // would succeed.
  testing::CommandResult result = testing::runCommand(probe("save " + shellQuoted(folder) + " 1000"));
  EXPECT_EQ(result.output, "failed: File too large\n");
  expectOldFileIntact();
}

// The control for the test above: the same command without the limit succeeds and changes the
// file, so the failure there comes from the limit.
TEST_F(FailingSaveTest, ProbeSavesWithoutALimit) {
  testing::CommandResult result = testing::runCommand(probe("save " + shellQuoted(folder)));
  EXPECT_EQ(result.output, "saved\n");
  EXPECT_NE(readFile(folder + "/State.json"), before);
}

// A state file that cannot be read for a reason that may pass (here
// permissions; EIO is handled alike) is never replaced: it is renamed aside
// when the folder allows it, and otherwise every save of the run is refused,
// even once the folder would allow it.
class UnreadableStateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir / "state";
    ASSERT_EQ(saveSavedState(sampleState(3), folder), std::nullopt);
    before = readFile(folder + "/State.json");
    command = std::string(STORE_PROBE_BINARY) + " load-save " + shellQuoted(folder);
    if (testing::runningAsRoot()) {
      if (testing::runCommand("setpriv --reuid=65534 --regid=65534 --clear-groups /bin/true && echo ok").output !=
          "ok\n")
        GTEST_SKIP() << "cannot drop privileges with setpriv here";
      // The other user must be able to pass through the outer folder to reach the state folder.
      chmod(dir.path().c_str(), 0755);
      // Renaming an entry needs write permission on the folder, not on the file. Owning the folder
      // therefore lets the other user move aside a file it cannot read.
      ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);  // the file stays root's
      command = "setpriv --reuid=65534 --regid=65534 --clear-groups " + command;
    }
    // Comes last, since the file had to be written and read back first.
    ASSERT_EQ(chmod((folder + "/State.json").c_str(), 0), 0);
  }
  void TearDown() override {
    chmod(folder.c_str(), 0755);
    // The folder is opened up first, because the names in it cannot be changed or removed reliably
    // before that. Kept copies carry mode 0 along and are reset too.
    for (const std::string& name : namesIn(folder)) chmod((folder + "/" + name).c_str(), 0600);
  }

  TempDir dir;
  std::string folder;
  std::string before;
  std::string command;
};

TEST_F(UnreadableStateFileTest, IsKeptAsideWhenTheFolderAllows) {
  testing::CommandResult result = testing::runCommand(command);
  ASSERT_TRUE(result.output.starts_with("kept State.json.unreadable-")) << result.output;
  EXPECT_TRUE(result.output.ends_with("\nsaved\n")) << result.output;
  const std::string kept = keptCopyIn(folder);
  ASSERT_FALSE(kept.empty());
  // The rename kept mode 0, so the copy must be made readable before its bytes can be compared.
  chmod(kept.c_str(), 0600);
  EXPECT_EQ(readFile(kept), before);
  EXPECT_NE(readFile(folder + "/State.json"), before);
}

TEST_F(UnreadableStateFileTest, OtherwiseNoSaveOfTheRunReplacesIt) {
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  testing::CommandResult result = testing::runCommand(command + " 0755");
  // The first line is the failed attempt to move the file aside. The second is not a permission
  // error: the save is refused because of that earlier failure and not by the folder.
  EXPECT_EQ(result.output,
            "locked: Permission denied\nfailed: The history file that could not be read is left in place\n");
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"State.json"});
  chmod((folder + "/State.json").c_str(), 0600);
  EXPECT_EQ(readFile(folder + "/State.json"), before);
}

}  // namespace
}  // namespace volmira

namespace volmira {
namespace {

// The identity is taken from whatever is at the destination now, so a file meant to count as in
// place must be written before its record is made. The date is set afterwards because the merge
// orders by it.
OperationRecord recordAt(const std::string& destination, Date date) {
  OperationRecord record = OperationRecord::make(OperationRecord::Kind::trash, destination + ".origin", destination, 1,
                                                 FileIdentity::at(destination));
  record.date = date;
  return record;
}

std::vector<std::string> destinations(const SavedState& state) {
  std::vector<std::string> out;
  for (const OperationRecord& record : state.operations) out.push_back(record.destination);
  return out;
}

// What another writer did since this process's base: its new records join,
// newest first; one it removed goes unless its item is still where it says;
// one this process removed does not come back.
TEST(StateMergeTest, AnotherWritersChangesAreKeptNotOverwritten) {
  TempDir dir;
  writeFile(dir / "in-place", "x");
  const OperationRecord shared = recordAt(dir / "shared-gone", 1);
  const OperationRecord restoredHere = recordAt(dir / "restored-here", 2);
  const OperationRecord restoredThere = recordAt(dir / "restored-there", 3);
  const OperationRecord stillInPlace = recordAt(dir / "in-place", 4);
  const OperationRecord mineNew = recordAt(dir / "mine-new", 6);
  const OperationRecord theirsNew = recordAt(dir / "theirs-new", 5);
  SavedState base;
  base.operations = {stillInPlace, restoredThere, restoredHere, shared};
  SavedState mine;
  // Against the base, this process dropped restored-here and added mine-new.
  mine.operations = {mineNew, stillInPlace, restoredThere, shared};
  SavedState disk;
  // The other writer dropped in-place and restored-there and added theirs-new.
  disk.operations = {theirsNew, restoredHere, shared};
  // By date, 6 and 5 are the new records. In-place (4) stays although the other writer dropped it,
  // because its file exists; restored-there (3) has no file and goes; restored-here (2) was
  // removed by this process and does not return; shared-gone (1) stays because both sides still
  // list it.
  const SavedState merged = mergeSavedState(mine, base, disk);
  EXPECT_EQ(destinations(merged),
            (std::vector<std::string>{dir / "mine-new", dir / "theirs-new", dir / "in-place", dir / "shared-gone"}));
  // Without a base (no file when this process read it), nothing counts as removed.
  EXPECT_EQ(destinations(mergeSavedState(mine, std::nullopt, disk)),
            (std::vector<std::string>{dir / "mine-new", dir / "theirs-new", dir / "in-place", dir / "restored-there",
                                      dir / "restored-here", dir / "shared-gone"}));
  // The caps hold after a merge.
  SavedState many;
  for (int i = 0; i < 150; ++i) many.operations.push_back(recordAt(dir / ("a" + std::to_string(i)), 1000 - i));
  SavedState others;
  // The half-second offset interleaves the dates of the two lists: 1000, 999.5, 999 and so on. The
  // 300 records together must be cut to exactly the cap.
  for (int i = 0; i < 150; ++i) others.operations.push_back(recordAt(dir / ("b" + std::to_string(i)), 999.5 - i));
  EXPECT_EQ(mergeSavedState(many, std::nullopt, others).operations.size(), kMaximumOperations);
}

// Two processes save records one at a time into one folder, each from what
// it last read or wrote: every record of both is in the file at the end,
// and a save that found no other writer's change did not read the file.
TEST(StateMergeTest, TwoProcessesSavingAtOnceKeepEveryRecord) {
  TempDir dir;
  const std::string folder = dir / "state";
  constexpr int kEach = 80;
  // Returns a bool because the ASSERT macros need a function returning void, and because the child
  // can report its outcome only through its exit status.
  const auto writer = [&](const std::string& name) {
    StateOnDisk known;
    SavedState mine;
    for (int i = 0; i < kEach; ++i) {
      mine.operations.insert(mine.operations.begin(), recordAt(dir / (name + std::to_string(i)), i));
      platform::Result<SavedState> written = saveMergingState(mine, folder, known);
      if (!written) return false;
      // The next round must start from the merged result. If mine lacked the other writer's
      // records while known already held them, they would look like records this process had
      // removed.
      mine = written.value();
    }
    return true;
  };
  const pid_t child = fork();
  // _exit ends the child here, so it neither goes on with the rest of the test nor runs exit
  // handlers or flushes output buffers copied from the parent.
  if (child == 0) _exit(writer("child-") ? 0 : 1);
  ASSERT_GT(child, 0);
  // An EXPECT and not an ASSERT, so that the child is still waited for if the parent's writer
  // fails.
  EXPECT_TRUE(writer("parent-"));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::optional<SavedState> saved = loadSavedState(folder);
  ASSERT_TRUE(saved);
  // 80 records from each process make 160, and the save below adds one. The cap must therefore be
  // at least 161, and at most 300 for the merge test above.
  EXPECT_EQ(saved->operations.size(), 2u * kEach);

  // A process that never read the file merges what is there at its first save.
  StateOnDisk known;
  SavedState alone;
  alone.operations = {recordAt(dir / "alone", 1)};
  ASSERT_TRUE(saveMergingState(alone, folder, known));
  EXPECT_EQ(loadSavedState(folder)->operations.size(), 2u * kEach + 1) << "a first save merges what is there";
}

// The state folder's lock: one holder; a process that finds it taken does
// not get it, and the folder is made only when asked.
TEST(StateMergeTest, TheStateFolderLockHasOneHolder) {
  TempDir dir;
  const std::string missing = dir / "missing";
  EXPECT_EQ(lockStateFolder(missing, false), platform::InstanceLock::unavailable);
  EXPECT_TRUE(namesIn(dir.path()).empty()) << "no folder is made unless asked";
  const std::string folder = dir / "state";
  const pid_t child = fork();
  if (child == 0) {
    if (lockStateFolder(folder, true) != platform::InstanceLock::held) _exit(1);
    // Only keeps the holder alive until the parent kills it; the time limit ends the child even if
    // the parent never does.
    sleep(30);
    _exit(0);
  }
  ASSERT_GT(child, 0);
  const std::string lockFile = folder + "/" + kStateLockFileName;
  // Waits up to 500 times 10 ms, about five seconds, for the lock file to appear. The file can
  // exist a moment before it is locked, hence the further 100 ms below.
  for (int i = 0; i < 500 && access(lockFile.c_str(), F_OK) != 0; ++i) usleep(10000);
  usleep(100000);
  EXPECT_EQ(lockStateFolder(folder, true), platform::InstanceLock::taken);
  // SIGKILL gives the child no chance to clean up. The waitpid after it matters: only once the
  // child is gone is its lock certain to be free.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(lockStateFolder(folder, true), platform::InstanceLock::held)
      << "the kernel let go of a killed holder's lock";
  // The result of the call above was only compared and not stored, so the lock must outlast it and
  // belong to the process.
  EXPECT_TRUE(holdsStateFolderLock(folder));
}

}  // namespace
}  // namespace volmira
