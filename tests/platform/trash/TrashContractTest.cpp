// What every Trash implementation promises, run against the freedesktop.org
// Trash and against the Qt Trash that macOS uses (here with Qt's Linux code,
// given an existing $XDG_DATA_HOME, without which Qt 6.4 misplaces items).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "TestSupport.h"
#include "TrashFixtures.h"
#include "platform/FileOperations.h"
#include "platform/Trash.h"
#ifdef VOLMIRA_HAS_QT_TRASH
#include "platform/qt/QtTrash.h"
#endif

namespace volmira::testing {
namespace {

using platform::TrashResult;

// Each test gets a service of its own from make, and the flag lets a test pick the checks that
// hold for just one kind of Trash.
struct Implementation {
  const char* label;
  std::function<std::unique_ptr<platform::TrashService>()> make;
  bool freedesktop;  // writes and removes info files itself, with its own messages
};

// Runs every test once per implementation, on a Trash inside a temporary folder. Members are
// initialised from top to bottom, so HOME and XDG_DATA_HOME already point into temp when make()
// builds the service; keep trash declared last. The folders themselves are made later, in SetUp.
class TrashContractTest : public ::testing::TestWithParam<Implementation> {
 protected:
  TempDir temp;
  ScopedEnv home{"HOME", temp / "home"};
  ScopedEnv dataHome{"XDG_DATA_HOME", temp / "data"};
  std::unique_ptr<platform::TrashService> trash = GetParam().make();

