#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "DuplicateFixtures.h"
#include "TestSupport.h"
#include "analysis/Duplicates.h"
#include "platform/WorkerPool.h"

namespace volmira {
namespace {

using testing::describe;
using testing::scanTree;
using testing::TempDir;
using testing::writeFile;

std::vector<std::string> pathsOf(const DuplicateGroup& group) {
  std::vector<std::string> paths;
  for (const Entry& entry : group.entries) paths.push_back(entry.path());
  return paths;
}

// The same tree with the pool's thread count, one thread and more threads
// than buckets: the groups must not depend on them.
const DuplicateSearchOptions kSettings[] = {{0}, {1}, {3}, {8}};

std::vector<DuplicateGroup> find(const Entry& root, const DuplicateSearchOptions& options = {}) {
  StopFlag control;
  return findDuplicates(root, control, nullptr, options);
}

TEST(FindDuplicates, NothingToCompare) {
  TempDir dir;
  writeFile(dir / "single", "same");
  writeFile(dir / "tree/a", "1");
  writeFile(dir / "tree/b", "22");
  writeFile(dir / "tree/sub/c", "333");
  writeFile(dir / "tree/sub/d", "4444");
  for (const std::string& root : {dir / "single", dir / "tree"}) {
    StopFlag control;
    int calls = 0;
    std::vector<DuplicateGroup> groups = findDuplicates(scanTree(root), control, [&](int64_t, int64_t) { ++calls; });
    EXPECT_TRUE(groups.empty()) << root;
    // Files of a unique length are not read, so nothing is reported.
    EXPECT_EQ(calls, 0) << root;
  }
}

TEST(FindDuplicates, GroupsIdenticalFilesOnlyByLengthAndContent) {
  TempDir dir;
  std::string same(5000, 's');
  std::string other1 = same;
  other1[0] = 'a';
  std::string other2 = same;
  other2[4999] = 'b';
  writeFile(dir / "one", same);
  writeFile(dir / "sub/two", same);
  writeFile(dir / "sub/deeper/three", same);
  writeFile(dir / "other1", other1);
  writeFile(dir / "sub/other2", other2);
  writeFile(dir / "lonely-pair/x", "xy");
  writeFile(dir / "lonely-pair/y", "yx");
  Entry root = scanTree(dir.path());

  std::vector<std::string> expectedOrder;
  for (const std::string& path : testing::visitOrder(root)) {
    if (path.ends_with("/one") || path.ends_with("/two") || path.ends_with("/three")) expectedOrder.push_back(path);
  }
  for (const DuplicateSearchOptions& options : kSettings) {
    std::vector<DuplicateGroup> groups = find(root, options);
    ASSERT_EQ(groups.size(), 1u) << ::testing::PrintToString(describe(groups));
    const DuplicateGroup& group = groups[0];
    EXPECT_EQ(group.id, "5000:" + *fileHash(dir / "one", StopFlag()));
    EXPECT_EQ(group.logicalSize, 5000);
    EXPECT_EQ(pathsOf(group), expectedOrder);
    EXPECT_EQ(group.estimate(), 2 * group.entries[0].bytes());
  }
}

TEST(FindDuplicates, HardLinksCountOnceAndTheFirstVisitedLinkRepresentsThem) {
  TempDir dir;
  std::string content(3000, 'h');
  writeFile(dir / "a/original", content);
  testing::hardLink(dir / "a/original", dir / "b/link");
  writeFile(dir / "c/copy", content);
  writeFile(dir / "pair/first", "linked only");
  testing::hardLink(dir / "pair/first", dir / "pair/second");
  Entry root = scanTree(dir.path());

  std::vector<std::string> order = testing::visitOrder(root);
  auto position = [&](const std::string& path) { return std::find(order.begin(), order.end(), path) - order.begin(); };
  std::string firstLink = position(dir / "a/original") < position(dir / "b/link") ? dir / "a/original" : dir / "b/link";
  std::vector<std::string> expected = {firstLink, dir / "c/copy"};
  if (position(dir / "c/copy") < position(firstLink)) std::swap(expected[0], expected[1]);

  for (const DuplicateSearchOptions& options : kSettings) {
    std::vector<DuplicateGroup> groups = find(root, options);
    // Two names of one file are not two copies.
    ASSERT_EQ(groups.size(), 1u) << ::testing::PrintToString(describe(groups));
    EXPECT_EQ(pathsOf(groups[0]), expected);
  }
}

TEST(FindDuplicates, EmptyFilesAndSymbolicLinksNeverAppear) {
  TempDir dir;
  writeFile(dir / "empty1", "");
  writeFile(dir / "empty2", "");
  writeFile(dir / "real", "target content");
  writeFile(dir / "copy", "target content");
  testing::symbolicLink(dir / "real", dir / "link1");
  testing::symbolicLink(dir / "real", dir / "link2");
  testing::symbolicLink("target content", dir / "dangling-with-equal-length");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  Entry root = scanTree(dir.path());
  for (const DuplicateSearchOptions& options : kSettings) {
    std::vector<DuplicateGroup> groups = find(root, options);
    ASSERT_EQ(groups.size(), 1u) << ::testing::PrintToString(describe(groups));
    std::vector<std::string> paths = pathsOf(groups[0]);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{dir / "copy", dir / "real"}));
  }
}

