// Running out of file descriptors changes nothing in a scan: a folder is never
// called unreadable for it and no subtree goes missing.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "ScanFixtures.h"
#include "TestSupport.h"

namespace volmira {
namespace {

using testing::shellQuoted;
using testing::TempDir;

// The first name a listing of `folder` returns.
std::string firstListed(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  std::string first;
  while (dirent* item = dir ? readdir(dir) : nullptr) {
    std::string name = item->d_name;
    if (name != "." && name != "..") {
      first = name;
      break;
    }
  }
  if (dir) closedir(dir);
  return first;
}

// A chain of `depth` folders, each also holding a sibling folder and a file. The
// chain goes on in whichever sibling the listing returns first, so that a walk
// keeps every folder of the chain open while it goes down.
void makeDeepTree(const std::string& top, int depth) {
  std::string folder = top;
  testing::makeDirectories(folder);
  for (int level = 0; level < depth; ++level) {
    testing::makeDirectories(folder + "/p");
    testing::makeDirectories(folder + "/q");
    testing::writeBytes(folder + "/f", 100);
    folder += "/" + firstListed(folder);
  }
}

TEST(DescriptorLimitTest, AScanAtSixtyFourDescriptorsEqualsTheNormalScan) {
  TempDir dir;
  makeDeepTree(dir / "tree/deep", 300);
  // Some breadth for the threads to share.
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 5; ++j)
      testing::writeBytes(dir / ("tree/wide/" + std::to_string(i) + "/sub/" + std::to_string(j)), 10);
  const std::string probe = std::string(SCAN_PROBE_BINARY) + " tree " + shellQuoted(dir / "tree") + " ";

  testing::ProcessResult normal = testing::runProcess(probe + "4");
  ASSERT_EQ(normal.status, 0) << normal.err;
  ASSERT_NE(normal.out.find("denied 0"), std::string::npos) << normal.out.substr(0, 200);
  for (int threads : {1, 2, 16}) {
    SCOPED_TRACE(threads);
    // Hard and soft limit 64, and all but 20 of them taken before the scan starts.
    testing::ProcessResult limited = testing::runProcess(probe + std::to_string(threads) + " 64 20");
    ASSERT_EQ(limited.status, 0) << limited.err;
    EXPECT_TRUE(limited.out == normal.out) << "the scan at 64 descriptors differs from the normal one";
  }
}

}  // namespace
}  // namespace volmira