  void SetUp() override {
    makeDirectories(temp / "home");
    makeDirectories(temp / "data");
    makeDirectories(temp / "items");
  }
  std::string item(const std::string& name) const { return temp / ("items/" + name); }
  std::string infoFile(const std::string& name) const { return temp / ("data/Trash/info/" + name + ".trashinfo"); }
  bool inTrash(const std::string& path) const { return path.starts_with(temp / "data/Trash/files/"); }
};

TEST_P(TrashContractTest, MovesEachItemAndReportsWhereItWentInRequestOrder) {
  writeFile(item("a.txt"), "alpha");
  writeFile(item("folder/inner.bin"), "inner");
  TrashResult first = trashSynchronously(*trash, {item("a.txt"), item("folder")});
  // A second item of a name already in the Trash gets a place of its own.
  writeFile(item("a.txt"), "second");
  TrashResult second = trashSynchronously(*trash, {item("a.txt")});

  ASSERT_TRUE(first.error.ok()) << first.error;
  ASSERT_TRUE(second.error.ok()) << second.error;
  ASSERT_EQ(first.moved.size(), 2u);
  ASSERT_EQ(second.moved.size(), 1u);
  EXPECT_EQ(first.moved[0].first, item("a.txt"));
  EXPECT_EQ(first.moved[1].first, item("folder"));
  EXPECT_EQ(second.moved[0].first, item("a.txt"));
  for (const auto& moved : {first.moved[0], first.moved[1], second.moved[0]})
    EXPECT_TRUE(inTrash(moved.second)) << moved.second;
  // Only inequality is required, since the contract leaves the choice of the second name to each
  // implementation.
  EXPECT_NE(second.moved[0].second, first.moved[0].second);
  EXPECT_EQ(readFile(first.moved[0].second), "alpha");
  EXPECT_EQ(readFile(first.moved[1].second + "/inner.bin"), "inner");
  EXPECT_EQ(readFile(second.moved[0].second), "second");
  EXPECT_FALSE(platform::itemExists(item("a.txt")));
  EXPECT_FALSE(platform::itemExists(item("folder")));
  // Nothing lands in the working directory (Qt 6.4's fault without a data folder).
  EXPECT_FALSE(platform::itemExists("files"));
}

TEST_P(TrashContractTest, ReportsEachFailureAndMovesTheOtherItems) {
  struct Case {
    std::string path;
    std::string error;            // exact
    std::string freedesktopOnly;  // exact for the freedesktop Trash; others name the item first
  };
  // The last case tries to trash temp/data, the folder that holds the Trash, so the Trash has to
  // exist before the first round.
  makeDirectories(temp / "data/Trash/files");
  makeDirectories(temp / "data/Trash/info");
  const std::vector<Case> cases = {
      {item("missing.txt"), "missing.txt: No such file or directory", ""},
      {item("no-folder/x"), "x: No such file or directory", ""},
      {temp / "data", "", "data: it contains the Trash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    writeFile(item("first"), "1");
    writeFile(item("last"), "2");

    // The failing path sits between two good ones. Finding "first" at index 0 and "last" at index
    // 1 shows that a failure neither ends the run nor leaves a gap in moved.
    TrashResult result = trashSynchronously(*trash, {item("first"), c.path, item("last")});

    ASSERT_FALSE(result.error.ok());
    // An empty error marks a case whose wording differs between implementations. For temp/data the
    // freedesktop Trash must give its exact text, while the other needs only the "data: " prefix.
    if (!c.error.empty()) {
      EXPECT_EQ(result.error.error().text, c.error);
    } else if (GetParam().freedesktop) {
      EXPECT_EQ(result.error.error().text, c.freedesktopOnly);
    } else {
      EXPECT_TRUE(result.error.error().text.starts_with("data: ")) << result.error;
    }
    ASSERT_EQ(result.moved.size(), 2u);
    EXPECT_EQ(result.moved[0].first, item("first"));
    EXPECT_EQ(result.moved[1].first, item("last"));
    EXPECT_FALSE(platform::itemExists(item("first")));
    EXPECT_FALSE(platform::itemExists(item("last")));
    EXPECT_TRUE(platform::itemExists(temp / "data/Trash"));
  }
  writeFile(item("ok"), "1");
  // With two failures in one request the error kept is the first, gone-1, and the good item
  // between them is still moved.
  TrashResult several = trashSynchronously(*trash, {item("gone-1"), item("ok"), item("gone-2")});
  EXPECT_EQ(several.error.error().text, "gone-1: No such file or directory");
  ASSERT_EQ(several.moved.size(), 1u);
}

TEST_P(TrashContractTest, RestoreMovesTheItemBackFromWhereTheTrashPutIt) {
  writeFile(item("folder/inside.txt"), "inside");
  TrashResult result = trashSynchronously(*trash, {item("folder")});
  ASSERT_EQ(result.moved.size(), 1u);
  const std::string trashed = result.moved[0].second;

  EXPECT_TRUE(trash->restore(trashed, item("folder")).ok());

  EXPECT_EQ(readFile(item("folder/inside.txt")), "inside");
  EXPECT_FALSE(platform::itemExists(trashed));
  if (GetParam().freedesktop) {
    EXPECT_FALSE(platform::itemExists(infoFile("folder")));
  }
  // The first restore emptied the place in the Trash, so repeating it has to fail and not report
  // success for an item that is gone.
  EXPECT_EQ(trash->restore(trashed, item("folder")).error().text, "folder: No such file or directory");
}

TEST_P(TrashContractTest, RestoreNeverOverwritesTheOriginalLocation) {
  // kOccupants is defined in another source file, so read it while a test runs, as here, and not
  // from a static initialiser, where it might not be constructed yet.
  for (const Occupant& occupant : kOccupants) {
    SCOPED_TRACE(occupant.label);
    writeFile(item("a.txt"), "trashed");
    TrashResult result = trashSynchronously(*trash, {item("a.txt")});
    ASSERT_EQ(result.moved.size(), 1u);
    occupant.make(item("a.txt"));
    // lstat looks at the item itself. With stat the broken link would fail here, because its
    // target does not exist.
    struct stat before;
    ASSERT_EQ(lstat(item("a.txt").c_str(), &before), 0);

    platform::FileResult error = trash->restore(result.moved[0].second, item("a.txt"));

    ASSERT_FALSE(error.ok());
    EXPECT_EQ(error.error().text, "a.txt: File exists");
    struct stat after;
    ASSERT_EQ(lstat(item("a.txt").c_str(), &after), 0);
    // The same inode before and after means the occupant was left in place, not replaced by
    // something of the same name.
    EXPECT_EQ(after.st_ino, before.st_ino);
    // A refused restore must also leave the trashed copy, and for freedesktop its info file, so
    // that it can be tried again.
    EXPECT_EQ(readFile(result.moved[0].second), "trashed");
    if (GetParam().freedesktop) {
      EXPECT_TRUE(platform::itemExists(infoFile("a.txt")));
    }
    // Clears both sides for the next occupant. If the old Trash stayed, the next a.txt would get
    // another name there and the check on infoFile("a.txt") would look at the wrong item.
    removeTree(item("a.txt"));
    removeTree(temp / "data/Trash");
  }
}

const Implementation kImplementations[] = {
    {"Freedesktop", [] { return platform::makeSystemTrash(); }, true},
#ifdef VOLMIRA_HAS_QT_TRASH
    {"Qt", [] { return platform::makeQtTrash(); }, false},
#endif
};

// The label becomes the end of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Implementations, TrashContractTest, ::testing::ValuesIn(kImplementations),
                         [](const auto& implementation) { return std::string(implementation.param.label); });

}  // namespace
}  // namespace volmira::testing
