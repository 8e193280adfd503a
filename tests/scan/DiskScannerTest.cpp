/*
 * Runs DiskScanner over real trees built in a temporary folder and compares the result with what
 * the file system reports: allocated bytes, listing order and identities. makeScanner prepares a
 * scanner with a given thread count, scan returns a tree of Entry values or nothing, and child and
 * hasChild pick entries out of that tree. A scanner carries state from one scan to the next: its
 * item count, the hard links it has met and the timing of its progress reports. Tests that need a
 * clean start therefore make a new scanner, while others scan twice with the same one on purpose.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ScanFixtures.h"
#include "TestSupport.h"
#include "platform/FileStatus.h"
#include "scan/DiskScanner.h"

namespace volmira {
namespace {

using testing::allocatedBytes;
using testing::TempDir;

// Progress reports in the order they arrived, each with the running item count and the path passed
// along with it.
struct Calls {
  std::vector<std::pair<int64_t, std::string>> list;
};

// The default argument is evaluated on each call, so scanners made without an explicit flag never
// share one. The progress callback keeps the bare pointer, which means a Calls object has to
// outlive the scans that report to it.
std::unique_ptr<DiskScanner> makeScanner(int threads, StopFlagRef state = std::make_shared<StopFlag>(),
                                         Calls* calls = nullptr) {
  ScanProgress progress = nullptr;
  if (calls) progress = [calls](int64_t count, const std::string& path) { calls->list.emplace_back(count, path); };
  auto scanner = std::make_unique<DiskScanner>(std::move(state), std::move(progress));
  scanner->setThreadCount(threads);
  return scanner;
}

// Returns a reference into the entry's own children, so the parent has to stay alive while the
// result is used. A missing name records a failure without ending the test.
const Entry& child(const Entry& entry, std::string_view name) {
  for (const Entry& kid : entry.children())
    if (kid.name() == name) return kid;
  ADD_FAILURE() << "no child " << name << " in " << entry.path();
  // Static, because the reference must still be valid after the return. It is a leaf, so a nested
  // call such as child(child(x, "a"), "b") with no "a" adds a second failure and does not crash.
  static Entry none("/none", "none", 0, false, {}, false);
  return none;
}

// Unlike child, this reports no failure for a missing name, so it can be used to check that
// something is absent.
bool hasChild(const Entry& entry, std::string_view name) {
  for (const Entry& kid : entry.children())
    if (kid.name() == name) return true;
  return false;
}

// Scanner and listing tests run with one walk thread and with several.
class ThreadedScanTest : public ::testing::TestWithParam<int> {
 protected:
  // GoogleTest builds a new fixture for each test, so the folder, the item count and the
  // remembered hard links start fresh. Members are destroyed in reverse order: the scanner goes
  // first, then the folder it read.
  TempDir dir;
  std::unique_ptr<DiskScanner> scanner = makeScanner(GetParam());
};

// Each test runs as "threads1" and "threads8". The walk order is fixed with one thread, while
// eight threads show whether the results depend on timing.
INSTANTIATE_TEST_SUITE_P(Threads, ThreadedScanTest, ::testing::Values(1, 8),
                         [](const auto& caseInfo) { return "threads" + std::to_string(caseInfo.param); });

TEST_P(ThreadedScanTest, SizesAreAllocatedBytesOfEverything) {
  testing::writeBytes(dir / "top/a.bin", 5000);
  testing::writeBytes(dir / "top/sub/b.bin", 100);
  testing::writeBytes(dir / "top/sub/empty", 0);
  testing::makeDirectories(dir / "top/sub/none");
  auto top = scanner->scan(dir / "top");
  ASSERT_TRUE(top);
  // Folders count with their own blocks too, and the empty file and the empty folder are included
  // even if they add 0. These are the same six items that count() must give below.
  const int64_t expected = allocatedBytes(dir / "top") + allocatedBytes(dir / "top/a.bin") +
                           allocatedBytes(dir / "top/sub") + allocatedBytes(dir / "top/sub/b.bin") +
                           allocatedBytes(dir / "top/sub/empty") + allocatedBytes(dir / "top/sub/none");
  EXPECT_EQ(top->bytes(), expected);
  EXPECT_EQ(scanner->count(), 6);
  EXPECT_EQ(scanner->denied(), 0);
  EXPECT_EQ(top->path(), dir / "top");
  EXPECT_EQ(top->name(), "top");
  EXPECT_TRUE(top->directory());
  EXPECT_FALSE(top->unreadable());
  EXPECT_EQ(top->identity(), FileIdentity::at(dir / "top"));
  const Entry& a = child(*top, "a.bin");
  EXPECT_EQ(a.path(), dir / "top/a.bin");
  EXPECT_EQ(a.bytes(), allocatedBytes(dir / "top/a.bin"));
  EXPECT_FALSE(a.directory());
  EXPECT_TRUE(a.children().empty());
  EXPECT_EQ(a.identity(), FileIdentity::at(dir / "top/a.bin"));
  EXPECT_EQ(child(child(*top, "sub"), "b.bin").path(), dir / "top/sub/b.bin");
}

// The flags macOS reports, set through the platform's stand-in: a file kept in
// iCloud counts what the disk holds and keeps its length apart; a purgeable
// file is marked. Run with every listing (names, portable, bulk stand-in).
TEST_P(ThreadedScanTest, FilesInICloudAndPurgeableFilesAreMarked) {
  // The flags live outside this fixture, keyed by device and inode. Clearing them in a destructor
  // also covers an ASSERT that returns early; otherwise a later file with a reused inode could
  // inherit a mark.
  struct Cleared {
    ~Cleared() { platform::testing::clearFileFlags(); }
  } cleared;
  testing::makeDirectories(dir / "top");
  // A placeholder as iCloud leaves it: its length and no blocks.
  testing::writeBytes(dir / "top/report.pdf", 0);
  // Growing a file with truncate changes its length but writes no data, so length (3,000,000) and
  // allocated bytes differ clearly. A scanner that mixed the two up would fail the checks on
  // report.pdf.
  ASSERT_EQ(::truncate((dir / "top/report.pdf").c_str(), 3'000'000), 0);
  testing::writeBytes(dir / "top/cache.bin", 9000);
  testing::writeBytes(dir / "top/plain.txt", 100);
  auto mark = [&](const std::string& path, uint32_t flags, bool purgeable) {
    platform::FileStatus status;
    // The returned status converts to true on failure, hence ASSERT_FALSE. An ASSERT inside a
    // lambda leaves only the lambda, so the test itself would go on.
    ASSERT_FALSE(platform::statNoFollow(path, status));
    platform::testing::setFileFlags(status.device, status.inode, flags, purgeable);
  };
  mark(dir / "top/report.pdf", platform::kDatalessFlag, false);
  mark(dir / "top/cache.bin", 0, true);
  mark(dir / "top", platform::kDatalessFlag, true);  // a folder carries no mark of its own

  auto top = scanner->scan(dir / "top");
  ASSERT_TRUE(top);
  const Entry& report = child(*top, "report.pdf");
  EXPECT_TRUE(report.dataless());
  EXPECT_EQ(report.datalessLength(), 3'000'000);
  EXPECT_EQ(report.bytes(), allocatedBytes(dir / "top/report.pdf"));
  EXPECT_FALSE(report.purgeable());
  const Entry& cache = child(*top, "cache.bin");
  EXPECT_TRUE(cache.purgeable());
  EXPECT_FALSE(cache.dataless());
  EXPECT_EQ(cache.bytes(), allocatedBytes(dir / "top/cache.bin"));
  EXPECT_FALSE(child(*top, "plain.txt").purgeable() || child(*top, "plain.txt").dataless());
  // The top folder was given both flags above, yet neither may show on its entry.
  EXPECT_FALSE(top->purgeable() || top->dataless());
  // The marks survive the entry's changed copies, and set trees apart.
  EXPECT_TRUE(report.withName("renamed").dataless());
  // Changing the byte count must leave the separately kept length alone: 4096 bytes on disk, still
  // 3,000,000 in length.
  EXPECT_EQ(report.withBytes(4096).datalessLength(), 3'000'000);
  EXPECT_TRUE(Entry(cache.fields()).purgeable());
  // The second entry repeats the path, name, bytes, dates and identity of the first and lacks only
  // the purgeable mark, so that mark alone has to make sameTree return false.
  EXPECT_FALSE(sameTree(cache, Entry(cache.path(), "cache.bin", cache.bytes(), false, {}, false, cache.modified(),
                                     cache.itemModified(), cache.identity())));
  // A file scanned on its own is marked the same way.
  auto alone = makeScanner(GetParam())->scan(dir / "top/report.pdf");
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->datalessLength(), 3'000'000);
}

TEST_P(ThreadedScanTest, ChildrenLargestFirstAndEqualSizesInListingOrder) {
  // Many equal sizes with a few larger ones between them; the listing order of
  // a hashed directory differs from the creation order, so this tells a stable
  // sort apart from one that happens to keep creation order.
  for (int i = 0; i < 40; ++i) testing::writeBytes(dir / ("equal/f" + std::to_string(i)), 100);
  for (int i = 0; i < 3; ++i) testing::writeBytes(dir / ("equal/big" + std::to_string(i)), 10000);
  for (int i = 0; i < 5; ++i) testing::makeDirectories(dir / ("equal/d" + std::to_string(i)));
  auto root = scanner->scan(dir / "equal");
  ASSERT_TRUE(root);
  // The expected list starts in listing order and is then sorted by size with a stable sort. Items
  // of equal size therefore keep their listing order, which is the order the scanner must produce
  // with any thread count tested.
  std::vector<std::pair<int64_t, std::string>> expected;
  for (const std::string& name : testing::listingOrder(dir / "equal"))
    expected.emplace_back(allocatedBytes(dir / ("equal/" + name)), name);
  std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.first > b.first; });
  std::vector<std::pair<int64_t, std::string>> actual;
  for (const Entry& kid : root->children()) actual.emplace_back(kid.bytes(), std::string(kid.name()));
  EXPECT_EQ(actual, expected);
}

TEST_P(ThreadedScanTest, HardLinkedFileCountedOnce) {
  testing::writeBytes(dir / "links/a", 5000);
  testing::hardLink(dir / "links/a", dir / "links/b");
  testing::writeBytes(dir / "links/c", 100);
  auto root = scanner->scan(dir / "links");
  ASSERT_TRUE(root);
  const int64_t file = allocatedBytes(dir / "links/a");
  // The shared file is added once although two names lead to it. The item count below still takes
  // in both names: the folder, a, b and c make 4.
  EXPECT_EQ(root->bytes(), allocatedBytes(dir / "links") + file + allocatedBytes(dir / "links/c"));
  EXPECT_EQ(scanner->count(), 4);  // hard-link repeats are visited items
  // The first link in listing order carries the size, the other shows 0.
  auto order = testing::listingOrder(dir / "links");
  // With c removed, the two names of the shared file are left in listing order, so order[0] is the
  // one that must carry the size.
  std::erase(order, "c");
  EXPECT_EQ(child(*root, order[0]).bytes(), file);
  EXPECT_EQ(child(*root, order[1]).bytes(), 0);
}

TEST_P(ThreadedScanTest, HardLinkSizeGoesToTheFirstLinkInWalkOrder) {
  testing::writeBytes(dir / "walk/p/deep/one", 5000);
  testing::makeDirectories(dir / "walk/q");
  testing::hardLink(dir / "walk/p/deep/one", dir / "walk/q/two");
  auto root = scanner->scan(dir / "walk");
  ASSERT_TRUE(root);
  const int64_t file = allocatedBytes(dir / "walk/p/deep/one");
  auto order = testing::listingOrder(dir / "walk");
  // Walk order is depth first. If p is listed first, its whole subtree comes before q, so "one"
  // gets the size although it lies a level deeper than "two". With several threads q may be read
  // earlier in time, and the result must still follow this order.
  const bool pFirst = order[0] == "p";
  EXPECT_EQ(child(child(child(*root, "p"), "deep"), "one").bytes(), pFirst ? file : 0);
  EXPECT_EQ(child(child(*root, "q"), "two").bytes(), pFirst ? 0 : file);
}

TEST_P(ThreadedScanTest, DirectoriesAreNeverHardLinkRepeats) {
  for (const char* name : {"a", "b", "c"}) testing::makeDirectories(dir / "tree/" + name + "/inner");
  struct stat st;
  ASSERT_EQ(lstat((dir / "tree").c_str(), &st), 0);
  // A folder usually has a link count above 1 because of its own "." and the ".." of its
  // subfolders. This precondition makes sure the test has such a folder: a scanner that went by
  // the link count alone would show 0 bytes for it in the second scan.
  ASSERT_GE(st.st_nlink, 2u);
  auto first = scanner->scan(dir / "tree");
  auto second = scanner->scan(dir / "tree");
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  int64_t expected = allocatedBytes(dir / "tree");
  for (const char* name : {"a", "b", "c"})
    expected += allocatedBytes(dir / "tree/" + name) + allocatedBytes(dir / "tree/" + name + "/inner");
  EXPECT_EQ(first->bytes(), expected);
  EXPECT_TRUE(sameTree(*first, *second));
  // One scan visits the tree, three folders and three inner folders, 7 items. The count runs on
  // across scans, so two scans give 14.
  EXPECT_EQ(scanner->count(), 14);
}

TEST_P(ThreadedScanTest, SymbolicLinkToLargeFolderIsALeafOfItsOwnSize) {
  testing::writeBytes(dir / "outside/big/payload", 1 << 20);
  testing::makeDirectories(dir / "inside");
  // A long target text so that the link itself occupies blocks.
  std::string target = "../";
  while (target.size() < 200) target += "./";
  // The loop ends at 201 characters (3 + 99 * 2), and this makes 212. The "./" parts change
  // nothing about where the link leads, so it still resolves to the folder with the 1 MiB payload.
  target += "outside/big";
  testing::symbolicLink(target, dir / "inside/link");
  auto root = scanner->scan(dir / "inside");
  ASSERT_TRUE(root);
  const Entry& link = child(*root, "link");
  EXPECT_FALSE(link.directory());
  EXPECT_TRUE(link.children().empty());
  EXPECT_EQ(link.bytes(), allocatedBytes(dir / "inside/link"));
  EXPECT_LT(link.bytes(), 1 << 20);
  EXPECT_EQ(root->bytes(), allocatedBytes(dir / "inside") + allocatedBytes(dir / "inside/link"));
  // Only the folder and the link itself are visited; following the link would add the payload and
  // raise the count.
  EXPECT_EQ(scanner->count(), 2);

  // Starting at the link does not follow it either.
  auto direct = scanner->scan(dir / "inside/link");
  ASSERT_TRUE(direct);
  EXPECT_FALSE(direct->directory());
  EXPECT_EQ(direct->bytes(), allocatedBytes(dir / "inside/link"));
}

TEST_P(ThreadedScanTest, SymbolicLinkLoopsEnd) {
  testing::makeDirectories(dir / "loop/sub");
  testing::symbolicLink("b", dir / "loop/a");
  testing::symbolicLink("a", dir / "loop/b");
  testing::symbolicLink("..", dir / "loop/sub/up");
  testing::symbolicLink(".", dir / "loop/self");
  auto root = scanner->scan(dir / "loop");
  ASSERT_TRUE(root);
  // The items are loop, sub, a, b, up and self. Links a and b point at each other, and up and self
  // lead back into the tree, so a walk that followed them would count more items or report errors.
  EXPECT_EQ(scanner->count(), 6);
  EXPECT_EQ(scanner->denied(), 0);
  for (const Entry& entry : testing::allEntries(*root))
    if (!entry.directory()) {
      EXPECT_TRUE(entry.children().empty()) << entry.path();
    }
}

TEST_P(ThreadedScanTest, UnusualNamesArePreservedByteForByte) {
  const std::vector<std::string> names = {
      "line\nbreak",    "tab\there", "carriage\rreturn", std::string("bad\xff\xfe utf8"), std::string(255, 'n'),
      " leading space", "-dash",     "back\\slash",      "\xe6\x97\xa5\xe6\x9c\xac",      ".hidden"};
  for (const std::string& name : names) testing::writeBytes(dir / ("names/" + name), 10);
  const std::string folderName = "dir\nwith\tcontrols" + std::string(200, 'x');
  testing::makeDirectories(dir / ("names/" + folderName));
  testing::writeBytes(dir / ("names/" + folderName + "/inner"), 10);
  auto root = scanner->scan(dir / "names");
  ASSERT_TRUE(root);
  // The extra 3 are the names folder itself, the folder with control characters in its name and
  // the file inside it; with the ten names that makes 13.
  EXPECT_EQ(scanner->count(), static_cast<int64_t>(names.size()) + 3);
  EXPECT_EQ(scanner->denied(), 0);
  for (const std::string& name : names) {
    ASSERT_TRUE(hasChild(*root, name)) << name;
    EXPECT_EQ(child(*root, name).path(), dir / ("names/" + name));
  }
  const Entry& folder = child(*root, folderName);
  ASSERT_EQ(folder.children().size(), 1u);
  EXPECT_EQ(folder.children()[0].path(), folder.path() + "/inner");
}

TEST_P(ThreadedScanTest, ModifiedIsTheNewestInTheSubtreeInWholeSeconds) {
  testing::writeBytes(dir / "dates/old/file", 10);
  testing::writeBytes(dir / "dates/new", 10);
  auto setTime = [](const std::string& path, time_t seconds, long nanoseconds) {
    timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  // The times are set only after all files exist, because creating an item updates the
  // modification time of its parent folder. Setting a child's time does not touch the parent, so
  // the order of these four calls is free.
  setTime(dir / "dates/old/file", 1700000500, 900000000);
  setTime(dir / "dates/old", 1600000000, 0);
  setTime(dir / "dates/new", 1700000000, 0);
  setTime(dir / "dates", 1500000000, 0);
  auto root = scanner->scan(dir / "dates");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->itemModified(), dateFromUnixSeconds(1500000000));
  // The newest time lies two levels down in old/file. It beats the 1700000000 of "new" and the
  // older dates of both folders, and its 0.9 seconds are cut off, not rounded up to 1700000501.
  EXPECT_EQ(root->modified(), dateFromUnixSeconds(1700000500));
  const Entry& old = child(*root, "old");
  EXPECT_EQ(old.itemModified(), dateFromUnixSeconds(1600000000));
  EXPECT_EQ(old.modified(), dateFromUnixSeconds(1700000500));
  const Entry& file = child(old, "file");
  EXPECT_EQ(file.itemModified(), dateFromUnixSeconds(1700000500));
  EXPECT_EQ(file.modified(), file.itemModified());
}

TEST_P(ThreadedScanTest, ThreeThousandLevelsDeep) {
  testing::makeDirectories(dir / "deep");
  // Declared in the test body, so it is destroyed before the fixture's own temporary folder is.
  testing::RemoveOnExit cleanup(dir / "deep");
  const int64_t created = testing::makeDeepChain(dir / "deep", "d", 3000, "leaf", 100);
  auto root = scanner->scan(dir / "deep");
  ASSERT_TRUE(root);
  // The starting folder, 3000 levels and the leaf. A walk or a tree that used one stack frame per
  // level would be put under strain here.
  EXPECT_EQ(scanner->count(), 3002);
  EXPECT_EQ(scanner->denied(), 0);
  EXPECT_EQ(root->bytes(), allocatedBytes(dir / "deep") + created);
  Entry at = *root;
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(at.children().size(), 1u) << "level " << i;
    at = at.children()[0];
    ASSERT_FALSE(at.unreadable()) << "level " << i;
  }
  ASSERT_EQ(at.children().size(), 1u);
  EXPECT_EQ(at.children()[0].name(), "leaf");
  // Each level adds "/d", two characters, so 3000 levels alone give 6000, and the starting path
  // and "/leaf" push it above that.
  EXPECT_GT(at.children()[0].path().size(), 6000u);
}

TEST_P(ThreadedScanTest, ItemsBeyondThePathLimitAreRead) {
  testing::makeDirectories(dir / "long");
  testing::RemoveOnExit cleanup(dir / "long");
  const std::string component(200, 'c');
  // Each level adds 201 characters with its slash, so 25 levels give 5025, more than the 4096
  // bytes Linux accepts in one path argument. Each single name stays below the 255-byte limit for
  // a component.
  const int64_t created = testing::makeDeepChain(dir / "long", component, 25, "leaf.txt", 5000);
  auto root = scanner->scan(dir / "long");
  ASSERT_TRUE(root);
  EXPECT_EQ(scanner->denied(), 0);
  EXPECT_TRUE(scanner->deniedPaths().empty());
  EXPECT_EQ(scanner->count(), 27);
  EXPECT_EQ(root->bytes(), allocatedBytes(dir / "long") + created);
  Entry at = *root;
  while (!at.children().empty()) {
    EXPECT_FALSE(at.unreadable()) << at.path().size();
    at = at.children()[0];
  }
  EXPECT_EQ(at.name(), "leaf.txt");
  EXPECT_GT(at.path().size(), 4096u);
  EXPECT_GT(at.bytes(), 0);
  // The leaf can be found again by its long path.
  EXPECT_TRUE(FileIdentity::at(at.path()));
  // One lstat call with the full path would fail with ENAMETOOLONG on Linux, so the lookup has to
  // reach the leaf another way and still arrive at the same identity as the scan.
  EXPECT_EQ(FileIdentity::at(at.path()), at.identity());
}

TEST_P(ThreadedScanTest, PartialTreeWhenStoppedDuringTheWalk) {
  for (int d = 0; d < 10; ++d)
    for (int f = 0; f < 60; ++f)
      testing::writeBytes(dir / ("many/d" + std::to_string(d) + "/f" + std::to_string(f)), 1);
  auto state = std::make_shared<StopFlag>();
  // The stop comes from inside the first progress report, which makes the moment depend on the
  // item count and not on a timer.
  auto stopping = std::make_unique<DiskScanner>(state, [&](int64_t, const std::string&) { state->stop(); });
  stopping->setThreadCount(GetParam());
  auto root = stopping->scan(dir / "many");
  ASSERT_TRUE(root);  // a partial tree, which callers discard
  // With one thread nothing else is running when the report for item 256 sets the flag, so no
  // further item may be counted. Other threads can still finish an item, so the exact number is
  // checked for one thread only.
  if (GetParam() == 1) {
    EXPECT_EQ(stopping->count(), 256);
  }
  // The full tree has 611 items: the top folder, 10 folders and 10 * 60 files. Staying below that
  // shows the walk really ended early.
  EXPECT_LT(stopping->count(), 611);
  EXPECT_LT(testing::allEntries(*root).size(), 611u);
  // The flag stays set, so another scan with this scanner yields no tree at all, not even a
  // partial one.
  EXPECT_FALSE(stopping->scan(dir / "many"));
}

TEST_P(ThreadedScanTest, ScanThreadCountsGiveIdenticalResults) {
  // Subtrees full of hard links to each other, equal sizes, links and empty folders.
  uint32_t random = 12345;
  // A small generator with a fixed start value, so a failing tree can be built again. The
  // multiplication wraps at 32 bits as unsigned arithmetic does, and the shift drops the lowest
  // bits, whose pattern repeats after a short cycle.
  auto next = [&](uint32_t limit) {
    random = random * 1103515245u + 12345u;
    return (random >> 8) % limit;
  };
  std::vector<std::string> folders;
  std::vector<std::string> files;
  for (int top = 0; top < 6; ++top)
    for (int sub = 0; sub < 5; ++sub) {
      std::string folder = dir / ("busy/t" + std::to_string(top) + "/s" + std::to_string(sub));
      testing::makeDirectories(folder + "/empty");
      folders.push_back(folder);
      for (int f = 0; f < 15; ++f) {
        std::string path = folder + "/f" + std::to_string(f);
        // Gives 1, 4097 or 8193 bytes, so many files share a size and the order among equals is
        // put to the test.
        testing::writeBytes(path, 1 + next(3) * 4096);
        files.push_back(path);
      }
      testing::symbolicLink("f0", folder + "/link");
    }
  // Adds 120 names for randomly picked files in randomly picked folders. Names h0 to h119 are
  // unique, so no link collides with an existing one, and many files end up with names in several
  // subtrees that different threads may be walking.
  for (int i = 0; i < 120; ++i)
    testing::hardLink(files[next(static_cast<uint32_t>(files.size()))],
                      folders[next(static_cast<uint32_t>(folders.size()))] + "/h" + std::to_string(i));

  testing::ReferenceScan reference;
  auto expected = reference.scan(dir / "busy");
  ASSERT_TRUE(expected);
  // Each run needs a new scanner, since a used one would show the hard-linked files as 0.
  // Repeating the scan gives the threads more chances to finish in a different order.
  for (int run = 0; run < 4; ++run) {
    auto fresh = makeScanner(GetParam());
    auto actual = fresh->scan(dir / "busy");
    ASSERT_TRUE(actual);
    EXPECT_TRUE(sameTree(*actual, *expected)) << testing::dumpTree(*actual);
    EXPECT_EQ(fresh->count(), reference.count);
    EXPECT_EQ(fresh->denied(), reference.denied);
    EXPECT_EQ(fresh->deniedPaths(), reference.deniedPaths);
  }
}

TEST(DiskScannerTest, HardLinkSeenInAnEarlierScanShowsZero) {
  TempDir dir;
  testing::writeBytes(dir / "first/a", 5000);
  testing::makeDirectories(dir / "second");
  testing::hardLink(dir / "first/a", dir / "second/b");
  const int64_t file = allocatedBytes(dir / "first/a");
  // secondLink is the entry to check in the second tree. It equals secondScan where that scan
  // starts at the file itself and not at its folder.
  struct Case {
    std::string firstScan, secondScan, secondLink;
  };
  const Case cases[] = {
      {dir / "first", dir / "second", dir / "second/b"},
      {dir / "first/a", dir / "second", dir / "second/b"},
      {dir / "first", dir / "second/b", dir / "second/b"},
      {dir / "first/a", dir / "second/b", dir / "second/b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstScan + " then " + c.secondScan);
    auto scanner = makeScanner(4);
    auto first = scanner->scan(c.firstScan);
    auto second = scanner->scan(c.secondScan);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // Whichever scan comes first with this scanner gets the size. It makes no difference whether
    // the link was reached through its folder or given as the starting path.
    EXPECT_EQ(testing::findEntry(*first, dir / "first/a")->bytes(), file);
    EXPECT_EQ(testing::findEntry(*second, c.secondLink)->bytes(), 0);
    // A fresh scanner counts it.
    auto fresh = makeScanner(4)->scan(c.secondScan);
    EXPECT_EQ(testing::findEntry(*fresh, c.secondLink)->bytes(), file);
  }
}

TEST(DiskScannerTest, MissingOrUnreachablePath) {
  TempDir dir;
  testing::writeFile(dir / "file", "x");
  struct Case {
    std::string path;
    int64_t denied;
  };
  // A vanished item is silent; any other status failure is counted.
  const Case cases[] = {{dir / "missing", 0}, {dir / "missing/deeper", 0}, {dir / "file/below", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto scanner = makeScanner(2);
    EXPECT_FALSE(scanner->scan(c.path));
    EXPECT_EQ(scanner->count(), 0);
    EXPECT_EQ(scanner->denied(), c.denied);
    // The denied list holds the path exactly as it was passed in, and it stays empty when the item
    // simply does not exist.
    EXPECT_EQ(scanner->deniedPaths(), c.denied ? std::vector<std::string>{c.path} : std::vector<std::string>{});
  }
}

TEST(DiskScannerTest, AlreadyStoppedStateScansNothing) {
  TempDir dir;
  testing::writeBytes(dir / "tree/a", 10);
  testing::writeFile(dir / "file", "x");
  auto state = std::make_shared<StopFlag>();
  state->stop();
  Calls calls;
  auto scanner = makeScanner(2, state, &calls);
  EXPECT_FALSE(scanner->scan(dir / "tree"));
  // Without the stop, this path counts as one denied item, as the test above shows. The 0 below
  // means the flag is looked at before the item's status can be recorded.
  EXPECT_FALSE(scanner->scan(dir / "file/below"));
  EXPECT_EQ(scanner->count(), 0);
  EXPECT_EQ(scanner->denied(), 0);
  EXPECT_TRUE(scanner->deniedPaths().empty());
  EXPECT_TRUE(calls.list.empty());
}

TEST(DiskScannerTest, DisplayNameAndDeviceRestriction) {
  TempDir dir;
  testing::writeBytes(dir / "tree/a", 10);
  auto scanner = makeScanner(2);
  auto named = scanner->scan(dir / "tree", std::string("Shown Name"));
  ASSERT_TRUE(named);
  // The display name replaces only the name of the starting entry; its path and the names of its
  // children stay as they are on disk.
  EXPECT_EQ(named->name(), "Shown Name");
  EXPECT_EQ(named->path(), dir / "tree");
  EXPECT_EQ(named->children()[0].name(), "a");
  auto file = scanner->scan(dir / "tree/a", std::string("Renamed"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->name(), "Renamed");
  EXPECT_EQ(file->path(), dir / "tree/a");

  const int64_t before = scanner->count();
  const int32_t device = FileIdentity::at(dir / "tree")->device;
  // device + 1 is sure to differ from the folder's real device. A mismatch gives no tree, but it
  // is neither a visited item nor a denied one.
  EXPECT_FALSE(scanner->scan(dir / "tree", std::nullopt, device + 1));
  EXPECT_EQ(scanner->count(), before);
  EXPECT_EQ(scanner->denied(), 0);
  EXPECT_TRUE(scanner->scan(dir / "tree", std::nullopt, device));
}

// Progress is considered at every 256th item only.
struct ProgressCase {
  int files;  // plus the folder itself
  int threads;
  size_t calls;
};

class ProgressTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressTest, FirstReportAtTheTwoHundredFiftySixthItem) {
  const ProgressCase& c = GetParam();
  TempDir dir;
  for (int i = 0; i < c.files; ++i) testing::writeBytes(dir / ("flat/f" + std::to_string(i)), 1);
  Calls calls;
  auto scanner = makeScanner(c.threads, std::make_shared<StopFlag>(), &calls);
  ASSERT_TRUE(scanner->scan(dir / "flat"));
  // The folder counts as an item as well, so 255 files reach 256 and bring one report, while 254
  // files stop at 255 and bring none.
  EXPECT_EQ(scanner->count(), c.files + 1);
  ASSERT_EQ(calls.list.size(), c.calls);
  if (c.calls) {
    EXPECT_EQ(calls.list[0].first, 256);
    // Index 254 is the 255th child. Items are counted while the folder is read, before the
    // children are sorted by size, so the listing gives the path. With more threads only the count
    // is checked.
    if (c.threads == 1) {
      // The 256th item: the folder, then 255 children in listing order.
      EXPECT_EQ(calls.list[0].second, dir / ("flat/" + testing::listingOrder(dir / "flat")[254]));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, ProgressTest,
                         ::testing::Values(ProgressCase{254, 1, 0}, ProgressCase{255, 1, 1}, ProgressCase{254, 8, 0},
                                           ProgressCase{255, 8, 1}));

// Each scan here visits 255 files and their folder, 256 items, so the three scans end exactly at
// items 256, 512 and 768. The item count and the time of the last report both carry over between
// them.
TEST(DiskScannerTest, ProgressIsThrottledAcrossScans) {
  TempDir dir;
  for (int i = 0; i < 255; ++i) testing::writeBytes(dir / ("a/f" + std::to_string(i)), 1);
  for (int i = 0; i < 255; ++i) testing::writeBytes(dir / ("b/f" + std::to_string(i)), 1);
  Calls calls;
  auto scanner = makeScanner(1, std::make_shared<StopFlag>(), &calls);
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(scanner->scan(dir / "a"));
  ASSERT_EQ(calls.list.size(), 1u);
  EXPECT_EQ(calls.list[0].first, 256);
  ASSERT_TRUE(scanner->scan(dir / "b"));
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(scanner->count(), 512);
  // The 512th item reports only when more than a quarter second has passed.
  if (elapsed < std::chrono::milliseconds(250)) {
    EXPECT_EQ(calls.list.size(), 1u);
  }
  const size_t before = calls.list.size();
  // Waiting 300 ms goes past the quarter second whether the last report came at item 256 or at
  // item 512, so the next one is due at item 768.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(scanner->scan(dir / "b"));
  ASSERT_EQ(calls.list.size(), before + 1);
  EXPECT_EQ(calls.list.back().first, 768);
}

// Only the seven private folders directly inside the user Library are skipped.
class PrivateFolderTest : public ::testing::TestWithParam<bool> {};

// The parameter says whether HOME ends in a slash; both spellings must protect the same folders.
// The tree holds "Mail" and "mail" side by side, which takes a file system that tells upper and
// lower case apart.
TEST_P(PrivateFolderTest, SkippedOnlyDirectlyInsideTheUserLibrary) {
  TempDir dir;
  const std::string home = dir / "home";
  // The variables are set before any scanner is made, so the scans see the temporary home and not
  // that of the user running the tests.
  testing::ScopedEnv homeVariable("HOME", GetParam() ? home + "/" : home);
  testing::ScopedEnv systemRoot("VOLMIRA_SYSTEM_ROOT", dir / "system");
  const char* skipped[] = {"Mail", "Messages", "Photos", "Mobile Documents", "CloudStorage", "Keychains", "Accounts"};
  for (const char* name : skipped) testing::writeBytes(home + "/Library/" + name + "/secret", 100000);
  testing::writeBytes(home + "/Library/mail/kept", 10);                      // case matters
  testing::writeBytes(home + "/Library/Application Support/Mail/kept", 10);  // deeper is scanned
  testing::writeBytes(home + "/Library/Caches/Messages/kept", 10);
  testing::writeBytes(home + "/Mail/kept", 10);  // outside the Library
  testing::writeBytes(dir / "elsewhere/Library/Mail/kept", 10);

  auto scanner = makeScanner(4);
  auto homeEntry = scanner->scan(home);
  ASSERT_TRUE(homeEntry);
  const Entry& library = child(*homeEntry, "Library");
  for (const char* name : skipped) EXPECT_FALSE(hasChild(library, name)) << name;
  EXPECT_TRUE(hasChild(library, "mail"));
  EXPECT_TRUE(hasChild(child(library, "Application Support"), "Mail"));
  EXPECT_TRUE(hasChild(child(library, "Caches"), "Messages"));
  EXPECT_TRUE(hasChild(*homeEntry, "Mail"));
  // The large files named "secret" exist only inside the skipped folders, so one such path would
  // show that a walk had entered one of them.
  for (const Entry& entry : testing::allEntries(*homeEntry)) EXPECT_EQ(entry.path().find("secret"), std::string::npos);
  // home, Mail, Mail/kept, Library, mail, mail/kept, Application Support,
  // Application Support/Mail, its kept, Caches, Caches/Messages, its kept
  EXPECT_EQ(scanner->count(), 12);

  // Starting at the Library itself must skip the same folders, hence the equal size. The scanner
  // is a temporary that is gone after this line, so the returned tree has to stand on its own.
  auto libraryOnly = makeScanner(1)->scan(home + "/Library");
  ASSERT_TRUE(libraryOnly);
  EXPECT_EQ(libraryOnly->bytes(), library.bytes());
  // This Library is not the one under HOME, so its Mail folder is scanned like any other.
  auto other = makeScanner(1)->scan(dir / "elsewhere/Library");
  ASSERT_TRUE(other);
  EXPECT_TRUE(hasChild(*other, "Mail"));
}

INSTANTIATE_TEST_SUITE_P(HomeSpelling, PrivateFolderTest, ::testing::Bool(),
                         [](const auto& caseInfo) { return caseInfo.param ? "trailingSlash" : "plain"; });

TEST(DiskScannerTest, MountedVolumeBelowTheStartContributesNothing) {
  if (!testing::runningAsRoot()) GTEST_SKIP() << "mounting a tmpfs needs root";
  TempDir dir;
  testing::writeBytes(dir / "tree/file", 10);
  testing::makeDirectories(dir / "tree/sub/mnt");
  if (mount("tmpfs", (dir / "tree/sub/mnt").c_str(), "tmpfs", 0, "size=4m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  // Created only after the mount succeeded and destroyed before the temporary folder, which could
  // not be removed with a volume still mounted in it. MNT_DETACH lets the unmount go through even
  // if something there is still open.
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{dir / "tree/sub/mnt"};
  // Written after the mount, so the 1 MiB lands on the tmpfs and would show up in the sizes if the
  // walk crossed over.
  testing::writeBytes(dir / "tree/sub/mnt/payload", 1 << 20);

  auto scanner = makeScanner(4);
  auto root = scanner->scan(dir / "tree");
  ASSERT_TRUE(root);
  const Entry& sub = child(*root, "sub");
  EXPECT_TRUE(sub.children().empty());
  // Counted are tree, file and sub. The mount point is not visited as an item and gets no entry,
  // and leaving it out is not a denial.
  EXPECT_EQ(scanner->count(), 3);
  EXPECT_EQ(scanner->denied(), 0);
  EXPECT_EQ(root->bytes(),
            allocatedBytes(dir / "tree") + allocatedBytes(dir / "tree/file") + allocatedBytes(dir / "tree/sub"));

  // Starting at the mount point itself scans that volume.
  auto mounted = makeScanner(1)->scan(dir / "tree/sub/mnt");
  ASSERT_TRUE(mounted);
  EXPECT_EQ(mounted->children().size(), 1u);
  // ... unless the walk is restricted to the outer device.
  auto restricted = makeScanner(1);
  // The tmpfs has a device number of its own, so with the outer folder's device as the limit the
  // starting item already fails to match and nothing is counted.
  EXPECT_FALSE(restricted->scan(dir / "tree/sub/mnt", std::nullopt, FileIdentity::at(dir / "tree")->device));
  EXPECT_EQ(restricted->count(), 0);
  EXPECT_EQ(restricted->denied(), 0);
}

}  // namespace
}  // namespace volmira
