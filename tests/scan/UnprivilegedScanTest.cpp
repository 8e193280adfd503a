// Scans of items the current user may not read. As root nothing is unreadable,
// so these run the check binary or the scan probe as an unprivileged user.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "ScanFixtures.h"
#include "TestSupport.h"

namespace volmira {
namespace {

using testing::allocatedBytes;
using testing::shellQuoted;
using testing::TempDir;

struct DumpLine {
  size_t depth = 0;
  std::string path, name, flags;
  long long bytes = 0;
  std::string modified, itemModified, identity;
};

struct Dump {
  long long count = -1, denied = -1;
  std::vector<std::string> deniedPaths;
  std::vector<DumpLine> lines;
  bool none = false;

  const DumpLine* find(const std::string& path) const {
    for (const DumpLine& line : lines)
      if (line.path == path) return &line;
    return nullptr;
  }
  // Direct children of the line at `index`.
  std::vector<const DumpLine*> children(const DumpLine* parent) const {
    std::vector<const DumpLine*> result;
    size_t i = static_cast<size_t>(parent - lines.data()) + 1;
    for (; i < lines.size() && lines[i].depth > parent->depth; ++i)
      if (lines[i].depth == parent->depth + 1) result.push_back(&lines[i]);
    return result;
  }
};

Dump parse(const std::string& text) {
  Dump dump;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("count ", 0) == 0)
      dump.count = std::stoll(line.substr(6));
    else if (line.rfind("denied-path ", 0) == 0)
      dump.deniedPaths.push_back(line.substr(12));
    else if (line.rfind("denied ", 0) == 0)
      dump.denied = std::stoll(line.substr(7));
    else if (line == "none")
      dump.none = true;
    else {
      std::vector<std::string> fields;
      std::istringstream parts(line);
      std::string field;
      while (std::getline(parts, field, '\t')) fields.push_back(field);
      if (fields.size() < 8) continue;  // a ninth field holds the shared bytes
      dump.lines.push_back({std::stoul(fields[0]), fields[1], fields[2], fields[4], std::stoll(fields[3]), fields[5],
                            fields[6], fields[7]});
    }
  }
  return dump;
}

// Runs `command` as a user without privileges: through setpriv as root,
// directly otherwise. Nothing when that is impossible here.
std::optional<std::string> asUnprivileged(const std::string& command) {
  if (!testing::runningAsRoot()) return command;
  static const bool works =
      testing::runCommand(testing::unprivileged("/bin/true") + " >/dev/null 2>&1 && echo ok").output == "ok\n";
  if (!works) return std::nullopt;
  return testing::unprivileged(command);
}

#define REQUIRE_UNPRIVILEGED(command, variable)                                                      \
  auto variable##Command = asUnprivileged(command);                                                  \
  if (!variable##Command) GTEST_SKIP() << "cannot drop privileges with setpriv in this environment"; \
  testing::ProcessResult variable = testing::runProcess(*variable##Command)

class UnprivilegedScanTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::openToEveryone(dir.path()); }
  void TearDown() override { testing::runCommand("chmod -R u+rwx " + shellQuoted(dir.path())); }
  std::string check(const std::string& path) { return std::string(VOLMIRA_BINARY) + " --check " + shellQuoted(path); }
  std::string probe(const std::string& arguments) { return std::string(SCAN_PROBE_BINARY) + " " + arguments; }
  TempDir dir;
};

