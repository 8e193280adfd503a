/*
 * Checks how item names become app names, how those names fold into group ids, how items from
 * several library folders gather in one group, and how a path leads back to its app. The trees are
 * built in memory, so paths such as /Users/u/Library need not exist. appStorageGroups takes the
 * root and forms the groups; likelyOwner then searches these groups, so its answers depend on what
 * was grouped before.
 */
#include <gtest/gtest.h>

#include "TreeFixtures.h"
#include "analysis/AppStorage.h"

namespace volmira {
namespace {

using testing::file;
using testing::folder;
using testing::named;
using testing::systemRoot;

constexpr const char* kLibrary = "/Users/u/Library";

// Adds the slash itself, so the relative part is passed without a leading one.
std::string lib(const std::string& relative) { return std::string(kLibrary) + "/" + relative; }

struct NameCase {
  const char* identifier;
  // Absent when the identifier names no app, which differs from an identifier that is returned
  // unchanged.
  std::optional<std::string> expected;
};

TEST(InferredAppNameTest, FollowsTheNamingRules) {
  // Several rows show the search moving left past pieces that say nothing of the app: in
  // net.example.cache.app, app and cache are passed over and example remains. Empty pieces do not
  // count either. com..example..Editor still has three real pieces and gives Editor, while
  // com.example. has only two and stays whole, with its final dot.
  const NameCase cases[] = {
      // Reverse-domain identifiers name the app by their last piece.
      {"com.apple.Safari", "Safari"},
      {"com.example.Editor.shared", "Editor"},
      {"com.example.Browser", "example"},
      {"group.com.example.notes", "notes"},
      {"io.example.Tool.Helper.Cache", "Tool"},
      {"ORG.example.Reader", "Reader"},
      {"net.example.cache.app", "example"},
      // Two pieces or fewer, or another first piece: the identifier unchanged.
      {"com.example", "com.example"},
      {"com.example.", "com.example."},
      {"Slack", "Slack"},
      {"example.Tool.shared", "example.Tool.shared"},
      {"Google Chrome", "Google Chrome"},
      {"com..example..Editor", "Editor"},
      // Names that identify no app.
      {"CloudKit", std::nullopt},
      {"DiagnosticReports", std::nullopt},
      {"google-heartbeat-storage", std::nullopt},
      {".hidden", std::nullopt},
      {"", std::nullopt},
      {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", std::nullopt},
      {"3f2504e0-4f89-11d3-9a0c-0305e82c3301", std::nullopt},
      // Not quite a UUID: kept as the name it is.
      {"3F2504E04F8911D39A0C0305E82C3301", "3F2504E04F8911D39A0C0305E82C3301"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(inferredAppName(c.identifier), c.expected) << c.identifier;
  }
}

TEST(InferredAppNameTest, FoldsCaseWithUnicodeRules) {
  // U+212A KELVIN SIGN lower-cases to an ASCII k.
  EXPECT_EQ(inferredAppName("CLOUD\u212AIT"), std::nullopt);
  // The ending is recognised in any case, but the piece that is returned keeps its own: Tool, not
  // tool.
  EXPECT_EQ(inferredAppName("com.example.Tool.SHARED"), "Tool");
}

// The id lets different spellings of one app meet: case, spaces, dots and dashes vanish, so
// Editor-2 becomes editor2. Letters are not limited to ASCII, and É lower-cases to é.
TEST(AppGroupIdTest, KeepsLowerCaseLettersAndDigitsOnly) {
  EXPECT_EQ(appGroupId("Google Chrome"), "googlechrome");
  EXPECT_EQ(appGroupId("com.example"), "comexample");
  EXPECT_EQ(appGroupId("Editor-2"), "editor2");
  EXPECT_EQ(appGroupId("Éditeur"), "éditeur");
  // A decomposed accent stays with its letter.
  EXPECT_EQ(appGroupId("E\u0301diteur"), "e\u0301diteur");
  // The no-break space and the en dash are dropped, but the one-half sign stays, so a numeric
  // character need not be a decimal digit to be kept.
  EXPECT_EQ(appGroupId("Notes\u00A0\u2013\u00BD"), "notes\u00BD");
}

// The three items carry different names for one app: an identifier as file name, the same
// identifier as the display name of 9A1B, and the plain name Editor. All fold to the id editor,
// and 300 + 200 + 50 gives 550 bytes.
TEST(AppStorageGroupsTest, OneAppAcrossCategoriesFormsOneGroup) {
  const Entry caches = named(folder(lib("Caches"), {file(lib("Caches/com.example.Editor"), 300)}), "Caches");
  const Entry containers = named(
      folder(lib("Containers"), {named(file(lib("Containers/9A1B"), 200), "com.example.Editor")}), "App Containers");
  const Entry support =
      named(folder(lib("Application Support"), {file(lib("Application Support/Editor"), 50)}), "App Support");
  const auto groups = appStorageGroups(systemRoot({caches, containers, support}));
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].id, "editor");
  EXPECT_EQ(groups[0].name, "Editor");
  ASSERT_EQ(groups[0].entries.size(), 3u);
  // The container was matched through its display name, yet the entry keeps its real path on disk.
  EXPECT_EQ(groups[0].entries[1].path(), lib("Containers/9A1B"));
  EXPECT_EQ(groups[0].bytes(), 550);
}

TEST(AppStorageGroupsTest, DisplayNameIsTheFormMetFirst) {
  const Entry support =
      named(folder(lib("Application Support"), {file(lib("Application Support/Editor"), 10)}), "App Support");
  const Entry caches = named(folder(lib("Caches"), {file(lib("Caches/com.example.editor"), 10)}), "Caches");
  // Both items fold to the id editor and have equal sizes. The one under App Support comes first
  // in the root, so its capital letter survives in the group's name.
  const auto groups = appStorageGroups(systemRoot({support, caches}));
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].id, "editor");
  EXPECT_EQ(groups[0].name, "Editor");
}

