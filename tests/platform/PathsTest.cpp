/*
 * Pins down the path helpers case by case. Standardizing, splitting, joining and the inside checks
 * are tested on plain strings, most of which name nothing on disk. absolutePath depends on the
 * process's current directory, and resolvingSymlinks on real links, so those two tests work in a
 * temporary directory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "TestSupport.h"
#include "platform/Paths.h"

namespace volmira::platform {
namespace {

using volmira::testing::TempDir;

struct TextCase {
  const char* input;
  const char* expected;
};

class StandardizedPathTest : public ::testing::TestWithParam<TextCase> {};
TEST_P(StandardizedPathTest, Cases) { EXPECT_EQ(standardizedPath(GetParam().input), GetParam().expected); }
// A ".." removes the component before it and stops at the root. In "a/../.." the first cancels a
// and the second has nothing left to remove, so it stays. "..b" is an ordinary name.
INSTANTIATE_TEST_SUITE_P(Paths, StandardizedPathTest,
                         ::testing::Values(TextCase{"/a/./b", "/a/b"}, TextCase{"/a//b///c", "/a/b/c"},
                                           TextCase{"/a/b/../c", "/a/c"}, TextCase{"/a/b/", "/a/b"},
                                           TextCase{"/..", "/"}, TextCase{"/../a", "/a"}, TextCase{"/", "/"},
                                           TextCase{"a/../..", ".."}, TextCase{"a/./b", "a/b"}, TextCase{"", "."},
                                           TextCase{"/a/b/../../..", "/"}, TextCase{"/a/..b/c", "/a/..b/c"}));

class LastComponentTest : public ::testing::TestWithParam<TextCase> {};
TEST_P(LastComponentTest, Cases) { EXPECT_EQ(lastPathComponent(GetParam().input), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(Paths, LastComponentTest,
                         ::testing::Values(TextCase{"/a/b", "b"}, TextCase{"/a", "a"}, TextCase{"/", "/"},
                                           TextCase{"name", "name"}, TextCase{"virtual:root", "virtual:root"},
                                           TextCase{"/a/line\nbreak", "line\nbreak"}));

class ParentPathTest : public ::testing::TestWithParam<TextCase> {};
TEST_P(ParentPathTest, Cases) { EXPECT_EQ(parentPath(GetParam().input), GetParam().expected); }
// The root is its own parent, and a bare name has "." as its parent.
INSTANTIATE_TEST_SUITE_P(Paths, ParentPathTest,
                         ::testing::Values(TextCase{"/a/b", "/a"}, TextCase{"/a", "/"}, TextCase{"/", "/"},
                                           TextCase{"name", "."}, TextCase{"/a/b/c.txt", "/a/b"}));

TEST(PathsTest, AppendingComponent) {
  EXPECT_EQ(appendingComponent("/a", "b"), "/a/b");
  EXPECT_EQ(appendingComponent("/a/", "b"), "/a/b");
  EXPECT_EQ(appendingComponent("/", "b"), "/b");
  // An empty directory acts like the root: the result is absolute, not the relative "b".
  EXPECT_EQ(appendingComponent("", "b"), "/b");
  EXPECT_EQ(appendingComponent("/a", "Application Support"), "/a/Application Support");
}

struct InsideCase {
  const char* path;
  const char* directory;
  bool inside;
  bool sameOrInside;
};

class InsideTest : public ::testing::TestWithParam<InsideCase> {};
TEST_P(InsideTest, Cases) {
  const InsideCase& c = GetParam();
  EXPECT_EQ(isInside(c.path, c.directory), c.inside);
  EXPECT_EQ(isSameOrInside(c.path, c.directory), c.sameOrInside);
}
// The match must end at a component boundary, which is why "/ab" is outside "/a". The root already
// ends in a slash, so "/x" counts as inside it without a second one.
INSTANTIATE_TEST_SUITE_P(Paths, InsideTest,
                         ::testing::Values(InsideCase{"/a/b", "/a", true, true}, InsideCase{"/a", "/a", false, true},
                                           InsideCase{"/ab", "/a", false, false},  // a prefix is not a parent
                                           InsideCase{"/a/b/c", "/a", true, true},
                                           InsideCase{"/a", "/a/b", false, false}, InsideCase{"/x", "/", true, true},
                                           InsideCase{"/", "/", false, true},
                                           InsideCase{"/Library/Caches", "/Library/Cache", false, false}));

TEST(PathsTest, AbsolutePathUsesTheCurrentDirectory) {
  TempDir dir;
  // The current directory belongs to the whole process, so it is saved here and restored at the
  // end. The checks between use EXPECT, which lets a mismatch continue to the restoring chdir.
  char previous[4096];
  ASSERT_TRUE(getcwd(previous, sizeof previous));
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(absolutePath("sub/file"), dir / "sub/file");
  EXPECT_EQ(absolutePath("sub/"), dir / "sub");
  EXPECT_EQ(absolutePath("."), dir / ".");  // unchanged apart from the prefix
  EXPECT_EQ(absolutePath("/abs/path//"), "/abs/path");
  EXPECT_EQ(absolutePath("/"), "/");
  // The ".." stays, unlike in standardizedPath: if /a were a link, /a/../b could name something
  // other than /b.
  EXPECT_EQ(absolutePath("/a/../b"), "/a/../b");
  ASSERT_EQ(chdir(previous), 0);
}

TEST(PathsTest, ResolvingSymlinks) {
  TempDir dir;
  volmira::testing::makeDirectories(dir / "real/inner");
  ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
  EXPECT_EQ(resolvingSymlinks(dir / "link/inner"), dir / "real/inner");
  // The part that exists is resolved through the link, and the missing rest is appended as it
  // stands.
  EXPECT_EQ(resolvingSymlinks(dir / "link/missing/deeper"), dir / "real/missing/deeper");
  EXPECT_EQ(resolvingSymlinks(dir / "link/../real/./inner"), dir / "real/inner");
  // With no link below dir the path returns unchanged, which also requires dir's own path to
  // contain none.
  EXPECT_EQ(resolvingSymlinks(dir / "nothing/here"), dir / "nothing/here");
  EXPECT_EQ(resolvingSymlinks("/"), "/");
}

}  // namespace
}  // namespace volmira::platform
