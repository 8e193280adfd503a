/*
 * Builds a small home Library and system root in a temporary folder, runs DiskScanner::systemRoots
 * over them and compares the resulting tree with names and sizes worked out separately. The
 * fixture points HOME and VOLMIRA_SYSTEM_ROOT at that folder, and each test that needs files
 * writes them before it scans. The result is a synthetic root that holds the known Library folders
 * under display names, one synthetic node for leftover Library items, and the system roots. The
 * tests also cover equal sizes, hard links, missing folders, stopping and running out of memory.
 */
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PlistFixtures.h"
#include "ScanFixtures.h"
#include "TestSupport.h"
#include "scan/DiskScanner.h"
#include "scan/EntryStorage.h"
#include "scan/SystemData.h"

namespace volmira {
namespace {

using testing::allocatedBytes;
using testing::TempDir;

// The scanner looks for this file directly inside each child of a container folder to find the
// child's display name.
const std::string kMetadata = ".com.apple.containermanagerd.metadata.plist";

// The body must be one complete plist element. It is inserted as it stands, so characters such as
// & or < would have to be escaped by the caller.
std::string xmlPlist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">" +
         body + "</plist>\n";
}

// The second key shows that the identifier is found among other entries of the dictionary.
std::string xmlIdentifier(const std::string& identifier) {
  return xmlPlist("<dict><key>MCMMetadataIdentifier</key><string>" + identifier +
                  "</string><key>MCMMetadataUUID</key><string>1234</string></dict>");
}

// Copies the names in child order, so callers that do not care about order sort the result
// themselves.
std::vector<std::string> names(const Entry& entry) {
  std::vector<std::string> result;
  for (const Entry& kid : entry.children()) result.emplace_back(kid.name());
  return result;
}

std::vector<std::string> paths(const Entry& entry) {
  std::vector<std::string> result;
  for (const Entry& kid : entry.children()) result.push_back(kid.path());
  return result;
}

// Returns the first match among the direct children, or null. The pointer refers into the given
// entry, so that entry must outlive it, and tests assert on it before reading through it.
const Entry* childNamed(const Entry& entry, std::string_view name) {
  for (const Entry& kid : entry.children())
    if (kid.name() == name) return &kid;
  return nullptr;
}

class SystemDataTest : public ::testing::Test {
 protected:
  // The order of these members matters: each initializer uses members declared above it, and the
  // environment variables need the finished paths.
  TempDir dir;
  std::string home = dir / "home";
  std::string library = home + "/Library";
  std::string system = dir / "system";
  testing::ScopedEnv homeVariable{"HOME", home};
  testing::ScopedEnv systemVariable{"VOLMIRA_SYSTEM_ROOT", system};
  testing::ScopedEnv dataVariable{"XDG_DATA_HOME", dir / "xdg-data"};
  testing::ScopedEnv configVariable{"XDG_CONFIG_HOME", dir / "xdg-config"};

  // The default stop flag is created anew on each call, so scanners made without arguments never
  // share a stop. The thread count is set before the scanner is handed out, and therefore before
  // any scan starts.
  std::unique_ptr<DiskScanner> scanner(int threads = 4, StopFlagRef state = std::make_shared<StopFlag>(),
                                       ScanProgress progress = nullptr) {
    auto made = std::make_unique<DiskScanner>(std::move(state), std::move(progress));
    made->setThreadCount(threads);
    return made;
  }

  // Leaves out /System/Volumes/VM on purpose, so tests can check that a missing root gets no node.
  // The sizes rise from 20000 to 40000 bytes, which fixes the order by size that
  // MissingLibraryAndRootsAreLeftOut expects.
  void buildSystemRoots() {
    testing::writeBytes(system + "/Library/shared", 20000);
    testing::writeBytes(system + "/private/var/tmp/temp", 30000);
    testing::writeBytes(system + "/System/Volumes/Data/System/Library/asset", 40000);
  }

