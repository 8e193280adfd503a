#pragma once
// The folders directly inside the user Library that the System Data estimate
// names, each with everything that the removal policy and the analyses decide
// from the category an item lies in. A new category is one row of
// kLibraryCategories; its risk follows from the row (policy/RiskLevel.h).
#include <optional>
#include <string_view>

namespace volmira {

// What the removal review says of an item inside a category.
enum class ItemRemoval {
  refused,   // the folder is not editable: nothing in it is ever changed
  caution,   // app settings, saved work or shared data
  ordinary,  // files that apps recreate
};

struct LibraryCategory {
  std::string_view folder;  // exact, case-sensitive name directly inside the user Library
  std::string_view name;    // the category entry's display name
  ItemRemoval removal = ItemRemoval::refused;
  bool suggested = false;   // its items are candidates for cleanup suggestions
  bool appStorage = false;  // its items are grouped by the app they belong to
  bool container = false;   // its items may carry container metadata naming their app

  // Whether anything inside the folder may be changed at all.
  constexpr bool editable() const { return removal != ItemRemoval::refused; }
};

inline constexpr LibraryCategory kLibraryCategories[] = {
    {.folder = "Application Support", .name = "App Support", .removal = ItemRemoval::caution, .appStorage = true},
    {.folder = "Containers",
     .name = "App Containers",
     .removal = ItemRemoval::caution,
     .appStorage = true,
     .container = true},
    {.folder = "Group Containers",
     .name = "Shared App Containers",
     .removal = ItemRemoval::caution,
     .appStorage = true,
     .container = true},
    {.folder = "Caches", .name = "Caches", .removal = ItemRemoval::ordinary, .suggested = true, .appStorage = true},
    {.folder = "Logs", .name = "Logs", .removal = ItemRemoval::ordinary, .suggested = true, .appStorage = true},
    {.folder = "Developer", .name = "Developer Data"},
    {.folder = "Daemon Containers", .name = "Daemon Containers", .container = true},
    {.folder = "Biome", .name = "Biome"},
    {.folder = "IntelligencePlatform", .name = "Intelligence Platform"},
};

// The row of a folder directly inside the user Library, if it is a category.
const LibraryCategory* libraryCategory(std::string_view folder);
// The row whose display name is `name`, if any (a category entry in a tree).
const LibraryCategory* libraryCategoryNamed(std::string_view name);

// The category name of a folder directly inside the user Library, if any.
std::optional<std::string_view> libraryCategoryName(std::string_view folder);

// True for the folders whose children carry container metadata.
bool isContainerFolder(std::string_view folder);

}  // namespace volmira
