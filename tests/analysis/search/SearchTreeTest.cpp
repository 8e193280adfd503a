// The search traversal over a tree built in memory.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/SearchTree.h"

namespace volmira {
namespace {

std::vector<std::string> namesOf(const std::vector<Entry>& entries) {
  std::vector<std::string> names;
  for (const Entry& entry : entries) names.emplace_back(entry.name());
  return names;
}

// The traversal itself: ties keep the order in which the walk met them.
TEST(SearchTraversal, EqualSizesKeepTraversalOrderAndCancellationYieldsNothing) {
  std::vector<Entry> files;
  for (const char* name : {"m1", "m2", "m3"})
    files.emplace_back(std::string("/f/") + name, name, 10, false, std::vector<Entry>{}, false);
  Entry folder("/f", "f-match", 10, true, files, false);
  Entry root("virtual:root", "m root", 40, true, {folder}, false);
  StopFlag running;
  // The stack takes the last child first, so the walk meets f-match, m3, m2, m1.
  EXPECT_EQ(namesOf(searchTree(root, "m", running)), (std::vector<std::string>{"f-match", "m3", "m2", "m1"}));
  StopFlag stopped;
  stopped.stop();
  EXPECT_TRUE(searchTree(root, "m", stopped).empty());
}

}  // namespace
}  // namespace volmira