  // Covers each kind of Library item: category folders, containers with usable and unusable
  // metadata, leftovers and private folders. Names and sizes here are repeated in the expectations
  // of several tests, so a change must be carried over to them.
  void buildLibrary() {
    testing::writeBytes(library + "/Application Support/SomeApp/data", 3000);
    // Valid metadata outside the container folders, which must not rename SomeApp.
    testing::writeFile(library + "/Application Support/SomeApp/" + kMetadata, xmlIdentifier("com.example.ignored"));
    // Shares its name with a private folder but lies deeper. Private names count only directly
    // under the Library, so this one is kept.
    testing::writeBytes(library + "/Application Support/Mail/kept", 100);
    const std::string containers = library + "/Containers/";
    // The identifier is read from XML and from binary property lists alike.
    testing::writeFile(containers + "ABCD-XML/" + kMetadata, xmlIdentifier("com.example.xml"));
    testing::writeBytes(containers + "ABCD-XML/data", 20000);
    testing::writeFile(containers + "EF01-BIN/" + kMetadata, testing::binaryContainerMetadata("com.example.binary"));
    testing::writeBytes(containers + "EF01-BIN/data", 10000);
    // From here on each container lacks a usable identifier in a different way: no file, an
    // integer value, text that is no property list, an array as the root, another key, and a
    // folder in place of the file. All of them must keep their folder name.
    testing::writeBytes(containers + "9F3C2E4A-NO-METADATA/data", 5000);
    testing::writeFile(containers + "IntegerValue/" + kMetadata,
                       xmlPlist("<dict><key>MCMMetadataIdentifier</key><integer>7</integer></dict>"));
    testing::writeFile(containers + "Garbage/" + kMetadata, "this is not a property list");
    testing::writeFile(containers + "ArrayRoot/" + kMetadata,
                       xmlPlist("<array><string>com.example.a</string></array>"));
    testing::writeFile(containers + "OtherKey/" + kMetadata,
                       xmlPlist("<dict><key>Identifier</key><string>com.example.other</string></dict>"));
    testing::makeDirectories(containers + "FolderInstead/" + kMetadata);
    testing::writeFile(library + "/Group Containers/GROUP.example/" + kMetadata,
                       testing::binaryContainerMetadata("group.com.example"));
    testing::writeFile(library + "/Daemon Containers/5A2B/" + kMetadata, xmlIdentifier("com.example.daemon"));
    testing::writeBytes(library + "/Caches/cache", 50000);
    // Category names are matched with case, so this folder is a leftover and not a second Caches.
    // The setup needs a case-sensitive file system, since otherwise both paths would be the same
    // folder.
    testing::writeBytes(library + "/caches/lower", 100);
    testing::writeBytes(library + "/Logs/log", 100);
    testing::writeBytes(library + "/Developer/dev", 100);
    testing::writeBytes(library + "/Biome/b", 100);
    testing::writeBytes(library + "/IntelligencePlatform/i", 100);
    testing::writeBytes(library + "/Preferences/p.plist", 100);
    testing::writeBytes(library + "/loose-file", 100);
    // These are far larger than the other items, so counting even one of them would clearly change
    // the totals.
    for (const char* name : {"Mail", "Messages", "Photos", "Mobile Documents", "CloudStorage", "Keychains", "Accounts"})
      testing::writeBytes(library + "/" + name + "/private", 200000);
  }

