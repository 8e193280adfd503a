// Files kept in iCloud (dataless) and purgeable files, with the flags macOS
// would report set through the platform's stand-in: what the scan records,
// what the duplicate finder and transfers refuse to read, and what the
// suggestions leave aside.
#include <gtest/gtest.h>

#include <algorithm>

#include "StateTestSupport.h"
#include "model/Duplicates.h"
#include "model/Transfers.h"
#include "platform/DatalessFiles.h"
#include "platform/FileOperations.h"
#include "platform/FileStatus.h"

namespace volmira::testing {
namespace {

class CloudAndPurgeableTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::testing::clearFileFlags(); }
  static void mark(const std::string& path, uint32_t flags, bool purgeable) {
    platform::FileStatus status;
    ASSERT_TRUE(platform::statNoFollow(path, status).ok());
    platform::testing::setFileFlags(status.device, status.inode, flags, purgeable);
  }
  std::string caches(const std::string& name) const { return fixture.library() + "/Caches/" + name; }
  Entry entry(const std::string& path) {
    std::optional<Entry> found = findEntry(fixture.model().trail().front(), path);
    if (!found) throw std::runtime_error("not in the tree: " + path);
    return *found;
  }
  ModelFixture fixture;
};

TEST_F(CloudAndPurgeableTest, FileInCloudIsShownLeftOutOfDuplicatesAndNeverCopied) {
  const std::string content(20000, 'd');
  const std::string first = caches("com.example.a/copy.bin");
  const std::string second = caches("com.example.b/copy.bin");
  const std::string evicted = caches("com.example.cloud/report.pdf");
  for (const std::string& path : {first, second, evicted}) writeFile(path, content);
  const std::string destination = caches("com.example.destination");
  writeFile(destination + "/existing", "e");
  mark(evicted, platform::kDatalessFlag, false);

  BrowserModel& model = fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());
  platform::FileStatus onDisk;
  ASSERT_TRUE(platform::statNoFollow(evicted, onDisk).ok());
  const Entry cloud = entry(evicted);
  EXPECT_TRUE(cloud.dataless());
  EXPECT_EQ(cloud.datalessLength(), 20000);
  EXPECT_EQ(cloud.bytes(), onDisk.allocatedBytes());  // what the disk holds, not the length
  EXPECT_FALSE(entry(first).dataless());
  EXPECT_EQ(entry(first).datalessLength(), 0);

  // Three equal files, one of them in iCloud: the group holds the other two.
  model.duplicates().start();
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.duplicateScanning(); }));
  ASSERT_EQ(model.duplicateGroups().size(), 1u);
  std::vector<std::string> grouped = pathsOf(model.duplicateGroups().front().entries);
  std::sort(grouped.begin(), grouped.end());
  EXPECT_EQ(grouped, (std::vector<std::string>{first, second}));
  EXPECT_EQ(model.duplicateProgress(),
            QStringLiteral("Comparison complete. 1 file kept in iCloud, not on this Mac, was left out."));

  // A copy reads every file: refused before it starts, with the file named.
  const QString refusal =
      QStringLiteral("report.pdf is kept in iCloud and is not on this Mac; Volmira does not download it.");
  model.transfers().prepareTransfer({caches("com.example.cloud")}, destination, false);
  EXPECT_EQ(model.notice(), refusal);
  EXPECT_FALSE(model.transfer());
  // A move on one volume is a rename, which reads nothing.
  model.transfers().prepareTransfer({caches("com.example.cloud")}, destination, true);
  EXPECT_TRUE(model.transfer());
  model.setTransfer(std::nullopt);

  // Evicted after the review: the copy itself stops at the file.
  platform::FileResult copied = platform::copyItem(caches("com.example.cloud"), destination + "/copied");
  ASSERT_FALSE(copied.ok());
  EXPECT_EQ(copied.error().text, refusal.toStdString());
  EXPECT_FALSE(platform::itemExists(destination + "/copied"));
}

TEST_F(CloudAndPurgeableTest, PurgeableFilesAreMarkedAndNotSuggestedForTheirOwnSake) {
  // Old caches of a known vendor: one of ordinary files, one whose bulk macOS
  // may purge by itself, one with a little of each.
  for (const std::string name : {"com.google.Chrome", "com.google.Purgeable", "com.google.Mixed"}) {
    writeFile(caches(name) + "/data.bin", std::string(2'000'000, 'o'));
    setModifiedTime(caches(name) + "/data.bin", unixDaysAgo(30));
  }
  writeFile(caches("com.google.Mixed") + "/small.bin", std::string(100'000, 's'));
  setModifiedTime(caches("com.google.Mixed") + "/small.bin", unixDaysAgo(30));
  for (const std::string name : {"com.google.Chrome", "com.google.Purgeable", "com.google.Mixed"})
    setModifiedTime(caches(name), unixDaysAgo(30));
  mark(caches("com.google.Purgeable") + "/data.bin", 0, true);
  mark(caches("com.google.Mixed") + "/data.bin", 0, true);

  BrowserModel& model = fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());
  EXPECT_TRUE(entry(caches("com.google.Purgeable") + "/data.bin").purgeable());
  EXPECT_FALSE(entry(caches("com.google.Chrome") + "/data.bin").purgeable());
  EXPECT_FALSE(entry(caches("com.google.Purgeable")).purgeable());  // the folder itself is not
  EXPECT_EQ(pathsOf(model.suggestions()), (std::vector<std::string>{caches("com.google.Chrome")}));
}

}  // namespace
}  // namespace volmira::testing
