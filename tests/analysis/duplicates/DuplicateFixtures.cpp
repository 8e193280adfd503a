/*
 * Builds fixture trees for the duplicate tests and works out the expected groups with a slow,
 * sequential algorithm. One traversal of the scanned tree feeds both the visit order and the
 * reference groups, so the two agree on order. The helper that alters a file during a read keeps
 * its target in file-level variables, so only one instance can be alive at a time.
 */
#include "DuplicateFixtures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "TestSupport.h"
#include "analysis/FileHash.h"
#include "platform/FileStatus.h"
#include "scan/DiskScanner.h"

namespace volmira::testing {

Entry scanTree(const std::string& path) {
  DiskScanner scanner(std::make_shared<StopFlag>(), [](int64_t, const std::string&) {});
  std::optional<Entry> root = scanner.scan(path);
  EXPECT_TRUE(root.has_value()) << path;
  // EXPECT records the failure but does not return, so callers get an empty directory entry to
  // carry on with.
  return root ? *root : Entry(path, path, 0, true, {}, false);
}

namespace {
template <typename Visit>
void walk(const Entry& root, const Visit& visit) {
  // The root itself is not visited, and the last child comes first. With children a, b, e, where b
  // is a folder holding c and d, the order is e, d, c, a.
  std::vector<Entry> stack(root.children().begin(), root.children().end());
  while (!stack.empty()) {
    // Copied because pop_back destroys the element and pushing its children may move the stack's
    // storage.
    Entry element = stack.back();
    stack.pop_back();
    if (element.directory()) {
      for (const Entry& child : element.children()) stack.push_back(child);
    } else {
      visit(element);
    }
  }
}
}  // namespace

std::vector<std::string> visitOrder(const Entry& root) {
  std::vector<std::string> paths;
  walk(root, [&](const Entry& entry) { paths.push_back(entry.path()); });
  return paths;
}

std::vector<DuplicateGroup> referenceDuplicates(const Entry& root) {
  StopFlag control;
  std::set<std::string> taken;
  std::vector<int64_t> lengths;
  std::map<int64_t, std::vector<Entry>> byLength;
  walk(root, [&](const Entry& entry) {
    platform::FileStatus status;
    // The status is read from disk now, not taken from the scan, so a tree scanned once can be
    // reused after its files are rewritten.
    if (!platform::statNoFollow(entry.path(), status).ok() || !status.isRegular() || status.size <= 0) return;
    // Hard links share device and inode, so the first one visited stands for the file.
    if (!taken.insert(std::to_string(status.device) + ":" + std::to_string(status.inode)).second) return;
    // The map iterates by ascending length, so first appearance has to be recorded separately.
    if (byLength[status.size].empty()) lengths.push_back(status.size);
    byLength[status.size].push_back(entry);
  });
  std::vector<DuplicateGroup> groups;
  for (int64_t length : lengths) {
    const std::vector<Entry>& entries = byLength[length];
    if (entries.size() < 2) continue;
    std::vector<std::pair<std::string, std::vector<Entry>>> byDigest;
    for (const Entry& entry : entries) {
      std::optional<std::string> digest = fileHash(entry.path(), control);
      // A file without a digest drops out alone; the others of its length can still form a group.
      if (!digest) continue;
      auto found =
          std::find_if(byDigest.begin(), byDigest.end(), [&](const auto& item) { return item.first == *digest; });
      if (found == byDigest.end()) {
        byDigest.push_back({*digest, {}});
        found = byDigest.end() - 1;
      }
      found->second.push_back(entry);
    }
    for (auto& [digest, list] : byDigest) {
      if (list.size() >= 2) groups.push_back(DuplicateGroup{std::to_string(length) + ":" + digest, list, length});
    }
  }
  // Stable, so groups with equal estimates stay in order of first appearance.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const DuplicateGroup& a, const DuplicateGroup& b) { return a.estimate() > b.estimate(); });
  return groups;
}

std::vector<std::string> describe(const std::vector<DuplicateGroup>& groups) {
  std::vector<std::string> lines;
  for (const DuplicateGroup& group : groups) {
    std::string line = group.id + " size=" + std::to_string(group.logicalSize);
    for (const Entry& entry : group.entries) line += " " + entry.path();
    lines.push_back(line);
  }
  return lines;
}

void hardLink(const std::string& existing, const std::string& link) {
  makeDirectories(link.substr(0, link.rfind('/')));
  ASSERT_EQ(::link(existing.c_str(), link.c_str()), 0) << link;
}

void symbolicLink(const std::string& target, const std::string& link) {
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
}

namespace {
std::string changeTarget;
bool changeByAppending = false;

void changeTargetFile(const std::string& path) {
  if (path != changeTarget) return;
  if (changeByAppending) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
      [[maybe_unused]] ssize_t written = ::write(fd, "more", 4);
      ::close(fd);
    }
    return;
  }
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0) return;
  // The access time is left as it is, while the modification time moves a whole second, which
  // shows even where timestamps are coarse.
  struct timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
  times[1].tv_sec += 1;
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}
}  // namespace

ChangeAfterRead::ChangeAfterRead(std::string path, bool append) {
  // The target and mode are set before the hook is installed, so the hook cannot run with old
  // values; the destructor goes in reverse.
  changeTarget = std::move(path);
  changeByAppending = append;
  setFileReadHook(&changeTargetFile);
}

ChangeAfterRead::~ChangeAfterRead() {
  setFileReadHook(nullptr);
  changeTarget.clear();
}

}  // namespace volmira::testing