TEST_F(UnprivilegedScanTest, CheckCountsAnUnlistableDirectory) {
  testing::writeBytes(dir / "top/locked/inner", 100000);
  testing::writeBytes(dir / "top/file", 5000);
  ASSERT_EQ(chmod((dir / "top/locked").c_str(), 0), 0);
  const long long bytes =
      allocatedBytes(dir / "top") + allocatedBytes(dir / "top/locked") + allocatedBytes(dir / "top/file");
  REQUIRE_UNPRIVILEGED(check(dir / "top"), result);
  EXPECT_EQ(result.out, "Scanned 3 entries, " + std::to_string(bytes) + " allocated bytes, 1 unreadable\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

TEST_F(UnprivilegedScanTest, CheckOnAnUnlistableStartDirectory) {
  testing::writeBytes(dir / "locked/inner", 100000);
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0), 0);
  REQUIRE_UNPRIVILEGED(check(dir / "locked"), result);
  EXPECT_EQ(result.out, "Scanned 1 entries, " + std::to_string(allocatedBytes(dir / "locked")) +
                            " allocated bytes, 1 unreadable\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

TEST_F(UnprivilegedScanTest, CheckFailsWhenTheStartStatusCannotBeRead) {
  testing::writeBytes(dir / "locked/inner", 10);
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0), 0);
  REQUIRE_UNPRIVILEGED(check(dir / "locked/inner"), result);
  EXPECT_EQ(result.out, "Scan failed\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "");
}

TEST_F(UnprivilegedScanTest, UnlistableAndUnsearchableDirectoriesInTheTree) {
  testing::writeBytes(dir / "top/locked/inner", 100000);
  testing::writeBytes(dir / "top/file", 5000);
  for (const char* name : {"one", "two", "three"}) testing::writeBytes(dir / "top/listonly/" + name, 10);
  ASSERT_EQ(chmod((dir / "top/locked").c_str(), 0), 0);
  ASSERT_EQ(chmod((dir / "top/listonly").c_str(), 0444), 0);  // names readable, status of children not
  REQUIRE_UNPRIVILEGED(probe("tree " + shellQuoted(dir / "top") + " 1"), result);
  ASSERT_EQ(result.status, 0) << result.err;
  Dump dump = parse(result.out);

  const DumpLine* locked = dump.find(dir / "top/locked");
  ASSERT_TRUE(locked) << result.out;
  EXPECT_EQ(locked->flags, "du");
  EXPECT_EQ(locked->bytes, allocatedBytes(dir / "top/locked"));
  EXPECT_TRUE(dump.children(locked).empty());
  EXPECT_NE(locked->identity, "-");

  const DumpLine* listOnly = dump.find(dir / "top/listonly");
  ASSERT_TRUE(listOnly);
  EXPECT_EQ(listOnly->flags, "d-");
  EXPECT_TRUE(dump.children(listOnly).empty());
  EXPECT_EQ(listOnly->bytes, allocatedBytes(dir / "top/listonly"));

  // Denied items in walk order: depth first, each folder in listing order.
  std::vector<std::string> expected;
  for (const std::string& name : testing::listingOrder(dir / "top")) {
    if (name == "locked") expected.push_back(dir / "top/locked");
    if (name == "listonly")
      for (const std::string& inner : testing::listingOrder(dir / "top/listonly"))
        expected.push_back(dir / ("top/listonly/" + inner));
  }
  EXPECT_EQ(dump.deniedPaths, expected);
  EXPECT_EQ(dump.denied, 4);
  EXPECT_EQ(dump.count, 4);  // top, locked, file, listonly
  const DumpLine* top = dump.find(dir / "top");
  ASSERT_TRUE(top);
  EXPECT_EQ(top->bytes, allocatedBytes(dir / "top") + allocatedBytes(dir / "top/locked") +
                            allocatedBytes(dir / "top/file") + allocatedBytes(dir / "top/listonly"));
}

TEST_F(UnprivilegedScanTest, IdentityBehindAnUnsearchableFolderIsNothing) {
  testing::writeBytes(dir / "locked/inner", 10);
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0), 0);
  REQUIRE_UNPRIVILEGED(probe("identity " + shellQuoted(dir / "locked/inner")), result);
  EXPECT_EQ(result.out, "none\n");
  auto visible = testing::runProcess(*asUnprivileged(probe("identity " + shellQuoted(dir / "locked"))));
  EXPECT_EQ(visible.out, "identity\n");
}

