// Loading and saving the state file.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RoundTrip.h"
#include "TestSupport.h"
#include "store/StateCodec.h"
#include "store/StateStore.h"

namespace volmira {
namespace {

using testing::readFile;
using testing::shellQuoted;
using testing::TempDir;
using testing::writeFile;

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

SavedState sampleState(int operations) {
  SavedState state;
  for (int i = 0; i < operations; ++i)
    state.operations.push_back(OperationRecord::make(OperationRecord::Kind::trash, "/Users/ada/Library/Logs/" +
                                                     std::to_string(i), "/Users/ada/.Trash/" + std::to_string(i),
                                                     i, FileIdentity{1, static_cast<uint64_t>(i), 2, 3}));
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
  testing::ScopedEnv env("HOME", home.path());
  const std::string folder = home / "Library/Application Support/Volmira E2E 647a9d86";
  EXPECT_EQ(stateFolderPath(), folder);
  EXPECT_EQ(loadSavedState(), std::nullopt);  // first start: nothing there yet

  const SavedState state = sampleState(3);
  ASSERT_EQ(saveSavedState(state), std::nullopt);
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"State.json"});
  EXPECT_EQ(readFile(folder + "/State.json"), encodeSavedState(state));
  EXPECT_EQ(loadSavedState(), testing::withListsPresent(state));

  struct stat status {};
  ASSERT_EQ(stat((folder + "/State.json").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(StateStoreTest, SaveReplacesTheWholeFile) {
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
  for (const char* content : {"{}", "", "not json", R"({"snapshots":[],"operations":[{"kind":"copy"}]})"}) {
    writeFile(dir / "State.json", content);
    EXPECT_EQ(loadSavedState(dir.path()), std::nullopt) << content;
  }
  writeFile(dir / "State.json", R"({"snapshots":[],"operations":[]})");
  std::optional<SavedState> minimal = loadSavedState(dir.path());
  ASSERT_TRUE(minimal);
  EXPECT_FALSE(minimal->growthAlerts);
  EXPECT_FALSE(minimal->cleanupReports);
}

TEST(StateStoreTest, SpecialFilesInPlaceOfTheStateFileLoadNothing) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "State.json").c_str(), 0600), 0);
  EXPECT_EQ(loadSavedState(dir.path()), std::nullopt);  // must not wait for a writer
  TempDir other;
  testing::makeDirectories(other / "State.json");
  EXPECT_EQ(loadSavedState(other.path()), std::nullopt);
}

TEST(StateStoreTest, SaveOverADirectoryFailsAndLeavesItAlone) {
  TempDir dir;
  writeFile(dir / "State.json/keep", "old contents");
  std::optional<std::string> error = saveSavedState(sampleState(2), dir.path());
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "Is a directory");
  EXPECT_EQ(readFile(dir / "State.json/keep"), "old contents");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"State.json"});  // no temporary file left
}

TEST(StateStoreTest, SaveFailsWhenAFileBlocksTheFolder) {
  TempDir home;
  writeFile(home / "Library", "a file, not a folder");
  std::optional<std::string> error =
      saveSavedState(sampleState(1), home / "Library/Application Support/Volmira E2E 647a9d86");
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "Not a directory");
  EXPECT_EQ(readFile(home / "Library"), "a file, not a folder");
}

// The probe saves as whoever runs it; these make the save fail on purpose.
class FailingSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir / "state";
    ASSERT_EQ(saveSavedState(sampleState(2), folder), std::nullopt);
    before = readFile(folder + "/State.json");
  }
  void TearDown() override { chmod(folder.c_str(), 0755); }

  void expectOldFileIntact() {
    EXPECT_EQ(readFile(folder + "/State.json"), before);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"State.json"});
  }

  static std::string probe(const std::string& arguments) { return std::string(STORE_PROBE_BINARY) + " " + arguments; }

  TempDir dir;
  std::string folder;
  std::string before;
};

TEST_F(FailingSaveTest, ReadOnlyFolder) {
  std::string command = probe("save " + shellQuoted(folder));
  if (testing::runningAsRoot()) {
    if (testing::runCommand("setpriv --reuid=65534 --regid=65534 --clear-groups /bin/true && echo ok").output != "ok\n")
      GTEST_SKIP() << "cannot drop privileges with setpriv here";
    // The unprivileged user must reach the folder to be refused by it.
    for (const std::string& at : {dir.path(), folder}) chmod(at.c_str(), 0755);
    command = "setpriv --reuid=65534 --regid=65534 --clear-groups " + command;
  }
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  testing::CommandResult result = testing::runCommand(command);
  EXPECT_EQ(result.output, "failed: Permission denied\n");
  expectOldFileIntact();
}

TEST_F(FailingSaveTest, WriteCutShortByAFileSizeLimit) {
  testing::CommandResult result = testing::runCommand(probe("save " + shellQuoted(folder) + " 1000"));
  EXPECT_EQ(result.output, "failed: File too large\n");
  expectOldFileIntact();
}

TEST_F(FailingSaveTest, ProbeSavesWithoutALimit) {
  testing::CommandResult result = testing::runCommand(probe("save " + shellQuoted(folder)));
  EXPECT_EQ(result.output, "saved\n");
  EXPECT_NE(readFile(folder + "/State.json"), before);
}

}  // namespace
}  // namespace volmira
