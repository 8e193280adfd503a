// A cross-volume move through the model whose source cannot be removed
// completely: the item is whole at the destination and keeps its record; one
// of a folder holding a file kept in iCloud does not start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>

#include "FaultSupport.h"
#include "model/Transfers.h"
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
  model.transfers().prepareTransfer({source}, volume, true);
  ASSERT_TRUE(model.transfer());
  model.transfers().executeTransfer(*model.transfer());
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
  ASSERT_TRUE(platform::statNoFollow(source + "/deep/report.pdf", status).ok());
  platform::testing::setFileFlags(status.device, status.inode, platform::kDatalessFlag, false);
  BrowserModel& model = scannedModel();
  model.transfers().prepareTransfer({source}, volume, true);
  platform::testing::clearFileFlags();
  EXPECT_EQ(model.notice(),
            QStringLiteral("report.pdf is kept in iCloud and is not on this Mac; Volmira does not download it."));
  EXPECT_FALSE(model.transfer());
  EXPECT_TRUE(namesIn(volume).empty());
  EXPECT_EQ(namesIn(source), (std::vector<std::string>{"deep", "plain.txt"}));
}

// The temporary copy in `volume`, or an empty path.
std::string temporaryCopy(const std::string& volume) {
  for (const std::string& name : namesIn(volume))
    if (platform::isTemporaryCopyName(name)) return volume + "/" + name;
  return {};
}

// Something changes the copy after it was made and before it is placed: the
// move places nothing, keeps the source as it was, removes nothing and says so.
TEST_F(CrossVolumeMoveTest, ACopyThatChangedIsNeverPlaced) {
  const std::string source = caches() + "/com.example.app/big";
  for (int i = 0; i < 5; ++i) writeFile(source + "/f" + std::to_string(i), "data " + std::to_string(i));
  writeFile(source + "/inner/g", "inner data");
  const std::string volume = caches() + "/volume";
  ScopedTmpfs disk(volume, 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const struct {
    const char* label;
    std::function<void(const std::string& copy)> change;
  } cases[] = {
      {"lost a file", [](const std::string& copy) { ASSERT_EQ(unlink((copy + "/f2").c_str()), 0); }},
      {"lost a file in a subfolder",
       [](const std::string& copy) { ASSERT_EQ(unlink((copy + "/inner/g").c_str()), 0); }},
      {"gained a file", [](const std::string& copy) { writeFile(copy + "/arrived", "new"); }},
      {"had a file truncated", [](const std::string& copy) { ASSERT_EQ(truncate((copy + "/f3").c_str(), 2), 0); }},
      {"was replaced by another folder",
       [](const std::string& copy) {
         ASSERT_EQ(rename(copy.c_str(), (copy + "-old").c_str()), 0);
         makeDirectories(copy);
       }},
  };
  const std::string before = treeFingerprint(source);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    BrowserModel& model = scannedModel();
    platform::setTransferStepHookForTesting([&](std::string_view step, const std::string&) {
      if (step == "placing") c.change(temporaryCopy(volume));
    });
    model.transfers().prepareTransfer({source}, volume, true);
    ASSERT_TRUE(model.transfer());
    model.transfers().executeTransfer(*model.transfer());
    settle();
    platform::setTransferStepHookForTesting(nullptr);
    EXPECT_EQ(model.notice(), QStringLiteral("Complete; 0 item(s); 1 failed or were skipped. Volmira did not "
                                             "finish moving big: its copy changed while it was being made. "
                                             "Nothing was removed."));
    EXPECT_EQ(treeFingerprint(source), before) << "the source must stay as it was";
    EXPECT_FALSE(platform::itemExists(volume + "/big")) << "a changed copy was placed";
    EXPECT_TRUE(model.operations().empty());
    for (const std::string& name : namesIn(volume)) runCommand("rm -rf '" + volume + "/" + name + "'");
  }
}

}  // namespace
}  // namespace volmira::testing
