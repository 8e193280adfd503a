#include "scan/LibraryCategories.h"

#include <algorithm>

namespace volmira {

namespace {

template <typename Field>
const LibraryCategory* rowWhere(Field field, std::string_view value) {
  const auto* found = std::find_if(std::begin(kLibraryCategories), std::end(kLibraryCategories),
                                   [&](const LibraryCategory& row) { return row.*field == value; });
  return found == std::end(kLibraryCategories) ? nullptr : found;
}

}  // namespace

const LibraryCategory* libraryCategory(std::string_view folder) { return rowWhere(&LibraryCategory::folder, folder); }

const LibraryCategory* libraryCategoryNamed(std::string_view name) { return rowWhere(&LibraryCategory::name, name); }

std::optional<std::string_view> libraryCategoryName(std::string_view folder) {
  if (const LibraryCategory* row = libraryCategory(folder)) return row->name;
  return std::nullopt;
}

bool isContainerFolder(std::string_view folder) {
  const LibraryCategory* row = libraryCategory(folder);
  return row && row->container;
}

}  // namespace volmira
