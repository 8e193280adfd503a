// Saving the history onto a full or read-only file system: the user is told,
// the history in memory stays as it is and the file on disk stays whole; a
// Trash whose journal line cannot be written moves nothing from that item on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FaultSupport.h"
#include "model/ScanSession.h"
#include "model/TrashOperations.h"
#include "platform/FileOperations.h"
#include "platform/Paths.h"
#include "store/StateStore.h"

namespace volmira::testing {
namespace {

const QString kSaveFailed = QStringLiteral("Could not save Volmira history. ");

// Writes into `folder` until the file system refuses more.
void fill(const std::string& folder) {
  const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  const std::string chunk(512, 'f');
  while (write(fd, chunk.data(), chunk.size()) > 0) {
  }
  const int error = errno;
  close(fd);
  ASSERT_EQ(error, ENOSPC) << std::strerror(error);
}

// Every notice the model shows while it lives, in order, each dismissed in
// turn as the user would.
struct Notices {
  explicit Notices(BrowserModel& watched) : model(watched) {
    QObject::connect(&model, &BrowserModel::noticeChanged, [this] { shown.push_back(model.notice()); });
  }
  // The one that begins with `start`, or an empty text.
  QString beginning(const QString& start) {
    while (model.showNotice()) model.dismissNotice();
    for (const QString& notice : shown)
      if (notice.startsWith(start)) return notice;
    return {};
  }
  BrowserModel& model;
  std::vector<QString> shown;
};

std::vector<std::string> leftovers(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : namesIn(folder))
    if (name != kStateFileName && name != kStateLockFileName) names.push_back(name);
  return names;
}

struct Breakage {
  const char* name;
  const char* description;  // the system's text that must follow the prefix
  bool readOnly;
};

class SaveFailureTest : public FaultTest, public ::testing::WithParamInterface<Breakage> {};

TEST_P(SaveFailureTest, TheUserIsToldAndNeitherMemoryNorTheOldFileChange) {
  const Breakage& breakage = GetParam();
  const std::string stateParent = platform::parentPath(stateFolderPath());
  writeFile(caches() + "/com.example.a/data", std::string(8000, 'a'));
  ScopedTmpfs disk(stateParent, 64);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();

  BrowserModel& model = scannedModel();  // saves the first snapshot and the baseline
  ASSERT_FALSE(model.showNotice()) << model.notice().toStdString();
  const std::string before = readFile(fixture.stateFile());
  ASSERT_FALSE(before.empty());
  const SnapshotList snapshots = model.snapshots();
  ASSERT_EQ(snapshots.size(), 1u);

  if (breakage.readOnly)
    ASSERT_TRUE(disk.makeReadOnly());
  else
    fill(stateParent);

  // A Trash whose journal line cannot be written: killed right after, the
  // item would have had no record, so it does not move. The rescan after it
  // fails to save, and that notice waits behind the refusal, which the user
  // sees first: nothing moved.
  model.trashOperations().trashItems({at(caches() + "/com.example.a")});
  settle();
  EXPECT_TRUE(model.showNotice());
  EXPECT_EQ(model.notice(), QStringLiteral("Some items could not be moved to Trash. com.example.a: Volmira stopped "
                                           "before this item because it could not write its Undo journal (") +
                                QString::fromUtf8(breakage.description) + QStringLiteral(")."));
  model.dismissNotice();
  EXPECT_TRUE(model.showNotice());
  EXPECT_EQ(model.notice(), kSaveFailed + QString::fromUtf8(breakage.description));
  model.dismissNotice();
  EXPECT_FALSE(model.showNotice());
  EXPECT_TRUE(platform::itemExists(caches() + "/com.example.a/data"));
  EXPECT_EQ(model.operations().size(), 0u);
  EXPECT_EQ(model.cleanupReports().size(), 0u);
  EXPECT_EQ(model.snapshots(), snapshots);

  // A manual snapshot that cannot be saved must not be announced as saved.
  resetNotice();
  model.scanSession().scan(true);
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.scanning(); }));
  EXPECT_EQ(model.notice(), kSaveFailed + QString::fromUtf8(breakage.description));
  EXPECT_EQ(model.snapshots().size(), 2u);

  EXPECT_EQ(readFile(fixture.stateFile()), before);
  EXPECT_EQ(leftovers(stateFolderPath()), std::vector<std::string>{});
}

