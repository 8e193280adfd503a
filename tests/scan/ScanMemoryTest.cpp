// Memory of a scan: proportional to the tree whatever its depth, and a scan
// that runs out of memory fails cleanly, frees what it built and leaves the
// scanner usable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ScanFixtures.h"
#include "TestSupport.h"
#include "scan/DiskScanner.h"
#include "scan/EntryStorage.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VOLMIRA_SHADOW_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VOLMIRA_SHADOW_SANITIZER 1
#endif
#endif

namespace volmira {
namespace {

using testing::shellQuoted;
using testing::TempDir;

#if defined(VOLMIRA_SHADOW_SANITIZER) || !defined(__linux__)
// The address and thread sanitizers reserve far more address space than any
// limit allows, and macOS does not enforce the limit.
constexpr bool kAddressLimitsWork = false;
#else
constexpr bool kAddressLimitsWork = true;
#endif

struct Peak {
  long long count = -1;
  long long kib = -1;
};

// Scans `path` in a child process (limited to 2 GiB of address space where
// that works, so that a runaway scan fails instead of taking the machine).
Peak scanPeak(const std::string& path) {
  const std::string limit = kAddressLimitsWork ? "ulimit -v 2097152; " : "";
  auto run =
      testing::runProcess(limit + "exec " + shellQuoted(SCAN_PROBE_BINARY) + " peak " + shellQuoted(path) + " 8");
  Peak peak;
  if (run.status != 0 || std::sscanf(run.out.c_str(), "count %lld\npeak %lld", &peak.count, &peak.kib) != 2)
    ADD_FAILURE() << "probe failed with status " << run.status << ": " << run.err;
  return peak;
}

TEST(ScanMemoryTest, DeepLongNamedTreeTakesNoMoreThanAShallowOne) {
  TempDir dir;
  constexpr int kLevels = 6000;
  const std::string name(255, 'n');
  testing::makeDirectories(dir / "deep");
  testing::RemoveOnExit cleanup(dir / "deep");
  testing::makeDeepChain(dir / "deep", name, kLevels);
  // The same number of folders with names as long, side by side.
  testing::makeDirectories(dir / "flat");
  for (int i = 0; i < kLevels; ++i) {
    const std::string number = std::to_string(i);
    ASSERT_EQ(mkdir((dir / ("flat/" + number + name.substr(number.size()))).c_str(), 0755), 0);
  }

  const Peak deep = scanPeak(dir / "deep");
  const Peak flat = scanPeak(dir / "flat");
  EXPECT_EQ(deep.count, kLevels + 1);
  EXPECT_EQ(flat.count, kLevels + 1);
  // Whole paths per folder would take 4.6 GB here.
  EXPECT_LE(deep.kib, 2 * flat.kib) << "deep " << deep.kib << " KiB, flat " << flat.kib << " KiB";
}

TEST(ScanMemoryTest, CheckUnderAnAddressSpaceLimitFailsCleanly) {
  if (!kAddressLimitsWork) GTEST_SKIP() << "address-space limits do not apply here (a sanitizer or macOS)";
  TempDir dir;
  testing::makeDirectories(dir / "empty");
  for (int d = 0; d < 200; ++d)
    for (int f = 0; f < 250; ++f)
      testing::writeFile(dir / ("tree/d" + std::to_string(d) + "/file-with-a-longer-name-" + std::to_string(f)), "");
  auto check = [&](long kib, const std::string& path) {
    const std::string limit = kib > 0 ? "ulimit -v " + std::to_string(kib) + "; " : "";
    return testing::runProcess(limit + "exec " + shellQuoted(VOLMIRA_BINARY) + " --check " + shellQuoted(path));
  };
  const std::string expected = check(0, dir / "tree").out;
  ASSERT_EQ(expected.rfind("Scanned 50201 entries, ", 0), 0u) << expected;

  // The smallest limit under which the program starts and scans an empty folder.
  long start = 0;
  for (long kib = 16384; kib <= (1l << 20) && start == 0; kib += 8192)
    if (check(kib, dir / "empty").status == 0) start = kib;
  if (start == 0) GTEST_SKIP() << "the program does not start under any limit up to 1 GiB";

  int failures = 0;
  int successes = 0;
  for (long kib = start; kib <= start + (512l << 10) && successes < 2; kib += 16384) {
    auto run = check(kib, dir / "tree");
    if (run.status == 0) {
      EXPECT_EQ(run.out, expected) << kib << " KiB";
      ++successes;
    } else {
      EXPECT_EQ(run.status, 1) << kib << " KiB: " << run.err;
      EXPECT_EQ(run.out, "Scan failed\n") << kib << " KiB";
      ++failures;
    }
  }
  EXPECT_GT(failures, 0);
  EXPECT_GT(successes, 0);
}

// A rescan of one folder spliced into the tree, as the model does, shares
// every other subtree with the first scan's; the first tree is read on
// another thread while the rescan builds, dropped on a third, and the second
// tree still reads whole. Once both are gone, every node block is returned.
TEST(ScanMemoryTest, TreesShareSubtreesAcrossScansAndThreadsAndFreeWhatDies) {
  TempDir dir;
  for (int d = 0; d < 24; ++d)
    for (int f = 0; f < 150; ++f)
      testing::writeBytes(dir / ("tree/d" + std::to_string(d) + "/s/file-" + std::to_string(f)), f % 3 ? 0 : 600);
  const std::string rescanned = dir / "tree/d7";
  auto scan = [](const std::string& path) {
    DiskScanner scanner(std::make_shared<StopFlag>(), nullptr);
    scanner.setThreadCount(8);
    return scanner.scan(path);
  };
  int64_t blocksBefore = 0;
  std::optional<Entry> first;
  std::optional<Entry> second;
  std::string firstDump;
  // On threads of their own, so that their current blocks go when they end.
  std::thread([&] {
    blocksBefore = testing::liveNodeBlocks();
    first = scan(dir / "tree");
  }).join();
  ASSERT_TRUE(first);
  firstDump = testing::dumpTree(*first);

  std::atomic<bool> built{false};
  int reads = 0;
  bool readsAgreed = true;
  std::thread reader([&] {
    do {
      readsAgreed = readsAgreed && testing::dumpTree(*first) == firstDump;
      ++reads;
    } while (!built.load());
  });
  std::thread([&] {
    std::optional<Entry> fresh = scan(rescanned);
    ASSERT_TRUE(fresh);
    std::vector<Entry> children(first->children().begin(), first->children().end());
    for (Entry& child : children)
      if (child.hasPath(rescanned)) child = fresh->withName(child.name());
    second = first->withChildren(std::move(children), first->bytes());
  }).join();
  built = true;
  reader.join();
  EXPECT_TRUE(readsAgreed) << reads << " reads";
  ASSERT_TRUE(second);

  size_t shared = 0;
  for (size_t i = 0; i < second->children().size(); ++i) {
    const bool same = second->children()[i].sameNode(first->children()[i]);
    EXPECT_EQ(same, !second->children()[i].hasPath(rescanned)) << second->children()[i].path();
    shared += same;
  }
  EXPECT_EQ(shared, 23u);
  std::thread([&] { first.reset(); }).join();
  EXPECT_EQ(testing::dumpTree(*second), firstDump);
  second.reset();
  EXPECT_EQ(testing::liveNodeBlocks(), blocksBefore);
}

class OutOfMemoryTest : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Threads, OutOfMemoryTest, ::testing::Values(1, 8),
                         [](const auto& caseInfo) { return "threads" + std::to_string(caseInfo.param); });

// One node allocation fails after a given number of others, at every stage
// of the scan in turn: the scan returns nothing, frees everything it built,
// and the next scan is whole.
TEST_P(OutOfMemoryTest, FailedScanFreesItsPartsAndTheNextIsWhole) {
  TempDir dir;
  for (int d = 0; d < 12; ++d) {
    const std::string folder = dir / ("tree/d" + std::to_string(d));
    for (int s = 0; s < 3; ++s)
      for (int f = 0; f < 20; ++f)
        testing::writeBytes(folder + "/s" + std::to_string(s) + "/f" + std::to_string(f), 10 * f);
    testing::hardLink(folder + "/s0/f5", dir / ("tree/d" + std::to_string((d + 5) % 12) + "-link"));
  }
  testing::makeDirectories(dir / "tree/empty");
  testing::symbolicLink("d0", dir / "tree/link");
  testing::ReferenceScan reference;
  auto expectedRoot = reference.scan(dir / "tree");
  ASSERT_TRUE(expectedRoot);
  const std::string expected =
      testing::dumpScan(expectedRoot, reference.count, reference.denied, reference.deniedPaths);

  auto attempt = [&](std::optional<int64_t> allowed) -> std::optional<std::string> {
    std::optional<std::string> dump;
    bool failed = false;
    int64_t blocksBefore = 0;
    // On a thread of its own, so that its current blocks go when it ends.
    std::thread worker([&] {
      blocksBefore = testing::liveNodeBlocks();
      DiskScanner scanner(std::make_shared<StopFlag>(), nullptr);
      scanner.setThreadCount(GetParam());
      testing::failNodeAllocationAfter(allowed);
      std::optional<Entry> root = scanner.scan(dir / "tree");
      testing::failNodeAllocationAfter(std::nullopt);
      failed = scanner.failed();
      if (root) dump = testing::dumpScan(root, scanner.count(), scanner.denied(), scanner.deniedPaths());
    });
    worker.join();
    EXPECT_EQ(testing::liveNodeBlocks(), blocksBefore) << "allowed " << allowed.value_or(-1);
    EXPECT_EQ(failed, !dump) << "allowed " << allowed.value_or(-1);
    return dump;
  };

  // The fewest allocations a whole scan needs; every smaller budget fails.
  int64_t enough = 1;
  while (!attempt(enough)) enough *= 2;
  int64_t tooFew = enough / 2 - 1;
  while (enough - tooFew > 1) {
    const int64_t middle = tooFew + (enough - tooFew) / 2;
    (attempt(middle) ? enough : tooFew) = middle;
  }
  for (int64_t allowed : {int64_t{0}, int64_t{1}, int64_t{2}, enough - 1}) EXPECT_FALSE(attempt(allowed)) << allowed;
  EXPECT_EQ(attempt(enough), expected);
  EXPECT_EQ(attempt(std::nullopt), expected);
}

}  // namespace
}  // namespace volmira
