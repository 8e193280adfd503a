// A cross-volume move through the model whose source cannot be removed
// completely: the item is whole at the destination and keeps its record; one
// of a folder holding a file kept in iCloud does not start.
#include <gtest/gtest.h>

#include "FaultSupport.h"
#include "platform/FileOperations.h"
#include "platform/FileStatus.h"
#include "store/StateStore.h"

namespace volmira::testing {
namespace {

class CrossVolumeMoveTest : public FaultTest {};

TEST_F(CrossVolumeMoveTest, AMoveWhoseSourceCannotBeRemovedKeepsItsRecord) {
  const std::string source = caches() + "/com.example.app/big";
  for (int i = 0; i < 5; ++i) writeFile(source + "/f" + std::to_string(i), "data " + std::to_string(i));
  const std::string volume = caches() + "/volume";
  ScopedTmpfs disk(volume, 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  BrowserModel& model = scannedModel();

  // Test hook: something new appears in the source folder while it is removed.
  platform::setTransferStepHookForTesting([&](std::string_view step, const std::string&) {
    if (step == "removing") writeFile(source + "/arrived-meanwhile", "new");
  });
  model.prepareTransfer({source}, volume, true);
  ASSERT_TRUE(model.transfer());
  model.executeTransfer(*model.transfer());
  settle();
  platform::setTransferStepHookForTesting(nullptr);

  EXPECT_EQ(model.notice(), QStringLiteral("Complete; 1 item(s); 0 failed or were skipped; "
                                           "the original could not be removed completely."));
  ASSERT_EQ(model.operations().size(), 1u) << "the item is at the destination; its record must not be dropped";
  const OperationRecord& record = model.operations().front();
  EXPECT_EQ(record.original, source);
  EXPECT_EQ(record.destination, volume + "/big");
  EXPECT_EQ(namesIn(volume + "/big").size(), 5u);
  EXPECT_EQ(namesIn(source), std::vector<std::string>{"arrived-meanwhile"}) << "only what was copied is removed";
  std::optional<SavedState> saved = loadSavedState();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->operations.size(), 1u);
}

TEST_F(CrossVolumeMoveTest, AMoveOfAFolderHoldingAFileInICloudIsRefusedBeforeItStarts) {
  const std::string source = caches() + "/com.example.app/docs";
  writeFile(source + "/plain.txt", "plain");
  writeFile(source + "/deep/report.pdf", "placeholder");
  const std::string volume = caches() + "/volume";
  ScopedTmpfs disk(volume, 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  platform::FileStatus status;
  ASSERT_FALSE(platform::statNoFollow(source + "/deep/report.pdf", status));
  platform::testing::setFileFlags(status.device, status.inode, platform::kDatalessFlag, false);
  BrowserModel& model = scannedModel();
  model.prepareTransfer({source}, volume, true);
  platform::testing::clearFileFlags();
  EXPECT_EQ(model.notice(),
            QStringLiteral("report.pdf is kept in iCloud and is not on this Mac; Volmira does not download it."));
  EXPECT_FALSE(model.transfer());
  EXPECT_TRUE(namesIn(volume).empty());
  EXPECT_EQ(namesIn(source), (std::vector<std::string>{"deep", "plain.txt"}));
}

}  // namespace
}  // namespace volmira::testing