TEST(AppStorageGroupsTest, UnnamedItemsGoToUnidentifiedAndGroupsSortLargestFirst) {
  const Entry caches =
      named(folder(lib("Caches"), {file(lib("Caches/3F2504E0-4F89-11D3-9A0C-0305E82C3301"), 100),
                                   file(lib("Caches/CloudKit"), 100), file(lib("Caches/.hidden"), 100),
                                   file(lib("Caches/com.example.Browser"), 50), file(lib("Caches/com.example"), 400)}),
            "Caches");
  // The UUID, CloudKit and .hidden yield no name and share one group of 300 bytes. It is sorted by
  // size like the others, between com.example with 400 and example with 50, rather than being put
  // last. com.example and com.example.Browser stay apart, because their ids are comexample and
  // example.
  const auto groups = appStorageGroups(systemRoot({caches}));
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].id, "comexample");
  EXPECT_EQ(groups[0].name, "com.example");
  EXPECT_EQ(groups[1].id, "unidentified");
  EXPECT_EQ(groups[1].name, "Unidentified");
  EXPECT_EQ(groups[1].entries.size(), 3u);
  EXPECT_EQ(groups[2].id, "example");
  EXPECT_EQ(groups[2].name, "example");
}

TEST(AppStorageGroupsTest, OnlyTheFiveAppCategoriesAreGrouped) {
  const Entry developer =
      named(folder(lib("Developer"), {file(lib("Developer/com.example.Editor"), 10)}), "Developer Data");
  // Same folder name, other case: not the category.
  const Entry lowerCaches = named(folder(lib("caches"), {file(lib("caches/com.example.Editor"), 10)}), "caches");
  const Entry other = Entry("virtual:other-library", "Other Library Data", 10, true,
                            {file(lib("Preferences/com.example.Editor"), 10)}, false, kDistantPast, kDistantPast);
  const Entry shared = named(folder("/Library", {file("/Library/Caches", 10)}), "Shared Library Data");
  const Entry logs = named(folder(lib("Logs"), {file(lib("Logs/Editor"), 5)}), "Logs");
  const Entry groupContainers =
      named(folder(lib("Group Containers"), {file(lib("Group Containers/group.com.example.Editor"), 5)}),
            "Shared App Containers");
  // Only the items under Logs and Shared App Containers may count. An item taken from one of the
  // other four folders would add either a third entry or a second group.
  const auto groups = appStorageGroups(systemRoot({developer, lowerCaches, other, shared, logs, groupContainers}));
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].id, "editor");
  EXPECT_EQ(groups[0].entries.size(), 2u);
}

TEST(AppStorageGroupsTest, EmptyTrailGivesNoGroups) {
  EXPECT_TRUE(appStorageGroups(std::vector<Entry>{}).empty());
  EXPECT_TRUE(appStorageGroups(Entry()).empty());
  // The path holds an identifier that could be named, but without groups there is nothing to match
  // it with: the owner comes from the groups, not from the path alone.
  EXPECT_EQ(likelyOwner({}, file(lib("Caches/com.example.Editor"), 1)), "Unknown");
}

TEST(LikelyOwnerTest, AnswersForTheItemAndEverythingBelowIt) {
  const Entry editor =
      folder(lib("Caches/com.example.Editor"),
             {folder(lib("Caches/com.example.Editor/a"), {file(lib("Caches/com.example.Editor/a/b"), 7)})});
  const Entry uuid = folder(lib("Caches/3F2504E0-4F89-11D3-9A0C-0305E82C3301"),
                            {file(lib("Caches/3F2504E0-4F89-11D3-9A0C-0305E82C3301/x"), 9)});
  // editor and uuid are the direct children of the category, so these are the grouped items; a and
  // b lie deeper and belong to editor through their paths.
  const Entry caches = named(folder(lib("Caches"), {editor, uuid}), "Caches");
  const auto groups = appStorageGroups(systemRoot({caches}));

  struct OwnerCase {
    std::string path;
    const char* owner;
  };
  // The UUID folder does have a group, the unidentified one, but its files are answered with
  // Unknown and not with that group's name. Caches is the folder around the items and no item
  // itself, so it has no owner.
  const OwnerCase cases[] = {
      {lib("Caches/com.example.Editor"), "Editor (inferred)"},
      {lib("Caches/com.example.Editor/a/b"), "Editor (inferred)"},
      // Same leading letters, but not inside the item.
      {lib("Caches/com.example.EditorPro"), "Unknown"},
      {lib("Caches/3F2504E0-4F89-11D3-9A0C-0305E82C3301/x"), "Unknown"},
      {lib("Caches"), "Unknown"},
      {"/Library/Caches", "Unknown"},
  };
  for (const OwnerCase& c : cases) {
    // The entry is made up from the path, with a size of 1 and always as a file, so the owner must
    // be found by path and not by finding the same entry in the tree.
    EXPECT_EQ(likelyOwner(groups, file(c.path, 1)), c.owner) << c.path;
  }
}

}  // namespace
}  // namespace volmira
