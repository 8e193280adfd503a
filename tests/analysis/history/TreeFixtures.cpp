/*
 * Builds Entry trees in memory, adding up sizes from the children so that parents agree with what
 * they contain. Trees are therefore put together from the leaves upwards.
 */
#include "TreeFixtures.h"

#include <algorithm>

#include "platform/Paths.h"

namespace volmira::testing {

namespace {

std::string lastComponent(const std::string& path) { return std::string(platform::lastPathComponent(path)); }

}  // namespace

Entry file(const std::string& path, int64_t bytes, Date modified) {
  return Entry(path, lastComponent(path), bytes, false, {}, false, modified, modified);
}

Entry folder(const std::string& path, std::vector<Entry> children, Date modified, int64_t ownBytes) {
  // With 10 bytes of its own and children of 300 and 5, a folder gets 315. Its newest date is the
  // latest among itself and its children, while its own date is handed over separately.
  int64_t bytes = ownBytes;
  Date newest = modified;
  for (const Entry& child : children) {
    bytes += child.bytes();
    newest = std::max(newest, child.modified());
  }
  // Keep the given order: tests state it explicitly.
  return Entry(path, lastComponent(path), bytes, true, std::move(children), false, newest, modified);
}

Entry unreadableFolder(const std::string& path) {
  return Entry(path, lastComponent(path), 0, true, {}, true, kDistantPast, kDistantPast);
}

Entry named(const Entry& entry, const std::string& name) { return entry.withName(name); }

Entry systemRoot(std::vector<Entry> categories) {
  // The root has no bytes of its own, so an empty list gives 0.
  int64_t bytes = 0;
  for (const Entry& category : categories) bytes += category.bytes();
  return Entry("virtual:root", "System Data Estimate", bytes, true, std::move(categories), false, kDistantPast,
               kDistantPast);
}

}  // namespace volmira::testing