TEST(FindDuplicates, GroupsAreSortedByEstimateLargestFirst) {
  TempDir dir;
  for (int copy = 0; copy < 2; ++copy) writeFile(dir / ("big" + std::to_string(copy)), std::string(200000, 'b'));
  for (int copy = 0; copy < 5; ++copy) writeFile(dir / ("many" + std::to_string(copy)), std::string(70000, 'm'));
  for (int copy = 0; copy < 3; ++copy) writeFile(dir / ("small" + std::to_string(copy)), "tiny");
  std::vector<DuplicateGroup> groups = find(scanTree(dir.path()));
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_TRUE(groups[0].id.starts_with("70000:"));
  EXPECT_TRUE(groups[1].id.starts_with("200000:"));
  EXPECT_TRUE(groups[2].id.starts_with("4:"));
  EXPECT_TRUE(std::is_sorted(groups.begin(), groups.end(),
                             [](const auto& a, const auto& b) { return a.estimate() > b.estimate(); }));
}

TEST(FindDuplicates, FileChangedWhileHashedIsLeftOut) {
  TempDir dir;
  for (const char* name : {"a", "b", "c"}) writeFile(dir / name, "shared content");
  Entry root = scanTree(dir.path());
  for (bool append : {false, true}) {
    for (const DuplicateSearchOptions& options : kSettings) {
      testing::ChangeAfterRead change(dir / "b", append);
      std::vector<DuplicateGroup> groups = find(root, options);
      ASSERT_EQ(groups.size(), 1u);
      std::vector<std::string> paths = pathsOf(groups[0]);
      std::sort(paths.begin(), paths.end());
      EXPECT_EQ(paths, (std::vector<std::string>{dir / "a", dir / "c"}));
    }
    writeFile(dir / "b", "shared content");
  }
}

TEST(FindDuplicates, ProgressCountsEveryCandidateOnTheCallingThread) {
  TempDir dir;
  // 6 files share a length: 3 copies, 2 that differ early, 1 that differs late.
  std::string base(100000, 'p');
  for (const char* name : {"c1", "c2", "c3"}) writeFile(dir / name, base);
  std::string early = base, late = base;
  early[10] = 'e';
  late[99990] = 'l';
  writeFile(dir / "early1", early);
  early[11] = 'f';
  writeFile(dir / "early2", early);
  writeFile(dir / "late", late);
  writeFile(dir / "unique-length", "u");
  Entry root = scanTree(dir.path());
  for (const DuplicateSearchOptions& options : kSettings) {
    StopFlag control;
    std::vector<std::pair<int64_t, int64_t>> calls;
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    std::vector<DuplicateGroup> groups = findDuplicates(
        root, control,
        [&](int64_t done, int64_t total) {
          elsewhere = elsewhere || std::this_thread::get_id() != caller;
          calls.push_back({done, total});
        },
        options);
    EXPECT_EQ(groups.size(), 1u);
    EXPECT_FALSE(elsewhere);
    ASSERT_FALSE(calls.empty());
    using Report = std::pair<int64_t, int64_t>;
    EXPECT_EQ(calls.front(), Report(1, 6));  // the first file always reports
    EXPECT_EQ(calls.back(), Report(6, 6));
    for (size_t i = 1; i < calls.size(); ++i) EXPECT_LT(calls[i - 1].first, calls[i].first);
  }
}

