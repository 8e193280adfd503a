/*
 * Checks which cache and log items are suggested for removal: those of a known vendor, at least 1
 * MiB in size, unchanged for more than seven days, readable throughout and accepted by the removal
 * check. Most tests build the tree in memory and pass the library path, the time and the check
 * themselves, so the machine has no influence. The last test writes real files, scans them with
 * DiskScanner and passes only the root to cleanupSuggestions. Results are compared as lists of
 * paths, in order.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string_view>

#include "TestSupport.h"
#include "TreeFixtures.h"
#include "analysis/CleanupSuggestions.h"
#include "scan/DiskScanner.h"

namespace volmira {
namespace {

using testing::file;
using testing::folder;
using testing::named;
using testing::systemRoot;
using testing::unreadableFolder;

const std::string kLibrary = "/Users/u/Library";
const Date kNow = 800'000'000;
// Dates count seconds here. With kNow fixed, the age limit can be tested to the second.
const Date kDay = 86'400;
constexpr int64_t kMiB = 1'048'576;

// Keeps the order of the entries, so a comparison with an expected list checks the sorting as
// well.
std::vector<std::string> pathsOf(const std::vector<Entry>& entries) {
  std::vector<std::string> paths;
  for (const Entry& entry : entries) paths.push_back(entry.path());
  return paths;
}

// Accepts every item, which leaves the outcome to the other conditions.
const RemovalAllowed kAllowAll = [](const Entry&) { return true; };

// folderName forms the path and categoryName is the name shown. They are separate because they can
// differ, as with Application Support and App Support.
Entry category(const std::string& folderName, const std::string& categoryName, std::vector<Entry> items) {
  return named(folder(kLibrary + "/" + folderName, std::move(items)), categoryName);
}

// Uses one name for both the folder and the category, which suits Caches, where the two agree.
std::vector<std::string> suggestedIn(const std::string& folderName, std::vector<Entry> items,
                                     const RemovalAllowed& allowed = kAllowAll) {
  const Entry root = systemRoot({category(folderName, folderName, std::move(items))});
  return pathsOf(cleanupSuggestions(root, kLibrary, kNow, allowed));
}

TEST(CleanupSuggestionsTest, OlderLargeVendorCacheIsSuggested) {
  const std::string chrome = kLibrary + "/Caches/com.google.Chrome";
  EXPECT_EQ(suggestedIn("Caches", {folder(chrome, {file(chrome + "/data", 2 * kMiB, kNow - 30 * kDay)})}),
            std::vector<std::string>{chrome});
}

// Conditions on content reach the whole tree below an item. A one-byte file changed yesterday, two
// levels down, rules out a folder whose own date is 30 days back, and so does one unreadable
// folder inside. An item without a modification date is refused, although kDistantPast would pass
// as very old if it were merely compared.
TEST(CleanupSuggestionsTest, EachConditionExcludes) {
  const std::string c = kLibrary + "/Caches/";
  struct Case {
    Entry item;
    bool suggested;
    const char* what;
  };
  // The two limits treat equality differently. A size of exactly 1,048,576 bytes is enough, but an
  // age of exactly seven days is not: with kNow at 800,000,000, the date 799,395,200 is refused
  // and 799,395,199 accepted.
  const Case cases[] = {
      {file(c + "com.google.Chrome", 2 * kMiB, kNow - 3 * kDay), false, "changed 3 days ago"},
      {folder(c + "com.google.Chrome",
              {file(c + "com.google.Chrome/old", 2 * kMiB, kNow - 30 * kDay),
               folder(c + "com.google.Chrome/a", {file(c + "com.google.Chrome/a/new", 1, kNow - kDay)})},
              kNow - 30 * kDay),
       false, "a deep file changed yesterday"},
      {file(c + "com.google.Chrome", 2 * kMiB, kNow - 7 * kDay), false, "exactly seven days old"},
      {file(c + "com.google.Chrome", 2 * kMiB, kNow - 7 * kDay - 1), true, "just over seven days old"},
      {file(c + "com.google.Chrome", kMiB - 1, kNow - 30 * kDay), false, "1,048,575 bytes"},
      {file(c + "com.google.Chrome", kMiB, kNow - 30 * kDay), true, "1,048,576 bytes"},
      {file(c + "Com.Google.Chrome", 2 * kMiB, kNow - 30 * kDay), true, "name in other case"},
      {file(c + "org.swift.swiftpm", 2 * kMiB, kNow - 30 * kDay), true, "last vendor"},
      {file(c + "com.googlex.Chrome", 2 * kMiB, kNow - 30 * kDay), false, "prefix without its dot"},
      {file(c + "com.apple.Safari", 2 * kMiB, kNow - 30 * kDay), false, "not a known vendor"},
      {file(c + "com.google.Chrome", 2 * kMiB, kDistantPast), false, "no modification date"},
      {folder(c + "com.google.Chrome",
              {file(c + "com.google.Chrome/old", 2 * kMiB, kNow - 30 * kDay),
               folder(c + "com.google.Chrome/a", {unreadableFolder(c + "com.google.Chrome/a/locked")})},
              kNow - 30 * kDay),
       false, "an unreadable folder deep inside"},
  };
  for (const Case& test : cases) {
    // Each tree holds a single item, so the result has one entry or none.
    EXPECT_EQ(suggestedIn("Caches", {test.item}).size(), test.suggested ? 1u : 0u) << test.what;
  }
}

TEST(CleanupSuggestionsTest, RefusedByThePolicyIsNotSuggested) {
  const std::string chrome = kLibrary + "/Caches/com.google.Chrome";
  std::vector<std::string> asked;
  // Holds a reference to asked, which therefore has to be declared first and outlive the call.
  const RemovalAllowed refuse = [&asked](const Entry& entry) {
    asked.push_back(entry.path());
    return false;
  };
  EXPECT_TRUE(suggestedIn("Caches", {file(chrome, 2 * kMiB, kNow - 30 * kDay)}, refuse).empty());
  // The item meets all the other conditions, so the check is reached. It must be asked exactly
  // once, and about the item itself.
  EXPECT_EQ(asked, std::vector<std::string>{chrome});
}

TEST(CleanupSuggestionsTest, OnlyCachesAndLogsOfTheUserLibrary) {
  const Date old = kNow - 30 * kDay;
  const Entry support = category("Application Support", "App Support",
                                 {file(kLibrary + "/Application Support/com.google.Chrome", 9 * kMiB, old)});
  const Entry containers =
      category("Containers", "App Containers", {file(kLibrary + "/Containers/com.microsoft.Word", 9 * kMiB, old)});
  const Entry shared = named(folder("/Library/Caches", {file("/Library/Caches/com.google.Keystone", 9 * kMiB, old)}),
                             "Shared Library Data");
  // A Caches folder of another Library is not the user's.
  const Entry otherCaches =
      named(folder("/Users/other/Library/Caches", {file("/Users/other/Library/Caches/com.google.X", 9 * kMiB, old)}),
            "Caches");
  const Entry logs = category("Logs", "Logs", {file(kLibrary + "/Logs/com.spotify.client", 2 * kMiB, old)});
  // All items are 30 days old, and the refused ones are larger than the accepted log, so neither
  // age nor size can explain their absence. otherCaches even bears the category name Caches, which
  // shows that the name alone is not enough and the path must lie in the given library.
  const Entry root = systemRoot({support, containers, shared, otherCaches, logs});
  EXPECT_EQ(pathsOf(cleanupSuggestions(root, kLibrary, kNow, kAllowAll)),
            std::vector<std::string>{kLibrary + "/Logs/com.spotify.client"});
}

TEST(CleanupSuggestionsTest, LargestFirstAndEqualSizesKeepTheirOrder) {
  const Date old = kNow - 30 * kDay;
  const Entry logs = category("Logs", "Logs",
                              {file(kLibrary + "/Logs/com.brave.Browser", 2 * kMiB, old),
                               file(kLibrary + "/Logs/com.openai.chat", 2 * kMiB, old)});
  const Entry caches = category("Caches", "Caches",
                                {file(kLibrary + "/Caches/org.mozilla.firefox", 5 * kMiB, old),
                                 file(kLibrary + "/Caches/com.google.Chrome", 2 * kMiB, old),
                                 file(kLibrary + "/Caches/com.spotify.client", 6 * kMiB, old)});
  // Logs comes first among the root's children here.
  const Entry root = systemRoot({logs, caches});
  // The sizes 6 and 5 MiB come first, across both categories. The three items of 2 MiB then follow
  // in tree order, the two logs before Chrome, so the sort has to be stable.
  EXPECT_EQ(pathsOf(cleanupSuggestions(root, kLibrary, kNow, kAllowAll)),
            (std::vector<std::string>{kLibrary + "/Caches/com.spotify.client", kLibrary + "/Caches/org.mozilla.firefox",
                                      kLibrary + "/Logs/com.brave.Browser", kLibrary + "/Logs/com.openai.chat",
                                      kLibrary + "/Caches/com.google.Chrome"}));
}

TEST(CleanupSuggestionsTest, NoCategoriesNoSuggestions) {
  EXPECT_TRUE(cleanupSuggestions(systemRoot({}), kLibrary, kNow, kAllowAll).empty());
  EXPECT_TRUE(cleanupSuggestions(Entry(), kLibrary, kNow, kAllowAll).empty());
}

// Sets the access and modification times of every item in the tree at
// `path` to `unixSeconds`, children before their folder.
void ageTree(const std::string& path, int64_t unixSeconds) {
  // With -depth, find lists a folder after its contents. The output has one path on each line, so
  // the names below path must not contain a newline.
  const testing::CommandResult found = testing::runCommand("find " + testing::shellQuoted(path) + " -depth");
  ASSERT_EQ(found.status, 0);
  const timespec times[2] = {{static_cast<time_t>(unixSeconds), 0}, {static_cast<time_t>(unixSeconds), 0}};
  std::string_view rest = found.output;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string item(rest.substr(0, end));
    // AT_SYMLINK_NOFOLLOW sets the times of a link itself and leaves its target alone.
    ASSERT_EQ(utimensat(AT_FDCWD, item.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << item;
    // Without the test for npos, a last line lacking its newline would never end the loop: npos +
    // 1 wraps to 0, and substr(0) returns the same text again.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }
}

TEST(CleanupSuggestionsTest, ScannedHomeWithTheRemovalPolicy) {
  testing::TempDir dir;
  testing::ScopedEnv home("HOME", dir / "home");
  testing::ScopedEnv system("VOLMIRA_SYSTEM_ROOT", dir / "system");
  const std::string library = dir / "home/Library";
  const std::string data(2 * kMiB, 'x');
  // Every file has 2 MiB, which is above the size limit, so the folders that must stay out fail
  // for other reasons: Fresh and Teams by date, Safari by vendor, and the one in Application
  // Support by its place.
  testing::writeFile(library + "/Caches/com.google.Chrome/Default/data", data);
  testing::writeFile(library + "/Caches/com.google.Fresh/data", data);
  testing::writeFile(library + "/Caches/com.apple.Safari/data", data);
  testing::writeFile(library + "/Logs/com.microsoft.Teams/log", data);
  testing::writeFile(library + "/Application Support/com.google.Chrome/data", data);
  testing::makeDirectories(dir / "system");

  const int64_t monthAgo = static_cast<int64_t>(::time(nullptr)) - 30 * 86'400;
  // The whole library is aged first and the exceptions after it; in the reverse order this call
  // would overwrite their newer dates.
  ageTree(library, monthAgo);
  // 30 days back plus 29 days forward leaves an age of one day, well inside the seven-day limit.
  ageTree(library + "/Caches/com.google.Fresh", monthAgo + 29 * 86'400);
  // Updating one deep file is enough to keep the whole folder out.
  const int64_t yesterday = static_cast<int64_t>(::time(nullptr)) - 86'400;
  // Setting a file's times does not touch its parent folder, so com.microsoft.Teams keeps its
  // month-old date and only the log inside is recent.
  ageTree(library + "/Logs/com.microsoft.Teams/log", yesterday);

  {
    DiskScanner scanner(std::make_shared<StopFlag>(), nullptr);
    EXPECT_EQ(pathsOf(cleanupSuggestions(scanner.systemRoots())),
              std::vector<std::string>{library + "/Caches/com.google.Chrome"});
  }
  // A home that is a link is taken by its real path: the same suggestion, by
  // the path that the policy and the Trash accept.
  ASSERT_EQ(symlink((dir / "home").c_str(), (dir / "linked-home").c_str()), 0);
  testing::ScopedEnv linkedHome("HOME", dir / "linked-home");
  DiskScanner scanner(std::make_shared<StopFlag>(), nullptr);
  const Entry root = scanner.systemRoots();
  // Tells a scan that found nothing apart from a scan whose items were not suggested.
  ASSERT_FALSE(root.children().empty());
  // library was built from the real home directory, so a suggestion whose path ran through
  // linked-home would not match.
  EXPECT_EQ(pathsOf(cleanupSuggestions(root)), std::vector<std::string>{library + "/Caches/com.google.Chrome"});
}

}  // namespace
}  // namespace volmira