  // Allocated bytes of a tree, following nothing and skipping nothing.
  int64_t treeBytes(const std::string& path) {
    // Uses the reference scan and not DiskScanner, so expected sizes do not come from the code
    // under test. A path that gives no entry counts as 0 bytes.
    testing::ReferenceScan reference;
    auto entry = reference.scan(path);
    return entry ? entry->bytes() : 0;
  }
};

TEST_F(SystemDataTest, CategoriesOtherDataAndSystemRoots) {
  buildLibrary();
  buildSystemRoots();
  auto made = scanner();
  Entry root = made->systemRoots();

  // The root stands for no folder on disk, which is why it has a virtual path, no identity and
  // only placeholder dates.
  EXPECT_EQ(root.path(), "virtual:root");
  EXPECT_EQ(root.name(), "System Data Estimate");
  EXPECT_TRUE(root.directory());
  EXPECT_FALSE(root.unreadable());
  EXPECT_FALSE(root.identity());
  EXPECT_EQ(root.modified(), kDistantPast);
  EXPECT_EQ(root.itemModified(), kDistantPast);
  EXPECT_TRUE(root.isSynthetic());

  // The root adds no bytes of its own, so its size must equal the sum of its children exactly.
  int64_t sum = 0;
  for (const Entry& kid : root.children()) sum += kid.bytes();
  EXPECT_EQ(root.bytes(), sum);
  // Neighbours may be equal in size, so the check is for "not smaller". Starting at 1 also keeps
  // the loop from running when there are no children.
  for (size_t i = 1; i < root.children().size(); ++i)
    EXPECT_GE(root.children()[i - 1].bytes(), root.children()[i].bytes());

  std::map<std::string, std::string> expectedPaths = {
      {"App Support", library + "/Application Support"},
      {"App Containers", library + "/Containers"},
      {"Shared App Containers", library + "/Group Containers"},
      {"Caches", library + "/Caches"},
      {"Logs", library + "/Logs"},
      {"Developer Data", library + "/Developer"},
      {"Daemon Containers", library + "/Daemon Containers"},
      {"Biome", library + "/Biome"},
      {"Intelligence Platform", library + "/IntelligencePlatform"},
      {"Other Library Data", "virtual:other-library"},
      {"Shared Library Data", system + "/Library"},
      {"Temporary & Variable Files", system + "/private/var"},
      {"macOS Assets (unclassified)", system + "/System/Volumes/Data/System/Library"},
  };
  // Comparing whole maps makes an extra child fail as well as a missing one, while the order of
  // the children plays no part.
  std::map<std::string, std::string> actualPaths;
  for (const Entry& kid : root.children()) actualPaths[std::string(kid.name())] = kid.path();
  EXPECT_EQ(actualPaths, expectedPaths);  // no "Virtual Memory": that root does not exist

  // A category is the folder's own entry under another name.
  auto fresh = scanner()->scan(library + "/Caches");
  const Entry* caches = childNamed(root, "Caches");
  ASSERT_TRUE(caches && fresh);
  // The display name of this category equals its folder name, so the trees can be compared whole
  // without allowing for a rename.
  EXPECT_TRUE(sameTree(*caches, *fresh));
  const Entry* logs = childNamed(root, "Logs");
  ASSERT_TRUE(logs);
  EXPECT_EQ(logs->identity(), FileIdentity::at(library + "/Logs"));
  EXPECT_EQ(logs->bytes(), treeBytes(library + "/Logs"));
  EXPECT_TRUE(logs->directory());

  // Like the root, this node only groups entries and has no folder behind it, so it has neither
  // identity nor dates.
  const Entry* other = childNamed(root, "Other Library Data");
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->directory());
  EXPECT_FALSE(other->identity());
  EXPECT_EQ(other->modified(), kDistantPast);
  EXPECT_EQ(other->itemModified(), kDistantPast);
  std::vector<std::string> otherNames = names(*other);
  // Preferences and caches have equal sizes, and ties follow the directory listing, which differs
  // between file systems. Sorting the names removes that dependence.
  std::sort(otherNames.begin(), otherNames.end());
  EXPECT_EQ(otherNames, (std::vector<std::string>{"Preferences", "caches", "loose-file"}));
  EXPECT_EQ(other->bytes(), treeBytes(library + "/Preferences") + treeBytes(library + "/caches") +
                                allocatedBytes(library + "/loose-file"));
  for (size_t i = 1; i < other->children().size(); ++i)
    EXPECT_GE(other->children()[i - 1].bytes(), other->children()[i].bytes());

  // System roots carry their display names and real (relocated) paths.
  const Entry* shared = childNamed(root, "Shared Library Data");
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->bytes(), treeBytes(system + "/Library"));

  // Everything inside the Library except the seven private folders, plus the
  // system roots; the Library folder itself belongs to no category.
  const std::vector<std::string> skipped = {"Mail",         "Messages",  "Photos",  "Mobile Documents",
                                            "CloudStorage", "Keychains", "Accounts"};
  int64_t everything = 0;
  for (const std::string& name : testing::listingOrder(library))
    if (std::find(skipped.begin(), skipped.end(), name) == skipped.end()) everything += treeBytes(library + "/" + name);
  everything += treeBytes(system + "/Library") + treeBytes(system + "/private/var") +
                treeBytes(system + "/System/Volumes/Data/System/Library");
  EXPECT_EQ(root.bytes(), everything);
  // With a start position of 0, rfind matches only at the beginning, so this tests whether a path
  // starts with a private folder. Application Support/Mail does not match, because the Library
  // path is part of the prefix.
  for (const Entry& entry : testing::allEntries(root))
    for (const std::string& name : skipped) EXPECT_NE(entry.path().rfind(library + "/" + name, 0), 0u) << entry.path();
  EXPECT_EQ(made->denied(), 0);
}