class JournalSpaceTest : public FaultTest {};

// The journal runs out of room part-way through a Trash: the items before
// went with their records, the batch stops at the item whose line did not
// fit, the rest stay. A start after it, with no save ever succeeding (as
// after a kill), finds a record for every item in the Trash.
TEST_F(JournalSpaceTest, AFullDiskStopsTheTrashAtTheItemWhoseLineDoesNotFit) {
  constexpr int kItems = 40;
  for (int i = 0; i < kItems; ++i) writeFile(caches() + "/trash/item-" + std::to_string(i), "item");
  const std::string stateParent = platform::parentPath(stateFolderPath());
  ScopedTmpfs disk(stateParent, 64);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  BrowserModel& model = scannedModel();
  // Room for the lines of a few items only.
  writeSizedFile(stateParent + "/reserve", 8192);
  fill(stateParent);
  ASSERT_EQ(unlink((stateParent + "/reserve").c_str()), 0);

  EntryList items;
  for (int i = 0; i < kItems; ++i) items.push_back(at(caches() + "/trash/item-" + std::to_string(i)));
  Notices notices(model);
  model.trashOperations().trashItems(items);
  settle();
  const size_t moved = namesIn(trashFiles()).size();
  ASSERT_GT(moved, 0u);
  ASSERT_LT(moved, static_cast<size_t>(kItems));
  const QString notice = notices.beginning(QStringLiteral("Some items could not be moved to Trash. item-"));
  EXPECT_TRUE(notice.endsWith(QStringLiteral("could not write its Undo journal (No space left on device).")))
      << notice.toStdString();
  EXPECT_EQ(model.operations().size(), moved);
  EXPECT_EQ(namesIn(caches() + "/trash").size(), kItems - moved);

  fixture.destroyModel();
  BrowserModel& next = fixture.makeModel();
  EXPECT_EQ(next.operations().size(), moved) << "every item in the Trash keeps its record";
  for (const OperationRecord& record : next.operations()) EXPECT_EQ(readFile(record.destination), "item");
}

// A restore whose save fails: the state file still holds the record, but the
// journal knows the item went back, so the next start does not bring the
// record back.
TEST_F(JournalSpaceTest, ARestoredRecordDoesNotReturnAfterAFailedSave) {
  writeFile(caches() + "/com.example.a/data", "a");
  const std::string stateParent = platform::parentPath(stateFolderPath());
  ScopedTmpfs disk(stateParent, 64);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  BrowserModel& model = scannedModel();
  model.trashOperations().trashItems({at(caches() + "/com.example.a")});
  settle();
  ASSERT_EQ(model.operations().size(), 1u);
  ASSERT_TRUE(loadSavedState() && loadSavedState()->operations.size() == 1u);
  // Room for a journal line, none for a new state file.
  writeSizedFile(stateParent + "/reserve", 4096);
  fill(stateParent);
  ASSERT_EQ(unlink((stateParent + "/reserve").c_str()), 0);

  Notices notices(model);
  model.trashOperations().undo(model.operations().front());
  settle();
  ASSERT_EQ(readFile(caches() + "/com.example.a/data"), "a");
  EXPECT_TRUE(model.operations().empty());
  ASSERT_FALSE(notices.beginning(kSaveFailed).isEmpty()) << "the save was meant to fail";
  ASSERT_TRUE(loadSavedState() && loadSavedState()->operations.size() == 1u);

  fixture.destroyModel();
  EXPECT_TRUE(fixture.makeModel().operations().empty());
}

INSTANTIATE_TEST_SUITE_P(Breakages, SaveFailureTest,
                         ::testing::Values(Breakage{"FullDisk", "No space left on device", false},
                                           Breakage{"ReadOnly", "Read-only file system", true}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace volmira::testing
