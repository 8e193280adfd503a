// Saving the history onto a full or read-only file system: the user is told,
// the history in memory stays as it is and the file on disk stays whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FaultSupport.h"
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

std::vector<std::string> leftovers(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : namesIn(folder))
    if (name != kStateFileName) names.push_back(name);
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

  if (breakage.readOnly) ASSERT_TRUE(disk.makeReadOnly());
  else fill(stateParent);

  // A Trash whose records cannot be saved.
  model.trashItems({at(caches() + "/com.example.a")});
  settle();
  EXPECT_EQ(model.notice(), kSaveFailed + QString::fromUtf8(breakage.description));
  ASSERT_EQ(model.operations().size(), 1u);
  EXPECT_EQ(model.operations().front().original, caches() + "/com.example.a");
  EXPECT_EQ(model.cleanupReports().size(), 1u);
  EXPECT_EQ(model.snapshots(), snapshots);

  // A manual snapshot that cannot be saved must not be announced as saved.
  resetNotice();
  model.scan(true);
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.scanning(); }));
  EXPECT_EQ(model.notice(), kSaveFailed + QString::fromUtf8(breakage.description));
  EXPECT_EQ(model.snapshots().size(), 2u);
  EXPECT_EQ(model.operations().size(), 1u);

  EXPECT_EQ(readFile(fixture.stateFile()), before);
  EXPECT_EQ(leftovers(stateFolderPath()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Breakages, SaveFailureTest,
                         ::testing::Values(Breakage{"FullDisk", "No space left on device", false},
                                           Breakage{"ReadOnly", "Read-only file system", true}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace volmira::testing
