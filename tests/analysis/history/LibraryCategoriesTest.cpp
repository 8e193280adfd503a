// Every Library category through every place that decides from it: the scan's
// naming and container renaming, the removal review, the risk level, cleanup
// suggestions and app storage groups, on a real Library.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "analysis/AppStorage.h"
#include "analysis/CleanupSuggestions.h"
#include "policy/RemovalReview.h"
#include "policy/RiskLevel.h"
#include "scan/DiskScanner.h"
#include "scan/LibraryCategories.h"

namespace volmira {
namespace {

using Case = RemovalReview::Case;

// What a user meets in each category. A new row of kLibraryCategories needs
// its row here.
struct ExpectedCategory {
  const char* folder;
  const char* name;
  Case review;     // of a third-party item inside
  RiskLevel risk;  // of that item while nothing is suggested
  bool suggested;  // an older, large vendor item inside is suggested
  bool grouped;    // the item counts in its app's storage group
  bool renamed;    // container metadata gives the item its identifier as name
};
// Removal and renaming are independent: "Daemon Containers" is unavailable for removal, yet its
// items still take their names from metadata. Rows that are unavailable are also protected, never
// suggested and not grouped.
const ExpectedCategory kExpected[] = {
    {"Application Support", "App Support", Case::caution, RiskLevel::review, false, true, false},
    {"Containers", "App Containers", Case::caution, RiskLevel::review, false, true, true},
    {"Group Containers", "Shared App Containers", Case::caution, RiskLevel::review, false, true, true},
    {"Caches", "Caches", Case::ordinary, RiskLevel::review, true, true, false},
    {"Logs", "Logs", Case::ordinary, RiskLevel::review, true, true, false},
    {"Developer", "Developer Data", Case::unavailable, RiskLevel::protected_, false, false, false},
    {"Daemon Containers", "Daemon Containers", Case::unavailable, RiskLevel::protected_, false, false, true},
    {"Biome", "Biome", Case::unavailable, RiskLevel::protected_, false, false, false},
    {"IntelligencePlatform", "Intelligence Platform", Case::unavailable, RiskLevel::protected_, false, false, false},
};

// The folder name and the metadata identifier differ, so a test can tell from an entry's name
// whether the rename took place.
constexpr const char* kItem = "com.google.Editor";
constexpr const char* kIdentifier = "com.google.Named";

// Holds just the one key that the rename needs. The identifier is inserted without XML escaping,
// so it must not contain characters such as & or <.
std::string metadataNaming(const std::string& identifier) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>MCMMetadataIdentifier</key>"
         "<string>" +
         identifier + "</string></dict></plist>\n";
}

// Paths are compared as strings below, so a temporary directory reached through a symbolic link,
// as on macOS, must first be resolved. If realpath fails, for instance because the path doesn't
// exist, the input comes back unchanged.
std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Searches direct children only and matches by path, since display names may have been changed.
// The result points into the tree, so the tree must outlive it.
const Entry* childWithPath(const Entry& entry, const std::string& path) {
  for (const Entry& kid : entry.children())
    if (kid.path() == path) return &kid;
  return nullptr;
}

TEST(LibraryCategoriesTest, EveryRowIsExpected) {
  // Equal sizes together with a successful lookup of each expected folder mean that a category
  // added on one side alone makes this test fail.
  ASSERT_EQ(std::size(kLibraryCategories), std::size(kExpected));
  for (const ExpectedCategory& expected : kExpected) {
    const LibraryCategory* row = libraryCategory(expected.folder);
    ASSERT_NE(row, nullptr) << expected.folder;
    EXPECT_EQ(row->name, expected.name);
    // Compares pointers: looking up by folder and by display name must lead to the same table row,
    // not just to equal ones.
    EXPECT_EQ(libraryCategoryNamed(expected.name), row);
    EXPECT_EQ(categoryRisk(*row), expected.risk) << expected.folder;
    EXPECT_EQ(isEditableLibraryFolder(expected.folder), expected.review != Case::unavailable) << expected.folder;
  }
  // Folder names are matched exactly.
  EXPECT_EQ(libraryCategory("caches"), nullptr);
}

TEST(LibraryCategoriesTest, EachCategoryBehavesAsItsRowSays) {
  testing::TempDir dir;
  const std::string home = realPath(dir.path()) + "/home";
  const std::string library = home + "/Library";
  // HOME and the other roots must point into the temporary directory before the scanner runs, or
  // it would read the real Library. The variables are declared after dir, so they are destroyed
  // before it.
  testing::ScopedEnv homeVariable{"HOME", home};
  testing::ScopedEnv systemVariable{"VOLMIRA_SYSTEM_ROOT", dir / "system"};
  testing::ScopedEnv dataVariable{"XDG_DATA_HOME", dir / "xdg-data"};
  testing::ScopedEnv configVariable{"XDG_CONFIG_HOME", dir / "xdg-config"};
  for (const ExpectedCategory& expected : kExpected) {
    const std::string item = library + "/" + expected.folder + "/" + kItem;
    // Twice the minimum size keeps the item clear of the size limit, so whether it is suggested
    // depends on its category.
    testing::writeFile(item + "/data", std::string(2 * kSuggestionMinimumBytes, 'x'));
    // Written in every category, including those that must ignore it, so the renamed column is
    // tested in both directions.
    testing::writeFile(item + "/.com.apple.containermanagerd.metadata.plist", metadataNaming(kIdentifier));
  }

  DiskScanner scanner(std::make_shared<StopFlag>(), nullptr);
  const Entry root = scanner.systemRoots();
  // The files were written just now, so the clock passed in is moved 30 days (2,592,000 seconds)
  // ahead to make them count as old. The predicate lets through only what the removal review
  // allows.
  const std::vector<Entry> suggestions =
      cleanupSuggestions(root, library, now() + 30 * 86'400, [](const Entry& e) { return removalReview(e).allowed(); });
  const std::vector<AppStorageGroup> groups = appStorageGroups(root);

  for (const ExpectedCategory& expected : kExpected) {
    SCOPED_TRACE(expected.folder);
    const std::string folder = library + "/" + expected.folder;
    const Entry* category = childWithPath(root, folder);
    // A failed ASSERT leaves the whole test, not just this round of the loop, which is needed
    // because the pointer is dereferenced next.
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(category->name(), expected.name);
    const Entry* item = childWithPath(*category, folder + "/" + kItem);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->name(), expected.renamed ? kIdentifier : kItem);

    EXPECT_EQ(removalReview(*item).kind(), expected.review);
    // The empty set means that nothing is suggested; once the item's own path is in the set, the
    // check further down expects the risk to fall to low.
    EXPECT_EQ(riskLevel(*item, {}), expected.risk);
    // The item is checked with category folders excluded and the folder itself with them included;
    // both answers must agree with the review column.
    EXPECT_EQ(editable(item->path(), CategoryFolder::excluded), expected.review != Case::unavailable);
    EXPECT_EQ(editable(folder, CategoryFolder::included), expected.review != Case::unavailable);

    const bool suggested =
        std::any_of(suggestions.begin(), suggestions.end(), [&](const Entry& s) { return s.path() == item->path(); });
    EXPECT_EQ(suggested, expected.suggested);
    if (suggested) {
      EXPECT_EQ(riskLevel(*item, {item->path()}), RiskLevel::low);
    }
    // An owner other than kUnknownOwner means that some storage group claims the item.
    EXPECT_EQ(likelyOwner(groups, *item) != kUnknownOwner, expected.grouped) << likelyOwner(groups, *item);
  }
}

}  // namespace
}  // namespace volmira