TEST_F(SystemDataTest, ContainerMetadataNamesOnlyContainerChildren) {
  buildLibrary();
  Entry root = scanner()->systemRoots();
  const Entry* containers = childNamed(root, "App Containers");
  ASSERT_TRUE(containers);
  std::map<std::string, std::string> nameByPath;
  // Keyed by path because the display name is what is being tested, while the path must stay that
  // of the real folder.
  for (const Entry& kid : containers->children()) nameByPath[kid.path()] = std::string(kid.name());
  const std::string base = library + "/Containers/";
  EXPECT_EQ(nameByPath, (std::map<std::string, std::string>{
                            {base + "ABCD-XML", "com.example.xml"},
                            {base + "EF01-BIN", "com.example.binary"},
                            {base + "9F3C2E4A-NO-METADATA", "9F3C2E4A-NO-METADATA"},
                            {base + "IntegerValue", "IntegerValue"},
                            {base + "Garbage", "Garbage"},
                            {base + "ArrayRoot", "ArrayRoot"},
                            {base + "OtherKey", "OtherKey"},
                            {base + "FolderInstead", "FolderInstead"},
                        }));
  // Renaming changes nothing else: order, sizes and identities are the scanned folder's.
  auto scanned = scanner()->scan(library + "/Containers");
  ASSERT_TRUE(scanned);
  EXPECT_EQ(paths(*containers), paths(*scanned));
  EXPECT_EQ(containers->bytes(), scanned->bytes());
  EXPECT_EQ(containers->path(), scanned->path());
  // The equal path lists above mean that index i refers to the same folder in both trees.
  for (size_t i = 0; i < containers->children().size(); ++i) {
    const Entry& renamed = containers->children()[i];
    EXPECT_EQ(renamed.bytes(), scanned->children()[i].bytes());
    EXPECT_EQ(renamed.identity(), scanned->children()[i].identity());
    EXPECT_EQ(renamed.children().size(), scanned->children()[i].children().size());
  }
  const Entry* group = childNamed(root, "Shared App Containers");
  ASSERT_TRUE(group);
  // Shared and daemon containers follow the same naming rule as App Containers, with a binary file
  // in one and an XML file in the other.
  EXPECT_EQ(names(*group), std::vector<std::string>{"group.com.example"});
  const Entry* daemon = childNamed(root, "Daemon Containers");
  ASSERT_TRUE(daemon);
  EXPECT_EQ(names(*daemon), std::vector<std::string>{"com.example.daemon"});
  // Metadata elsewhere is not applied.
  const Entry* support = childNamed(root, "App Support");
  ASSERT_TRUE(support);
  EXPECT_TRUE(childNamed(*support, "SomeApp"));
  EXPECT_FALSE(childNamed(*support, "com.example.ignored"));
  EXPECT_TRUE(childNamed(*support, "Mail"));
}

TEST_F(SystemDataTest, NoOtherNodeWhenEveryFolderIsACategory) {
  testing::writeBytes(library + "/Caches/c", 100);
  testing::writeBytes(library + "/Logs/l", 100);
  testing::writeBytes(library + "/Mail/m", 100);  // skipped, so not left over either
  testing::writeBytes(library + "/Keychains/k", 100);
  Entry root = scanner()->systemRoots();
  EXPECT_FALSE(childNamed(root, "Other Library Data"));
  std::vector<std::string> shown = names(root);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"Caches", "Logs"}));

  // The same through libraryCategories directly.
  auto made = scanner();
  auto scanned = made->scan(library);
  ASSERT_TRUE(scanned);
  // Takes a Library that has already been scanned and returns its category nodes. Mail and
  // Keychains must become neither categories nor leftovers here too.
  auto categories = made->libraryCategories(*scanned);
  ASSERT_EQ(categories.size(), 2u);
  // A renamed folder is still a real folder with its own path, so only the root and the leftover
  // node count as synthetic.
  for (const Entry& category : categories) EXPECT_FALSE(category.isSynthetic());
}

