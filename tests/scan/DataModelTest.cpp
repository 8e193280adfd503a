/*
 * Checks the two small building blocks of a scan: the identity of an item on disk, made of device,
 * inode and birth time, and the flag that stops a scan. The identity tests create real files in a
 * temporary folder and compare what FileIdentity::at returns with lstat and platform::statNoFollow
 * on the same path. The result is empty when the path leads to nothing, so the tests assert it
 * before they dereference it. The flag tests cover a repeated stop and stops coming from four
 * threads.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "ScanFixtures.h"
#include "TestSupport.h"
#include "platform/FileStatus.h"
#include "scan/FileIdentity.h"
#include "scan/StopFlag.h"

namespace volmira {
namespace {

using testing::TempDir;

TEST(FileIdentityTest, MissingPathsYieldNothing) {
  TempDir dir;
  testing::writeFile(dir / "file", "x");
  EXPECT_FALSE(FileIdentity::at(dir / "missing"));
  // The parent is a regular file here, so the lookup fails with ENOTDIR instead of ENOENT; both
  // must end in an empty result.
  EXPECT_FALSE(FileIdentity::at(dir / "file/below-a-file"));
  EXPECT_FALSE(FileIdentity::at(""));
  EXPECT_TRUE(FileIdentity::at(dir / "file"));
}

TEST(FileIdentityTest, MatchesLstatOfTheItem) {
  TempDir dir;
  testing::writeFile(dir / "file", "x");
  struct stat st;
  ASSERT_EQ(lstat((dir / "file").c_str(), &st), 0);
  auto identity = FileIdentity::at(dir / "file");
  ASSERT_TRUE(identity);
  // The identity keeps 32 bits of the device number while st_dev can be wider, so the expected
  // value is narrowed before comparing.
  EXPECT_EQ(identity->device, static_cast<int32_t>(st.st_dev));
  EXPECT_EQ(identity->inode, st.st_ino);
  platform::FileStatus status;
  ASSERT_TRUE(platform::statNoFollow(dir / "file", status).ok());
  EXPECT_EQ(identity->birthSeconds, status.birthSeconds);
  EXPECT_EQ(identity->birthNanoseconds, status.birthNanoseconds);
}

TEST(FileIdentityTest, SymbolicLinkHasItsOwnIdentity) {
  TempDir dir;
  testing::writeFile(dir / "target", "content");
  testing::symbolicLink(dir / "target", dir / "link");
  testing::symbolicLink(dir / "nowhere", dir / "dangling");
  auto link = FileIdentity::at(dir / "link");
  auto target = FileIdentity::at(dir / "target");
  ASSERT_TRUE(link);
  ASSERT_TRUE(target);
  struct stat st;
  ASSERT_EQ(lstat((dir / "link").c_str(), &st), 0);
  EXPECT_EQ(link->inode, st.st_ino);
  EXPECT_NE(link->inode, target->inode);
  EXPECT_NE(*link, *target);
  // A link whose target is missing still has an identity.
  EXPECT_TRUE(FileIdentity::at(dir / "dangling"));
}

TEST(FileIdentityTest, EqualityNeedsAllFourFields) {
  const FileIdentity base{5, 77, 1000, 123456789};
  EXPECT_EQ(base, (FileIdentity{5, 77, 1000, 123456789}));
  EXPECT_NE(base, (FileIdentity{6, 77, 1000, 123456789}));
  EXPECT_NE(base, (FileIdentity{5, 78, 1000, 123456789}));
  EXPECT_NE(base, (FileIdentity{5, 77, 1001, 123456789}));
  EXPECT_NE(base, (FileIdentity{5, 77, 1000, 123456790}));
}

TEST(FileIdentityTest, RecreatedItemComparesUnequal) {
  TempDir dir;
  testing::writeFile(dir / "item", "first");
  auto before = FileIdentity::at(dir / "item");
  platform::FileStatus status;
  ASSERT_TRUE(platform::statNoFollow(dir / "item", status).ok());
  // A freed inode number may be given to the next file at once. Device and inode can then match,
  // and the birth time alone tells the two files apart.
  if (status.birthSeconds == 0 && status.birthNanoseconds == 0)
    GTEST_SKIP() << "this file system keeps no birth time; a reused inode would compare equal";
  ASSERT_EQ(unlink((dir / "item").c_str()), 0);
  testing::writeFile(dir / "item", "second");
  auto after = FileIdentity::at(dir / "item");
  ASSERT_TRUE(before);
  ASSERT_TRUE(after);
  EXPECT_NE(*before, *after);
}

TEST(StopFlagTest, StopIsSticky) {
  StopFlag state;
  EXPECT_FALSE(state.stopped());
  state.stop();
  EXPECT_TRUE(state.stopped());
  state.stop();
  EXPECT_TRUE(state.stopped());
}

TEST(StopFlagTest, StopFromAnotherThreadIsSeen) {
  auto state = std::make_shared<StopFlag>();
  std::vector<std::thread> threads;
  // Each thread holds its own shared_ptr to the flag, and joining all of them first keeps timing
  // out of the check below.
  for (int i = 0; i < 4; ++i) threads.emplace_back([state] { state->stop(); });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(state->stopped());
}

}  // namespace
}  // namespace volmira
