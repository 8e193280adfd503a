/*
 * Builds the fixed data the page tests share: a small library on disk with one pair of identical
 * files, a root entry, and snapshots whose items all count towards a single category.
 */
#include "PageTestData.h"

#include "scan/SystemData.h"

namespace volmira::testing {

void writeSampleLibrary(const ModelFixture& fixture) {
  const std::string library = fixture.library();
  const std::string same(8192, 'd');
  writeFile(library + "/Caches/com.example.Editor/cache.db", std::string(40000, 'e'));
  writeFile(library + "/Caches/com.example.Editor/copy.bin", same);
  writeFile(library + "/Caches/org.sample.Viewer/thumbnails/copy.bin", same);
  writeFile(library + "/Application Support/Editor/settings.json", std::string(3000, 's'));
  writeFile(library + "/Logs/Viewer/viewer.log", std::string(12000, 'l'));
}

Entry sampleRoot(int64_t bytes, std::vector<Entry> categories) {
  return Entry(std::string(kRootPath), std::string(kRootName), bytes, true, std::move(categories), false);
}

StorageSnapshot sampleSnapshot(Date date, const std::vector<std::pair<std::string, int64_t>>& items) {
  StorageSnapshot snapshot;
  snapshot.id = Uuid::random();
  snapshot.date = date;
  snapshot.week = date;
  snapshot.scopeVersion = kCurrentScopeVersion;
  const std::string category = "/Users/u/Library/Caches";
  int64_t total = 0;
  for (const auto& [path, bytes] : items) {
    snapshot.sizes[path] = bytes;
    // "/a/item" is named "item". A path without a slash keeps its whole text, since npos + 1 wraps
    // to 0.
    snapshot.names[path] = path.substr(path.rfind('/') + 1);
    total += bytes;
  }
  // The category carries the sum of its items, so an empty list still gives a category of size 0.
  snapshot.sizes[category] = total;
  snapshot.names[category] = "Caches";
  snapshot.categoryPaths = {category};
  return snapshot;
}

}  // namespace volmira::testing