// Builds the Library in memory, which allows exact sizes and a child order that no file system can
// change.
TEST_F(SystemDataTest, LibraryCategoriesKeepWalkingOrder) {
  const std::string l = "/home/u/Library";
  auto file = [](const std::string& path, int64_t bytes) {
    return Entry(path, path.substr(path.find_last_of('/') + 1), bytes, false, {}, false);
  };
  // The dates and identity are invented values, so a category can show them only if they were
  // carried over from the folder's entry.
  auto folderEntry = [](const std::string& path, int64_t bytes) {
    return Entry(path, path.substr(path.find_last_of('/') + 1), bytes, true, {}, false, 5, 5, FileIdentity{1, 2, 3, 4});
  };
  // The children add up to 900 bytes, and the other 4096 belong to the Library folder itself,
  // which no category may claim.
  Entry lib(l, "Library", 4096 + 900, true,
            {folderEntry(l + "/Zeta", 300), folderEntry(l + "/Logs", 200), file(l + "/Alpha", 200),
             folderEntry(l + "/Caches", 100), folderEntry(l + "/Beta", 100)},
            false);
  auto categories = scanner()->libraryCategories(lib);
  ASSERT_EQ(categories.size(), 3u);
  EXPECT_EQ(categories[0].name(), "Logs");
  EXPECT_EQ(categories[0].path(), l + "/Logs");
  EXPECT_EQ(categories[0].identity(), (FileIdentity{1, 2, 3, 4}));
  EXPECT_EQ(categories[0].modified(), 5);
  EXPECT_EQ(categories[1].name(), "Caches");
  // The leftover node comes last although its 600 bytes exceed the 200 of Logs and the 100 of
  // Caches. Ordering by size is therefore not done at this stage but when systemRoots puts its
  // tree together.
  EXPECT_EQ(categories[2].path(), "virtual:other-library");
  EXPECT_EQ(categories[2].name(), "Other Library Data");
  // Zeta 300, Alpha 200 and Beta 100 make 600, without any share of the Library's own 4096 bytes.
  EXPECT_EQ(categories[2].bytes(), 600);
  EXPECT_EQ(paths(categories[2]), (std::vector<std::string>{l + "/Zeta", l + "/Alpha", l + "/Beta"}));
}

TEST_F(SystemDataTest, EqualSizesKeepCategoriesBeforeSystemRoots) {
  // Empty folders everywhere: every child of the root has the same size.
  testing::makeDirectories(library + "/Logs");
  testing::makeDirectories(library + "/Caches");
  testing::makeDirectories(library + "/Biome");
  testing::makeDirectories(system + "/Library");
  testing::makeDirectories(system + "/private/var");
  testing::makeDirectories(system + "/System/Volumes/VM");
  testing::makeDirectories(system + "/System/Volumes/Data/System/Library");
  Entry root = scanner()->systemRoots();
  std::vector<std::string> expected;
  // The Library may hold only category folders in this test, because the name is dereferenced
  // without a check. The listing order is read from disk, as it is what decides between equal
  // sizes.
  for (const std::string& name : testing::listingOrder(library)) expected.emplace_back(*libraryCategoryName(name));
  // System roots follow in this fixed order, after all the Library categories.
  for (const char* name :
       {"Shared Library Data", "Temporary & Variable Files", "Virtual Memory", "macOS Assets (unclassified)"})
    expected.emplace_back(name);
  EXPECT_EQ(names(root), expected);
}

TEST_F(SystemDataTest, HardLinkSharedBetweenLibraryAndSystemRootCountsOnce) {
  testing::writeBytes(library + "/Caches/shared-blob", 100000);
  testing::makeDirectories(system + "/Library");
  testing::hardLink(library + "/Caches/shared-blob", system + "/Library/shared-blob");
  Entry root = scanner()->systemRoots();
  const Entry* caches = childNamed(root, "Caches");
  const Entry* shared = childNamed(root, "Shared Library Data");
  ASSERT_TRUE(caches && shared);
  EXPECT_EQ(caches->children()[0].bytes(), allocatedBytes(library + "/Caches/shared-blob"));
  // The Library is scanned before the system roots, so its link gets the bytes. The second link
  // stays in the tree with size 0, which requires the record of seen files to be shared across all
  // roots of one estimate.
  EXPECT_EQ(shared->children()[0].bytes(), 0);
  EXPECT_EQ(root.bytes(), caches->bytes() + shared->bytes());
}

