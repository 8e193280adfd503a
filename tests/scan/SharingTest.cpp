// What removing an item frees on file systems that share blocks between files
// (XFS reflinks, btrfs reflinks and snapshots) and on one that does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "LoopVolume.h"
#include "ScanFixtures.h"
#include "TestSupport.h"
#include "platform/SharingFacts.h"
#include "platform/SnapshotLister.h"
#include "scan/DiskScanner.h"

namespace volmira {
namespace {

using testing::LoopVolume;

constexpr int64_t kMiB = 1 << 20;

enum class Where { xfs, btrfs, plain };

struct Expect {
  std::string path;  // relative to the case's folder; "" is the folder itself
  int64_t freed;     // besides the folders' own bytes, which they always free
};
struct Phase {
  std::string commands;  // run in the case's folder
  std::vector<Expect> expect;
  std::string scanned = "";  // below the case's folder: a btrfs subvolume is a device of its own
};
struct SharingCase {
  const char* label;
  Where where;
  std::vector<Phase> phases;
};

// Random content, so that no file system could share it by chance.
std::string file(const std::string& name, int mib) {
  return "mkdir -p \"$(dirname " + name + ")\" && head -c " + std::to_string(mib * kMiB) + " /dev/urandom > " + name +
         " && ";
}
std::string rewrite(const std::string& name, int mib) {
  return "dd if=/dev/urandom of=" + name + " bs=1M count=" + std::to_string(mib) +
         " seek=2 conv=notrunc status=none && ";
}

const std::vector<SharingCase> kCases = {
    {"PlainFile", Where::xfs, {{file("p", 3), {{"p", 3 * kMiB}, {"", 3 * kMiB}}}}},
    {"FullReflinkPair",
     Where::xfs,
     {{file("pair/a", 8) + "cp --reflink=always pair/a pair/b && ",
       {{"pair/a", 0}, {"pair/b", 0}, {"pair", 8 * kMiB}, {"", 8 * kMiB}}}}},
    {"ReflinkWithFourMiBRewritten",
     Where::xfs,
     {{file("a", 16) + "cp --reflink=always a b && " + rewrite("b", 4),
       {{"a", 4 * kMiB}, {"b", 4 * kMiB}, {"", 8 * kMiB}}}}},
    // Beside a subvolume that is no snapshot: the top level keeps nothing of the pair.
    {"ReflinkPairOnBtrfs",
     Where::btrfs,
     {{"btrfs -q subvolume create plain >/dev/null && " + file("pair/a", 8) + "cp --reflink=always pair/a pair/b && ",
       {{"pair/a", 0}, {"pair/b", 0}, {"pair", 8 * kMiB}}}}},
    {"CloneWhosePartnerLiesOutside",
     Where::xfs,
     {{file("out/e", 4) + "mkdir in && cp --reflink=always out/e in/e && ", {{"in/e", 0}, {"in", 0}, {"", 4 * kMiB}}}}},
    {"HardLinkToAFileOutsideTheFolder",
     Where::xfs,
     {{file("out/h", 2) + "mkdir in && ln out/h in/h && ", {{"in/h", 0}, {"in", 0}, {"out/h", 0}, {"", 2 * kMiB}}}}},
    {"FileOnAFileSystemThatSharesNothing",
     Where::plain,
     {{file("p", 1) + "mkdir in && ln p in/h && ", {{"p", 0}, {"in", 0}, {"", 1 * kMiB}}},
      {"rm in/h && ", {{"p", 1 * kMiB}, {"", 1 * kMiB}}}}},
    {"ClonePairUnderAReadOnlySnapshot",
     Where::btrfs,
     {{"btrfs -q subvolume create sv >/dev/null && " + file("sv/a", 4) + "cp --reflink=always sv/a sv/b && sync && " +
           "btrfs -q subvolume snapshot -r sv snap && ",
       {{"sv/a", 0}, {"sv/b", 0}, {"sv", 0}},
       "sv"}}},
    {"FileUnderAReadOnlySnapshot",
     Where::btrfs,
     {{"btrfs -q subvolume create sv >/dev/null && " + file("sv/s", 8) +
           "sync && btrfs -q subvolume snapshot -r sv snap && ",
       {{"sv/s", 0}, {"sv", 0}},
       "sv"},
      {rewrite("sv/s", 2), {{"sv/s", 2 * kMiB}, {"sv", 2 * kMiB}}, "sv"}}},
};

// What the folders themselves take, below and including `entry`.
int64_t foldersOwnBytes(const Entry& entry) {
  int64_t own = 0;
  for (const Entry& below : testing::allEntries(entry)) {
    if (!below.directory()) continue;
    own += below.bytes();
    for (const Entry& child : below.children()) own -= child.bytes();
  }
  return own;
}

class SharingTest : public ::testing::TestWithParam<SharingCase> {
 protected:
  // Made on first use and kept for the suite: each case runs in a process of its own and needs one kind.
  static LoopVolume& volume(LoopVolume::Kind kind) {
    if (!folder_) folder_ = std::make_unique<testing::TempDir>();
    auto& volume = kind == LoopVolume::Kind::xfs ? xfs_ : btrfs_;
    if (!volume) {
      volume = std::make_unique<LoopVolume>(kind, folder_->path());
      if (!volume->mounted()) std::cout << "skipped on " << volume->root() << ": " << volume->reason() << "\n";
    }
    return *volume;
  }
  static void TearDownTestSuite() {
    xfs_.reset();
    btrfs_.reset();
    folder_.reset();
  }
  static inline std::unique_ptr<testing::TempDir> folder_;
  static inline std::unique_ptr<LoopVolume> xfs_;
  static inline std::unique_ptr<LoopVolume> btrfs_;
};

TEST_P(SharingTest, FreedBytesFollowWhatTheBlocksAreSharedWith) {
  const SharingCase& c = GetParam();
  std::string base;
  testing::TempDir plain;
  if (c.where == Where::plain) {
    base = plain.path();
  } else {
    LoopVolume& mounted = volume(c.where == Where::xfs ? LoopVolume::Kind::xfs : LoopVolume::Kind::btrfs);
    if (!mounted.mounted()) GTEST_SKIP() << mounted.reason();
    base = mounted.root();
  }
  const std::string folder = base + "/" + c.label;
  testing::makeDirectories(folder);
  for (const Phase& phase : c.phases) {
    // Written-back extents are what the file systems report as shared.
    auto setup = testing::runCommand("cd " + testing::shellQuoted(folder) + " && " + phase.commands + "sync 2>&1");
    ASSERT_EQ(setup.status, 0) << setup.output;
    DiskScanner scanner(std::make_shared<StopFlag>(), {});
    auto root = scanner.scan(phase.scanned.empty() ? folder : folder + "/" + phase.scanned);
    ASSERT_TRUE(root);
    for (const Expect& expect : phase.expect) {
      const std::string path = expect.path.empty() ? folder : folder + "/" + expect.path;
      auto entry = testing::findEntry(*root, path);
      ASSERT_TRUE(entry) << path;
      EXPECT_EQ(entry->freedBytes(), expect.freed + foldersOwnBytes(*entry)) << path << "\n"
                                                                             << testing::dumpTree(*root);
      EXPECT_EQ(entry->sharedBytes(), entry->bytes() - entry->freedBytes());
    }
  }
}

TEST_F(SharingTest, ReadOnlySubvolumesAreListedAsSnapshotsWithTheirDates) {
  LoopVolume& btrfs = volume(LoopVolume::Kind::btrfs);
  if (!btrfs.mounted()) GTEST_SKIP() << btrfs.reason();
  const std::string folder = btrfs.root() + "/listed";
  const auto before = std::time(nullptr);
  auto made = testing::runCommand("mkdir -p " + folder + " && cd " + folder +
                                  " && btrfs -q subvolume create data >/dev/null && btrfs -q subvolume create writable"
                                  " >/dev/null && btrfs -q subvolume snapshot -r data snap 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  const auto after = std::time(nullptr);
  auto lister = platform::systemSnapshotLister();
  // Asked from inside one subvolume, the lister still finds the snapshots beside it on the same file system.
  auto listing = lister->list({folder + "/data"});
  EXPECT_TRUE(listing.available);
  std::vector<std::string> names;
  for (const auto& snapshot : listing.snapshots) {
    names.push_back(snapshot.name);
    if (snapshot.name == folder + "/snap") {
      // The kernel stamps it with its coarse clock, which may lag time() by a tick across a second's turn.
      EXPECT_GE(snapshot.createdSeconds, before - 1);
      EXPECT_LE(snapshot.createdSeconds, after);
    }
  }
  EXPECT_NE(std::find(names.begin(), names.end(), folder + "/snap"), names.end()) << ::testing::PrintToString(names);
  EXPECT_EQ(std::find(names.begin(), names.end(), folder + "/writable"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), folder + "/data"), names.end());
  // Found without privileges, as the application runs.
  if (testing::runningAsRoot()) {
    testing::openToEveryone(folder + "/data");
    auto asUser = testing::runProcess(
        testing::unprivileged(std::string(SCAN_PROBE_BINARY) + " snapshots " + testing::shellQuoted(folder + "/data")));
    EXPECT_EQ(asUser.status, 0) << asUser.err;
    EXPECT_NE(asUser.out.find("available\n"), std::string::npos) << asUser.out;
    EXPECT_NE(asUser.out.find(folder + "/snap "), std::string::npos) << asUser.out << asUser.err;
  }

  testing::TempDir plain;
  EXPECT_FALSE(lister->list({plain.path()}).available);
}

// The facts an extent map implies, on any machine.
TEST(SharingFactsTest, ExtentMapsGiveTheirPrivateBytesAndTheirFamily) {
  using platform::Extent;
  auto facts = [](std::vector<Extent> extents, int64_t allocated) {
    platform::SharingFactsBuilder builder;
    for (const Extent& extent : extents) builder.add(extent);
    return builder.facts(allocated);
  };
  const auto pair = facts({{4096, 8192, true}, {65536, 4096, true}}, 12288);
  const auto sameList = facts({{4096, 8192, true}, {65536, 4096, true}}, 12288);
  const auto otherList = facts({{4096, 8192, true}, {69632, 4096, true}}, 12288);
  EXPECT_TRUE(pair.known);
  EXPECT_EQ(pair.privateBytes, 0);
  EXPECT_NE(pair.cloneFamily, 0u);
  EXPECT_EQ(pair.cloneFamily, sameList.cloneFamily);
  EXPECT_NE(pair.cloneFamily, otherList.cloneFamily);
  // Partly rewritten: its own blocks are free to go, and it belongs to no family.
  const auto rewritten = facts({{4096, 8192, true}, {90112, 4096, false}}, 12288);
  EXPECT_EQ(rewritten.privateBytes, 4096);
  EXPECT_EQ(rewritten.cloneFamily, 0u);
  // More shared than allocated (preallocation, compression) never goes below nothing.
  EXPECT_EQ(facts({{0, 16384, true}}, 4096).privateBytes, 0);
  // No extents: a file without data blocks shares nothing.
  const auto empty = facts({}, 0);
  EXPECT_TRUE(empty.known);
  EXPECT_EQ(empty.cloneFamily, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SharingTest, ::testing::ValuesIn(kCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

}  // namespace
}  // namespace volmira
