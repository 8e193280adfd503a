/*
 * Sets HOME and the variable named by kSystemRootVariable, then checks the paths derived from
 * them. The answers must follow the value in force at each call, not one remembered from before.
 * Trailing slashes are dropped and links resolved. Without a usable value, HOME gives way to the
 * password entry, and system paths stay as they are.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "TestSupport.h"
#include "platform/Locations.h"

namespace volmira::platform {
namespace {

using volmira::testing::ScopedEnv;

struct HomeCase {
  const char* home;
  const char* expectedHome;
  const char* expectedLibrary;
};

class HomeTest : public ::testing::TestWithParam<HomeCase> {};

TEST_P(HomeTest, HomeAndLibraryFollowTheVariable) {
  ScopedEnv home("HOME", GetParam().home);
  EXPECT_EQ(homeDirectory(), GetParam().expectedHome);
  EXPECT_EQ(userLibraryPath(), GetParam().expectedLibrary);
}

// Both slashes of "/tmp/fake-home//" go, but "/" keeps its only one, and its library is "/Library"
// rather than "//Library".
INSTANTIATE_TEST_SUITE_P(Values, HomeTest,
                         ::testing::Values(HomeCase{"/tmp/fake-home", "/tmp/fake-home", "/tmp/fake-home/Library"},
                                           HomeCase{"/tmp/fake-home/", "/tmp/fake-home", "/tmp/fake-home/Library"},
                                           HomeCase{"/tmp/fake-home//", "/tmp/fake-home", "/tmp/fake-home/Library"},
                                           HomeCase{"/", "/", "/Library"}));

TEST(LocationsTest, EmptyOrMissingHomeFallsBackToThePasswordDatabase) {
  const passwd* entry = getpwuid(getuid());
  if (!entry || !entry->pw_dir || !*entry->pw_dir) GTEST_SKIP() << "no password entry for this user";
  // Trimmed the way a HOME value is, stopping at one character so that "/" doesn't become empty.
  std::string expected = entry->pw_dir;
  while (expected.size() > 1 && expected.back() == '/') expected.pop_back();
  {
    ScopedEnv home("HOME", std::nullopt);
    EXPECT_EQ(homeDirectory(), expected);
  }
  {
    ScopedEnv home("HOME", "");
    EXPECT_EQ(homeDirectory(), expected);
  }
}

struct SystemCase {
  // nullopt stands for an unset variable and "" for one set to nothing; both leave the path
  // unchanged.
  std::optional<std::string> variable;
  const char* path;
  const char* expected;
};

class SystemLocationTest : public ::testing::TestWithParam<SystemCase> {};

TEST_P(SystemLocationTest, RelocatedOnlyWhenSet) {
  ScopedEnv root(kSystemRootVariable, GetParam().variable);
  EXPECT_EQ(systemLocation(GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, SystemLocationTest,
                         ::testing::Values(SystemCase{std::nullopt, "/Library", "/Library"},
                                           SystemCase{"", "/private/var", "/private/var"},
                                           SystemCase{"/tmp/sys", "/Library", "/tmp/sys/Library"},
                                           SystemCase{"/tmp/sys/", "/System/Volumes/VM", "/tmp/sys/System/Volumes/VM"},
                                           SystemCase{"/", "/private/var", "/private/var"}));

// A home or system root reached through links is taken by its real path, so
// that every path below it is compared and checked without a link in it.
TEST(LocationsTest, LinkedHomeAndSystemRootAreTakenByTheirRealPaths) {
  volmira::testing::TempDir dir;
  volmira::testing::makeDirectories(dir / "real/home");
  volmira::testing::makeDirectories(dir / "real/system");
  ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "via").c_str()), 0);
  {
    ScopedEnv home("HOME", dir / "via/home/");
    EXPECT_EQ(homeDirectory(), dir / "real/home");
    // The form as given still loses its trailing slash but keeps the link, so it can differ from
    // homeDirectory.
    EXPECT_EQ(homeDirectoryAsGiven(), dir / "via/home");
    EXPECT_EQ(userLibraryPath(), dir / "real/home/Library");
  }
  {
    // Not there yet: kept as given, and resolved once it exists.
    ScopedEnv home("HOME", dir / "via/later");
    EXPECT_EQ(homeDirectory(), dir / "via/later");
    // Creating the folder under real also makes via/later exist, because via points to real. HOME
    // doesn't change in between, so the second answer differs only if the path is resolved anew.
    volmira::testing::makeDirectories(dir / "real/later");
    EXPECT_EQ(homeDirectory(), dir / "real/later");
  }
  ScopedEnv root(kSystemRootVariable, dir / "via/system");
  EXPECT_EQ(systemLocation("/Library"), dir / "real/system/Library");
}

}  // namespace
}  // namespace volmira::platform