TEST(FindDuplicates, StoppedControlYieldsNoGroups) {
  TempDir dir;
  for (int i = 0; i < 40; ++i)
    writeFile(dir / ("f" + std::to_string(i)), std::string(50000, static_cast<char>('a' + i % 4)));
  Entry root = scanTree(dir.path());
  ASSERT_EQ(find(root).size(), 4u);
  for (const DuplicateSearchOptions& options : kSettings) {
    StopFlag before;
    before.stop();
    int calls = 0;
    EXPECT_TRUE(findDuplicates(
                    root, before, [&](int64_t, int64_t) { ++calls; }, options)
                    .empty());
    EXPECT_EQ(calls, 0);

    // Stopping from the first progress report, while files are still being read.
    StopFlag during;
    EXPECT_TRUE(findDuplicates(
                    root, during, [&](int64_t, int64_t) { during.stop(); }, options)
                    .empty());
  }
}

// Near-duplicates: equal lengths whose contents differ only at the start, in
// the middle or at the end, from one byte to several chunks.
TEST(FindDuplicates, SameGroupsAsThePlainAlgorithmOnNearDuplicates) {
  TempDir dir;
  const int64_t lengths[] = {1, 2, 100, 4096, 8193, 32768, 32769, 100000, 1048576 + 3, 3 * 1048576};
  int fileNumber = 0;
  for (int64_t length : lengths) {
    std::string base(static_cast<size_t>(length), '\0');
    for (int64_t i = 0; i < length; ++i) base[static_cast<size_t>(i)] = static_cast<char>((i * 7 + length) % 251);
    const size_t positions[] = {0, static_cast<size_t>(length / 2), static_cast<size_t>(length - 1)};
    for (int variant = 0; variant < 4; ++variant) {
      std::string content = base;
      if (variant > 0) content[positions[variant - 1]] ^= 0x5A;
      // Variant 0 gets 3 copies, the others 1 or 2 (so some are unique).
      int copies = variant == 0 ? 3 : variant % 2 + 1;
      for (int copy = 0; copy < copies; ++copy) {
        std::string folder = "d" + std::to_string(fileNumber % 5) + "/e" + std::to_string(fileNumber % 3);
        writeFile(dir / (folder + "/f" + std::to_string(fileNumber++)), content);
      }
    }
    std::string linked = dir / ("links/l" + std::to_string(length));
    writeFile(linked, base);
    testing::hardLink(linked, linked + "-again");
  }
  // A wide family: more distinct contents of one length than are compared
  // byte by byte alone, differing on both sides of chunk boundaries, with
  // two copies of the original and pairs among the look-alikes.
  const size_t wide = 600000;
  std::string original(wide, '\0');
  for (size_t i = 0; i < wide; ++i) original[i] = static_cast<char>((i * 13 + 5) % 241);
  for (int variant = 0; variant < 24; ++variant) {
    std::string content = original;
    content[wide / 2 - 12 + static_cast<size_t>(variant / 2 * 2)] ^= 0x21;
    if (variant % 6 == 5) content[wide - 1 - static_cast<size_t>(variant)] ^= 0x42;
    writeFile(dir / ("wide/v" + std::to_string(variant)), content);
  }
  writeFile(dir / "wide/copy1", original);
  writeFile(dir / "wide/copy2", original);
  // A crowd: more files of one length than are compared side by side, in
  // runs of copies and look-alikes at the start, middle and end.
  const size_t crowd = 3000;
  for (int file = 0; file < 300; ++file) {
    std::string content(crowd, 'c');
    const size_t positions[] = {0, crowd / 2, crowd - 1};
    if (file % 4 != 0) content[positions[file % 4 - 1]] = static_cast<char>('0' + file % 9);
    writeFile(dir / ("crowd/" + std::to_string(file % 7) + "/f" + std::to_string(file)), content);
  }
  Entry root = scanTree(dir.path());
  std::vector<std::string> expected = describe(testing::referenceDuplicates(root));
  ASSERT_FALSE(expected.empty());
  for (const DuplicateSearchOptions& options : kSettings) {
    EXPECT_EQ(describe(find(root, options)), expected) << options.threads << " threads";
  }
}

