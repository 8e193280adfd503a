// One shared worker budget: what the user asks for does not wait behind
// utility work, even when a single worker thread is all there is.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "FilesTest.h"
#include "analysis/FileHash.h"
#include "model/Duplicates.h"
#include "model/TrashOperations.h"
#include "platform/FileOperations.h"
#include "platform/WorkerPool.h"

namespace volmira::testing {
namespace {

// Holds the comparison inside its first finished file until the test has
// asked for the Trash.
std::promise<void>* comparing = nullptr;
std::shared_future<void>* goOn = nullptr;
std::atomic<bool> held{false};

void holdFirstFile(const std::string&) {
  if (held.exchange(true)) return;
  comparing->set_value();
  goOn->wait();
}

class PriorityTest : public FilesTest {
 protected:
  void SetUp() override {
    previousThreads = platform::WorkerPool::shared().threadCount();
    platform::WorkerPool::shared().setThreadCount(1);
  }
  void TearDown() override {
    testing::setFileReadHook(nullptr);
    platform::WorkerPool::shared().setThreadCount(previousThreads);
  }
  int previousThreads = 1;
};

TEST_F(PriorityTest, TrashAskedDuringADuplicateComparisonFinishesBeforeIt) {
  // Several lengths, so that the comparison has more to read after the held file.
  for (int length : {300000, 200000, 100000, 50000}) {
    for (int copy = 0; copy < 3; ++copy) {
      writeFile(caches() + "/com.example.dups/" + std::to_string(length) + "-" + std::to_string(copy),
                std::string(static_cast<size_t>(length), static_cast<char>('a' + length % 7)));
    }
  }
  writeFile(caches() + "/com.example.old/data", "old data");
  BrowserModel& model = scannedModel();
  const Entry item = at(caches() + "/com.example.old");

  // What the model had shown when the Trash's notice came: the notice comes
  // first, then the rescan it starts stops the comparison.
  std::vector<std::string> events;
  QObject::connect(&model, &BrowserModel::noticeChanged, &model, [&] {
    if (!model.notice().isEmpty())
      events.push_back(std::string("notice while ") + (model.duplicateScanning() ? "comparing" : "idle"));
  });
  QObject::connect(&model, &BrowserModel::duplicateProgressChanged, &model, [&] {
    if (model.duplicateProgress() == QStringLiteral("Comparison complete.")) events.push_back("comparison complete");
  });

  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  comparing = &started;
  goOn = &released;
  held = false;
  testing::setFileReadHook(&holdFirstFile);

  model.duplicates().start();
  ASSERT_TRUE(model.duplicateScanning());
  started.get_future().wait();  // the only worker is inside the comparison
  model.trashOperations().trashItems({item});
  ASSERT_TRUE(model.busy());
  release.set_value();

  ASSERT_TRUE(fixture.waitUntil([&] { return !events.empty(); }));
  settle();
  EXPECT_EQ(events.front(), "notice while comparing");
  EXPECT_EQ(model.notice(), QStringLiteral("Moved 1 items to Trash. Restore them from Undo if needed."));
  EXPECT_FALSE(platform::itemExists(caches() + "/com.example.old"));
}

}  // namespace
}  // namespace volmira::testing
