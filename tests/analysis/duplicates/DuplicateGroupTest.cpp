/*
 * Checks how a duplicate group judges its own entries: the space its extra copies take, which
 * entry it keeps, and whether a copy survives a removal. Groups are built in memory from path
 * strings, so no files are created. Most checks are tables of cases whose text is printed on
 * failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/Duplicates.h"

namespace volmira {
namespace {

Entry file(const std::string& path, int64_t bytes = 4096) {
  // The name is what follows the last slash. Without a slash, npos + 1 wraps to 0 and the whole
  // path becomes the name.
  return Entry(path, path.substr(path.rfind('/') + 1), bytes, false, {}, false);
}
Entry folder(const std::string& path) { return Entry(path, path.substr(path.rfind('/') + 1), 0, true, {}, false); }

DuplicateGroup groupOf(const std::vector<std::string>& paths) {
  DuplicateGroup group{"1:00", {}, 1};
  for (const std::string& path : paths) group.entries.push_back(file(path));
  return group;
}

TEST(DuplicateGroup, EstimateCountsTheExtraCopiesAtTheFirstEntrysSize) {
  // Three entries mean two extra copies, each counted at the first entry's 8192 bytes: 2 * 8192 =
  // 16384. The 4096 and 0 of the others play no part.
  DuplicateGroup group{"10:ab", {file("/a", 8192), file("/b", 4096), file("/c", 0)}, 10};
  EXPECT_EQ(group.estimate(), 16384);
  EXPECT_EQ(DuplicateGroup{}.estimate(), 0);
  EXPECT_EQ((DuplicateGroup{"1:00", {file("/only", 4096)}, 1}.estimate()), 0);
}

TEST(DuplicateGroup, PreservedEntryPrefersFewerCharactersThenNormalizedOrder) {
  const std::string precomposed = "\xC3\xA9";  // U+00E9
  const std::string decomposed = "e\xCC\x81";  // U+0065 U+0301
  struct Case {
    const char* why;
    std::vector<std::string> paths;
    std::string kept;
  };
  // In the accent case, "/ab/x" has 5 bytes and 5 code points, while the decomposed path has 6
  // bytes and 5 code points but only 4 characters, so it wins only when characters are counted.
  const Case cases[] = {
      {"shortest path wins", {"/a/bb/x", "/a/b/x", "/zz/x"}, "/zz/x"},
      {"equal lengths: smaller text", {"/b/x", "/a/x"}, "/a/x"},
      // Counted in user-perceived characters, not bytes or code points.
      {"a combining accent adds no character", {"/ab/x", "/" + decomposed + "/x"}, "/" + decomposed + "/x"},
      // Compared in NFC: the decomposed é sorts as U+00E9, after 'a', although its first byte is 'e'.
      {"canonical form decides", {"/" + decomposed + "/b", "/" + precomposed + "/a"}, "/" + precomposed + "/a"},
      {"canonical form decides, other order",
       {"/" + precomposed + "/a", "/" + decomposed + "/b"},
       "/" + precomposed + "/a"},
      // Bytes that are not UTF-8 count as U+FFFD, which sorts after ASCII.
      {"invalid UTF-8 ranks as a replacement character", {"/a/\xFF", "/a/b"}, "/a/b"},
  };
  for (const Case& item : cases) {
    std::optional<Entry> kept = groupOf(item.paths).preservedEntry();
    // Must be an ASSERT, since the next line dereferences the result.
    ASSERT_TRUE(kept.has_value()) << item.why;
    EXPECT_EQ(kept->path(), item.kept) << item.why;
  }
  EXPECT_FALSE(DuplicateGroup{}.preservedEntry().has_value());
}

TEST(DuplicateGroup, PreservedEntryDoesNotDependOnEntryOrder) {
  // Texts that are equal after decoding or normalising are still told apart.
  const std::vector<std::vector<std::string>> sets = {
      {"/\xFF/x", "/\xFE/x", "/\xC3/x", "/\xE2\x82/x"},
      {"/e\xCC\x81", "/\xC3\xA9"},
  };
  for (std::vector<std::string> paths : sets) {
    // next_permutation reaches every order only when it starts from the sorted one: 24 orders for
    // the four paths, 2 for the pair. The do-while also checks the sorted order itself.
    std::sort(paths.begin(), paths.end());
    std::string first = groupOf(paths).preservedEntry()->path();
    do {
      EXPECT_EQ(groupOf(paths).preservedEntry()->path(), first);
    } while (std::next_permutation(paths.begin(), paths.end()));
  }
}

TEST(DuplicateGroup, HasCopyOutsideTheRemovedItems) {
  // "/x/cache" is a textual prefix of both paths but the parent of only the first, so a plain
  // prefix test would fail the sibling case below.
  DuplicateGroup group = groupOf({"/x/cache/a", "/x/cache2/f"});
  struct Case {
    const char* why;
    std::vector<Entry> removed;
    bool expected;
  };
  // A removed folder covers what lies below it, a removed file only its own path. The root case
  // matters because "/" already ends in the separator that other folder paths need added.
  const std::vector<Case> cases = {
      {"nothing removed", {}, true},
      {"one copy removed", {file("/x/cache/a")}, true},
      {"every copy removed by path", {file("/x/cache/a"), file("/x/cache2/f")}, false},
      {"a folder holding every copy", {folder("/x")}, false},
      {"a sibling whose name merely starts alike keeps its copy", {folder("/x/cache")}, true},
      {"both folders", {folder("/x/cache"), folder("/x/cache2")}, false},
      {"a file named like the folder is no folder", {file("/x"), file("/x/cache2/f")}, true},
      {"the root folder", {folder("/")}, false},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(group.hasCopy(item.removed), item.expected) << item.why;
  }
  // With no entries there is no copy to keep, even when nothing is removed.
  EXPECT_FALSE(DuplicateGroup{}.hasCopy({}));
}

}  // namespace
}  // namespace volmira
