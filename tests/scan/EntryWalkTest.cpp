/*
 * Checks the order in which walkBelow visits entries and the number of files filesToCheck reports,
 * both on one small tree under /r. The callback records each name, and its return value decides
 * whether the walk goes into that entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/Entry.h"
#include "scan/EntryWalk.h"
#include "scan/sharing/SharingCheck.h"

namespace volmira {
namespace {

Entry file(const std::string& path, int64_t bytes) {
  return Entry(path, path.substr(path.find_last_of('/') + 1), bytes, false, {}, false);
}

Entry folder(const std::string& path, std::vector<Entry> children) {
  int64_t bytes = 4096;
  for (const Entry& child : children) bytes += child.bytes();
  return Entry(path, path.substr(path.find_last_of('/') + 1), bytes, true, std::move(children), false);
}

// /r: a/{x, y/{z}}, b (empty), c/{w}
Entry fixture() {
  return folder("/r", {folder("/r/a", {file("/r/a/x", 4096), folder("/r/a/y", {file("/r/a/y/z", 8192)})}),
                       file("/r/b", 0), folder("/r/c", {file("/r/c/w", 4096)})});
}

TEST(EntryWalkTest, VisitsChildrenInOrderAndDescendsOnlyWhereAsked) {
  struct Case {
    const char* what;
    bool (*descend)(const Entry&);
    std::vector<std::string> visited;
  };
  // Siblings are visited together before anything below them, then the folder met last is entered
  // first: a, b, c, then w from c, then x and y from a, then z.
  const Case cases[] = {
      {"into every entry", [](const Entry&) { return true; }, {"a", "b", "c", "w", "x", "y", "z"}},
      {"not into c", [](const Entry& e) { return e.directory() && e.name() != "c"; }, {"a", "b", "c", "x", "y", "z"}},
      {"nowhere", [](const Entry&) { return false; }, {"a", "b", "c"}},
  };
  const Entry root = fixture();
  for (const Case& c : cases) {
    std::vector<std::string> visited;
    walkBelow(root, [&](const Entry& child) {
      visited.emplace_back(child.name());
      return c.descend(child);
    });
    EXPECT_EQ(visited, c.visited) << c.what;
  }
}

// x, w and z count, while b has no bytes.
TEST(EntryWalkTest, FilesToCheckCountsFilesWithBytesAtEveryDepth) { EXPECT_EQ(filesToCheck(fixture()), 3); }

}  // namespace
}  // namespace volmira
