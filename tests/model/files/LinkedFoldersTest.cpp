// The link rule through the model: a home that is a link and a moved
// "Application Support" that the user linked work as if nothing were linked;
// a history folder linked to another user's folder, or to one that others may
// change, is neither read nor written, and the user is told once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "FilesTest.h"
#include "model/Transfers.h"
#include "model/TrashOperations.h"
#include "platform/FileOperations.h"
#include "store/StateCodec.h"
#include "store/StateStore.h"

namespace volmira::testing {
namespace {

const QString kRefused = QStringLiteral(
    "Volmira neither reads nor saves its history, because its folder is a link that does not lead to a folder of "
    "your own that only you can change (");

struct LinkedCase {
  const char* label;
  bool homeIsLink;
  std::function<void(const std::string& target)> spoil;  // applied to the linked Application Support's target
  bool followed;
};

class LinkedFoldersTest : public FilesTest, public ::testing::WithParamInterface<LinkedCase> {};

TEST_P(LinkedFoldersTest, HistoryTrashAndUndoFollowTheLinkRule) {
  const LinkedCase& c = GetParam();
  writeFile(caches() + "/com.example.a/data", "aaaa");
  std::unique_ptr<ScopedEnv> linkedHome;
  const std::string moved = fixture.root() / "moved-support";
  if (c.homeIsLink) {
    const std::string link = fixture.root() / "home-link";
    ASSERT_EQ(symlink(fixture.home().c_str(), link.c_str()), 0);
    linkedHome = std::make_unique<ScopedEnv>("HOME", link);
  } else {
    // "Application Support" moved elsewhere and linked back, holding a history.
    makeDirectories(appSupport());
    ASSERT_EQ(rename(appSupport().c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(moved.c_str(), appSupport().c_str()), 0);
    ASSERT_EQ(chmod(moved.c_str(), 0700), 0);
    SavedState earlier;
    earlier.operations.push_back(OperationRecord::make(OperationRecord::Kind::move, caches() + "/gone",
                                                       appSupport() + "/gone", 1, std::nullopt));
    ASSERT_TRUE(saveSavedState(earlier, stateFolderPath()).ok());
    if (c.spoil) c.spoil(moved);
  }
  const std::string realState = moved + "/Volmira E2E 647a9d86/State.json";
  const std::string before = c.homeIsLink ? "" : readFile(realState);

  BrowserModel& model = scannedModel();
  if (!c.followed) {
    EXPECT_TRUE(model.notice().startsWith(kRefused)) << model.notice().toStdString();
    EXPECT_TRUE(model.operations().empty());
    resetNotice();
    rescan();  // saves a snapshot: refused again, without a second notice
    EXPECT_FALSE(model.showNotice()) << model.notice().toStdString();
    EXPECT_EQ(readFile(realState), before);
    // A Trash or move would leave items Undo cannot restore: refused, naming the way out.
    const QString wayOut = QStringLiteral("because its history folder ") + QString::fromStdString(stateFolderPath()) +
                           QStringLiteral(" is a link Volmira does not follow; see Help \u203a Privacy.");
    trashThroughModel({caches() + "/com.example.a"});
    EXPECT_EQ(model.notice(), QStringLiteral("Some items could not be moved to Trash. com.example.a: Volmira "
                                             "stopped before this item ") +
                                  wayOut);
    EXPECT_EQ(readFile(caches() + "/com.example.a/data"), "aaaa");
    rescan();
    makeDirectories(caches() + "/elsewhere");
    rescan();
    model.transfers().prepareTransfer({caches() + "/com.example.a"}, caches() + "/elsewhere", true);
    ASSERT_TRUE(model.transfer()) << model.notice().toStdString();
    model.transfers().executeTransfer(*model.transfer());
    settle();
    EXPECT_TRUE(model.notice().endsWith(QStringLiteral("Volmira stopped at com.example.a ") + wayOut))
        << model.notice().toStdString();
    EXPECT_EQ(readFile(caches() + "/com.example.a/data"), "aaaa");
    return;
  }
  EXPECT_FALSE(model.showNotice()) << model.notice().toStdString();
  const size_t loaded = c.homeIsLink ? 0 : 1;
  EXPECT_EQ(model.operations().size(), loaded);

  // Entries carry real paths, so the policy sees no link and the Trash works.
  trashThroughModel({caches() + "/com.example.a"});
  EXPECT_EQ(model.notice(), QStringLiteral("Moved 1 items to Trash. Restore them from Undo if needed."));
  ASSERT_EQ(model.operations().size(), loaded + 1);
  std::optional<SavedState> saved = loadSavedState();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->operations.size(), loaded + 1);
  if (!c.homeIsLink) {
    EXPECT_NE(readFile(realState), before);
  }

  model.trashOperations().undo(model.operations().front());
  settle();
  EXPECT_EQ(model.notice(), QStringLiteral("Item restored to its original location."));
  EXPECT_EQ(readFile(caches() + "/com.example.a/data"), "aaaa");
  EXPECT_EQ(model.operations().size(), loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkedFoldersTest,
    ::testing::Values(LinkedCase{"LinkedHome", true, nullptr, true},
                      LinkedCase{"OwnApplicationSupport", false, nullptr, true},
                      LinkedCase{"AnotherUsersFolder", false,
                                 [](const std::string& target) { ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0); },
                                 false},
                      LinkedCase{"WritableByOthers", false,
                                 [](const std::string& target) { ASSERT_EQ(chmod(target.c_str(), 0777), 0); }, false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

}  // namespace
}  // namespace volmira::testing