// No Library is created here, so only the system roots remain, largest first.
TEST_F(SystemDataTest, MissingLibraryAndRootsAreLeftOut) {
  buildSystemRoots();
  auto made = scanner();
  Entry root = made->systemRoots();
  EXPECT_EQ(names(root), (std::vector<std::string>{"macOS Assets (unclassified)", "Temporary & Variable Files",
                                                   "Shared Library Data"}));
  // A folder that does not exist is not counted as a denied one.
  EXPECT_EQ(made->denied(), 0);

  // Replaces the fixture's value for the rest of the test, which leaves neither a Library nor a
  // system root to scan.
  testing::ScopedEnv emptySystem("VOLMIRA_SYSTEM_ROOT", dir / "nothing-here");
  Entry empty = scanner()->systemRoots();
  EXPECT_TRUE(empty.children().empty());
  EXPECT_EQ(empty.bytes(), 0);
  EXPECT_EQ(empty.name(), "System Data Estimate");
}

TEST_F(SystemDataTest, StoppedAfterTheLibraryScansNoSystemRoot) {
  // A flat Library of 255 items: its last item is the 256th visited, whose
  // progress report stops the state right as the Library is finished.
  testing::makeDirectories(library + "/Caches");
  testing::makeDirectories(library + "/Logs");
  // These 253 files with Caches and Logs make the 255 items, and the Library folder itself brings
  // the count to 256. Adding or removing an item would move the report away from the end of the
  // Library.
  for (int i = 0; i < 253; ++i) testing::writeBytes(library + "/item" + std::to_string(i), 10);
  buildSystemRoots();
  auto state = std::make_shared<StopFlag>();
  int reports = 0;
  // One thread keeps the 256th visit the last one of the Library. The callback holds state and
  // reports by reference, which works because both are declared before the scanner and so outlive
  // it.
  auto made = scanner(1, state, [&](int64_t count, const std::string&) {
    ++reports;
    EXPECT_EQ(count, 256);
    state->stop();
  });
  Entry root = made->systemRoots();
  EXPECT_EQ(reports, 1);
  // The system roots exist on disk, so an unchanged count shows that none of them was entered
  // after the stop. What the Library scan had already collected is kept.
  EXPECT_EQ(made->count(), 256);
  std::vector<std::string> shown = names(root);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"Caches", "Logs", "Other Library Data"}));
  const Entry* other = childNamed(root, "Other Library Data");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->children().size(), 253u);
}

// The folders are filled so that the empty result can come only from the stop flag. The root is
// still returned with its usual path.
TEST_F(SystemDataTest, StoppedBeforeStartGivesAnEmptyRoot) {
  buildLibrary();
  buildSystemRoots();
  auto state = std::make_shared<StopFlag>();
  state->stop();
  auto made = scanner(2, state);
  Entry root = made->systemRoots();
  EXPECT_EQ(root.path(), "virtual:root");
  EXPECT_TRUE(root.children().empty());
  EXPECT_EQ(made->count(), 0);
}

// Running out of memory in any root fails the whole estimate rather than leaving a root out unnoticed.
TEST_F(SystemDataTest, RunningOutOfMemoryGivesAnEmptyFailedRoot) {
  buildSystemRoots();
  buildLibrary();
  // The limits let the failure strike at the first node or after some have been built. In each
  // case the partial tree must be dropped, and each round uses a new scanner so that failed()
  // speaks for that round alone.
  for (int64_t allowed : {0, 5, 30}) {
    auto made = scanner();
    testing::failNodeAllocationAfter(allowed);
    Entry root = made->systemRoots();
    // The limit is not tied to a scanner, so it is lifted right after the call, before it can
    // affect the checks or the next scan.
    testing::failNodeAllocationAfter(std::nullopt);
    EXPECT_TRUE(made->failed()) << allowed;
    EXPECT_EQ(root.path(), "virtual:root");
    EXPECT_TRUE(root.children().empty()) << allowed;
  }
  // Without a limit the same folders give a full tree, which shows that the empty results above
  // came from the failed allocations.
  auto whole = scanner();
  EXPECT_FALSE(whole->systemRoots().children().empty());
  EXPECT_FALSE(whole->failed());
}

}  // namespace
}  // namespace volmira
