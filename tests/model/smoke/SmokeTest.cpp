/*
 * Scans a fixture home holding one cache file through the model and checks that the status moves
 * from Ready to Scan complete and that the file can be found below the virtual root.
 */
#include <gtest/gtest.h>

#include "ModelFixture.h"

namespace volmira::testing {
namespace {

TEST(ModelSmoke, ScanOfAFixtureHomeInstallsTheTree) {
  ModelFixture fixture;
  writeFile(fixture.library() + "/Caches/com.example.app/cache.db", std::string(10000, 'x'));
  BrowserModel& model = fixture.makeModel();
  EXPECT_EQ(model.status(), QStringLiteral("Ready"));
  ASSERT_TRUE(fixture.scanAndWait());
  EXPECT_EQ(model.status(), QStringLiteral("Scan complete"));
  ASSERT_EQ(model.trail().size(), 1u);
  EXPECT_EQ(model.trail().front().path(), "virtual:root");
  EXPECT_TRUE(findEntry(model.trail().front(), fixture.library() + "/Caches/com.example.app/cache.db"));
}

}  // namespace
}  // namespace volmira::testing