// Large files that split on both sides of chunk boundaries (once into two
// groups mid-way), and look-alikes that the middle and last blocks set apart
// before any reading.
TEST(FindDuplicates, LargeFilesSplitMidwayGroupAsThePlainAlgorithm) {
  TempDir dir;
  const size_t length = (9u << 20) + 5;
  std::string base(length, '\0');
  for (size_t i = 0; i < length; ++i) base[i] = static_cast<char>((i * 31 + i / 4099) % 253);
  const size_t chunk = 256u << 10;  // the largest a class reads at once
  const size_t positions[] = {0, chunk - 1, chunk, 3 * chunk + 17, length / 2, length - 1};
  int fileNumber = 0;
  auto write = [&](const std::string& content, int copies) {
    for (int copy = 0; copy < copies; ++copy, ++fileNumber)
      writeFile(dir / ("d" + std::to_string(fileNumber % 3) + "/f" + std::to_string(fileNumber)), content);
  };
  write(base, 3);
  for (size_t position : positions) {
    std::string content = base;
    content[position] ^= 0x11;
    // The variant past the second chunk boundary has a copy of its own: the class splits into two groups.
    write(content, position == 3 * chunk + 17 ? 2 : 1);
  }
  Entry root = scanTree(dir.path());
  std::vector<std::string> expected = describe(testing::referenceDuplicates(root));
  ASSERT_EQ(expected.size(), 2u);
  for (const DuplicateSearchOptions& options : kSettings) {
    EXPECT_EQ(describe(find(root, options)), expected) << options.threads << " threads";
  }
}

// A large set's digest computed by another thread beside its comparison, as
// on a machine with threads to spare: the set splitting late (the part
// without the digested file starts its digest again), the digested file
// itself left alone, and that file changing between the comparison and the
// digest (another file of the group gives the digest) all give the groups
// and digests of the plain algorithm.
TEST(FindDuplicates, DigestsComputedBesideTheComparisonGroupAsThePlainAlgorithm) {
  if (platform::WorkerPool::shared().threadCount() < 2) GTEST_SKIP() << "needs a second worker thread";
  TempDir dir;
  const size_t length = (1u << 20) + 5;
  std::string base(length, '\0');
  for (size_t i = 0; i < length; ++i) base[i] = static_cast<char>((i * 29 + i / 8191) % 251);
  // Past the first chunks, and away from the middle and last blocks compared first.
  auto differing = [&](size_t position) {
    std::string content = base;
    content[position] ^= 0x3C;
    return content;
  };
  const std::string late = differing(length / 4 * 3), later = differing(length / 8 * 7);
  for (int i = 0; i < 6; ++i) writeFile(dir / ("d" + std::to_string(i % 2) + "/f" + std::to_string(i)), base);
  Entry root = scanTree(dir.path());
  const std::vector<std::string> visited = testing::visitOrder(root);
  ASSERT_EQ(visited.size(), 6u);

  struct Case {
    const char* what;
    std::vector<const std::string*> contents;  // by visit order: the first visited file is the one digested
    bool firstChanges;
  };
  const Case cases[] = {
      {"a pair splits off late", {&base, &base, &late, &base, &late, &later}, false},
      {"the digested file is left alone", {&later, &base, &base, &late, &base, &late}, false},
      {"the digested file changes after its comparison", {&base, &base, &base, &late, &late, &later}, true},
  };
  struct LaneWait {
    LaneWait() { testing::setLaneWait(true); }
    ~LaneWait() { testing::setLaneWait(false); }
  } wait;
  for (const Case& test : cases) {
    for (size_t i = 0; i < visited.size(); ++i) writeFile(visited[i], *test.contents[i]);
    std::optional<testing::ChangeAfterRead> change;
    if (test.firstChanges) change.emplace(visited[0]);
    const std::vector<std::string> expected = describe(testing::referenceDuplicates(root));
    ASSERT_EQ(expected.size(), 2u) << test.what;
    for (int threads : {0, 3, 8}) {
      const int64_t before = testing::lanesHandedOver();
      EXPECT_EQ(describe(find(root, {threads, 64 << 10})), expected) << test.what << ", " << threads << " threads";
      EXPECT_GT(testing::lanesHandedOver(), before) << test.what << ", " << threads << " threads";
    }
  }
}

