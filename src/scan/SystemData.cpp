#include "scan/SystemData.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/Locations.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "scan/DiskScanner.h"

namespace volmira {

namespace {

Entry syntheticNode(std::string_view path, std::string_view name, std::vector<Entry> children) {
  EntryFields fields;
  fields.path = std::string(path);
  fields.name = std::string(name);
  for (const Entry& child : children) fields.bytes += child.bytes();
  fields.directory = true;
  fields.children = std::move(children);
  return Entry(std::move(fields));
}

}  // namespace

std::string systemRootLocation(const SystemRoot& root) { return platform::systemLocation(std::string(root.path)); }

std::optional<std::string> containerIdentifier(const std::string& folderPath) {
  return platform::propertyListString(platform::appendingComponent(folderPath, kContainerMetadataFile),
                                      std::string(kContainerMetadataKey));
}

std::vector<Entry> DiskScanner::libraryCategories(const Entry& library) {
  std::vector<Entry> categories;
  std::vector<Entry> leftover;
  for (const Entry& child : library.children()) {
    std::optional<std::string_view> category = libraryCategoryName(child.name());
    if (!category) {
      leftover.push_back(child);
      continue;
    }
    Entry named = child;
    if (isContainerFolder(child.name())) {
      std::vector<Entry> renamed;
      renamed.reserve(child.children().size());
      bool changed = false;
      for (const Entry& item : child.children()) {
        std::optional<std::string> identifier = containerIdentifier(item.path());
        if (identifier && *identifier != item.name()) {
          renamed.push_back(item.withName(*identifier));
          changed = true;
        } else {
          renamed.push_back(item);
        }
      }
      if (changed) named = named.withChildren(std::move(renamed), named.bytes());
    }
    categories.push_back(named.withName(*category));
  }
  if (!leftover.empty()) categories.push_back(syntheticNode(kOtherLibraryPath, kOtherLibraryName, std::move(leftover)));
  return categories;
}

Entry DiskScanner::systemRoots() {
  std::vector<Entry> children;
  try {
    const std::string library = platform::userLibraryPath();
    if (std::optional<Entry> scanned = scan(library)) {
      if (scanned->unreadable()) {
        children.emplace_back(library, std::string(kUserLibraryName), scanned->bytes(), true, std::vector<Entry>{},
                              true, kDistantPast, kDistantPast, scanned->identity());
      } else {
        for (Entry& category : libraryCategories(*scanned)) children.push_back(std::move(category));
      }
    }
    for (const SystemRoot& root : kSystemRoots) {
      if (state_->stopped() || failed_) break;
      if (std::optional<Entry> scanned = scan(systemRootLocation(root), std::string(root.name))) {
        children.push_back(std::move(*scanned));
      }
    }
  } catch (const std::bad_alloc&) {
    failed_ = true;
  }
  // A failed scan keeps nothing, so that no partial estimate passes for a whole one.
  if (failed_) children.clear();
  std::stable_sort(children.begin(), children.end(),
                   [](const Entry& a, const Entry& b) { return a.bytes() > b.bytes(); });
  return syntheticNode(kRootPath, kRootName, std::move(children));
}

}  // namespace volmira