TEST_F(UnprivilegedScanTest, ThreadCountsGiveIdenticalResultsWithUnreadableItems) {
  uint32_t random = 777;
  auto next = [&](uint32_t limit) {
    random = random * 1103515245u + 12345u;
    return (random >> 8) % limit;
  };
  std::vector<std::string> folders, files;
  for (int top = 0; top < 5; ++top)
    for (int sub = 0; sub < 4; ++sub) {
      std::string folder = dir / ("busy/t" + std::to_string(top) + "/s" + std::to_string(sub));
      testing::makeDirectories(folder);
      folders.push_back(folder);
      for (int f = 0; f < 12; ++f) {
        files.push_back(folder + "/f" + std::to_string(f));
        testing::writeBytes(files.back(), 1 + next(3) * 4096);
      }
    }
  for (int i = 0; i < 80; ++i)
    testing::hardLink(files[next(static_cast<uint32_t>(files.size()))],
                      folders[next(static_cast<uint32_t>(folders.size()))] + "/h" + std::to_string(i));
  // Unreadable folders and unsearchable ones spread over the tree, some holding hard links.
  for (size_t i = 0; i < folders.size(); i += 3) {
    testing::makeDirectories(folders[i] + "/locked");
    testing::hardLink(files[(i * 7) % files.size()], folders[i] + "/locked/hidden-link");
    chmod((folders[i] + "/locked").c_str(), 0);
  }
  for (size_t i = 1; i < folders.size(); i += 5) {
    testing::writeBytes(folders[i] + "/listonly/a", 10);
    testing::writeBytes(folders[i] + "/listonly/b", 10);
    chmod((folders[i] + "/listonly").c_str(), 0444);
  }

  REQUIRE_UNPRIVILEGED(probe("reference " + shellQuoted(dir / "busy")), reference);
  ASSERT_EQ(reference.status, 0) << reference.err;
  Dump expected = parse(reference.out);
  EXPECT_GT(expected.denied, 10);
  EXPECT_EQ(expected.deniedPaths.size(), static_cast<size_t>(expected.denied));
  for (const char* threads : {"1", "8", "8", "8"}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    auto actual = testing::runProcess(*asUnprivileged(probe("tree " + shellQuoted(dir / "busy") + " " + threads)));
    ASSERT_EQ(actual.status, 0) << actual.err;
    EXPECT_EQ(actual.out, reference.out);
  }
}

TEST_F(UnprivilegedScanTest, UnreadableLibraryBecomesOneUserLibraryEntry) {
  const std::string home = dir / "home";
  const std::string system = dir / "system";
  testing::writeBytes(home + "/Library/Caches/c", 100000);
  testing::writeBytes(system + "/Library/shared", 20000);
  testing::writeBytes(system + "/private/var/v", 20000);
  ASSERT_EQ(chmod((home + "/Library").c_str(), 0), 0);
  testing::ScopedEnv homeVariable("HOME", home);
  testing::ScopedEnv systemVariable("VOLMIRA_SYSTEM_ROOT", system);
  REQUIRE_UNPRIVILEGED(probe("roots 4"), result);
  ASSERT_EQ(result.status, 0) << result.err;
  Dump dump = parse(result.out);
  ASSERT_FALSE(dump.lines.empty()) << result.out;
  const DumpLine& root = dump.lines[0];
  EXPECT_EQ(root.path, "virtual:root");
  const DumpLine* library = dump.find(home + "/Library");
  ASSERT_TRUE(library) << result.out;
  EXPECT_EQ(library->name, "User Library");
  EXPECT_EQ(library->flags, "du");
  EXPECT_EQ(library->bytes, allocatedBytes(home + "/Library"));
  EXPECT_TRUE(dump.children(library).empty());
  EXPECT_EQ(library->modified, "-63114076800");
  EXPECT_EQ(library->itemModified, "-63114076800");
  EXPECT_NE(library->identity, "-");
  EXPECT_EQ(dump.denied, 1);
  EXPECT_EQ(dump.deniedPaths, std::vector<std::string>{home + "/Library"});
  std::vector<std::string> names;
  long long sum = 0;
  for (const DumpLine* kid : dump.children(&root)) {
    names.push_back(kid->name);
    sum += kid->bytes;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Shared Library Data", "Temporary & Variable Files", "User Library"}));
  EXPECT_EQ(root.bytes, sum);
}

}  // namespace
}  // namespace volmira