// Files whose full path is longer than the path limit are read relative to
// their folder, so depth does not matter.
TEST(FindDuplicates, FilesBeyondThePathLimitAreCompared) {
  TempDir dir;
  const std::string content(5000, 'd');
  writeFile(dir / "top", content);
  int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string deep = dir.path();
  for (int level = 0; level < 2100; ++level) {
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(next, 0);
    ::close(fd);
    fd = next;
    deep += "/d";
  }
  for (const char* name : {"a", "b"}) {
    const int file = ::openat(fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(file);
  }
  ::close(fd);
  ASSERT_GT(deep.size(), static_cast<size_t>(PATH_MAX));
  Entry root = scanTree(dir.path());
  for (const DuplicateSearchOptions& options : kSettings) {
    std::vector<DuplicateGroup> groups = find(root, options);
    ASSERT_EQ(groups.size(), 1u) << options.threads << " threads";
    std::vector<std::string> paths = pathsOf(groups[0]);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{deep + "/a", deep + "/b", dir / "top"}));
    EXPECT_EQ(groups[0].id, "5000:" + *fileHash(dir / "top", StopFlag()));
  }
  // Deeper than nftw can remove.
  EXPECT_EQ(std::system(("rm -rf '" + dir.path() + "/d'").c_str()), 0);
}

// With every descriptor taken, the comparison waits until some are given back
// and then finds exactly what it finds at any limit.
TEST(FindDuplicates, RunningOutOfDescriptorsWaitsInsteadOfDroppingFiles) {
  TempDir dir;
  for (int group = 0; group < 12; ++group) {
    const std::string content(static_cast<size_t>(1000 + 700 * group) * (group % 3 + 1),
                              static_cast<char>('a' + group));
    for (int copy = 0; copy < 2 + group % 3; ++copy)
      writeFile(dir / ("g" + std::to_string(group % 4) + "/f" + std::to_string(group) + "-" + std::to_string(copy)),
                content);
    std::string other = content;
    other[other.size() / 2] ^= 1;
    writeFile(dir / ("o/f" + std::to_string(group)), other);
  }
  Entry root = scanTree(dir.path());
  const std::vector<std::string> expected = describe(testing::referenceDuplicates(root));
  ASSERT_EQ(expected.size(), 12u);
  ASSERT_EQ(describe(find(root)), expected);  // also starts the worker pool's threads while descriptors are left

  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  low.rlim_cur = std::min<rlim_t>(64, saved.rlim_max);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  for (const DuplicateSearchOptions& options : kSettings) {
    std::vector<DuplicateGroup> groups;
    std::promise<void> go;
    std::thread finder([&, ready = go.get_future()]() mutable {
      ready.wait();
      groups = find(root, options);
    });
    std::vector<int> taken;
    for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0; fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC))
      taken.push_back(fd);
    go.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // not a timing: either order must give the same groups
    for (int fd : taken) ::close(fd);
    finder.join();
    EXPECT_EQ(describe(groups), expected) << options.threads << " threads";
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
}  // namespace volmira
