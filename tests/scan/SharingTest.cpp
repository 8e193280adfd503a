// What removing a folder frees, set against the truth: each layout is made on a
// loop-mounted XFS or btrfs image, scanned and checked for sharing as the
// window does, then the folder is deleted and the change of available space
// measured. "Frees at least" must never promise more than came back; where
// every file sharing the blocks lies inside and no snapshot exists, "likely"
// must be close to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "LoopVolume.h"
#include "ScanFixtures.h"
#include "TestSupport.h"
#include "platform/SnapshotLister.h"
#include "scan/DiskScanner.h"
#include "scan/sharing/SharingCheck.h"
#include "scan/sharing/SharingSweep.h"

namespace volmira {
namespace {

using testing::LoopVolume;

constexpr int64_t kMiB = 1 << 20;

enum class Where { xfs, btrfs, zstd };

struct Layout {
  const char* label;
  std::vector<Where> on;
  // Run in the case's folder; the folder scanned and deleted is "t" below it.
  std::string commands;
  // Every file sharing blocks with "t" lies inside it and no snapshot exists: likely ≈ freed.
  bool likelyIsExact;
  // Scanned as the unprivileged user 65534.
  bool unprivileged = false;
  // "outside": "t" is scanned below another mount of the same file system, made
  // by the commands at $OUTSIDE (a folder on another file system).
  std::string mountedAs = "";
  bool snapshotsHidden = false;
};

// Random content, so that no file system could share or compress it by chance.
std::string file(const std::string& name, int mib) {
  return "mkdir -p \"$(dirname " + name + ")\" && head -c " + std::to_string(mib * kMiB) + " /dev/urandom > " + name +
         " && ";
}
std::string rewrite(const std::string& name, int mib) {
  return "dd if=/dev/urandom of=" + name + " bs=1M count=" + std::to_string(mib) +
         " seek=2 conv=notrunc status=none && ";
}
std::string reflink(const std::string& from, const std::string& to) {
  return "cp --reflink=always " + from + " " + to + " && ";
}
// `mib` MiB of `from` from `offset` MiB on into `to` at the same offset.
std::string partReflink(const std::string& from, const std::string& to, int offset, int mib) {
  const std::string at = std::to_string(offset * kMiB);
  return "xfs_io -f -c \"reflink " + from + " " + at + " " + at + " " + std::to_string(mib * kMiB) + "\" " + to +
         " >/dev/null && ";
}

const std::vector<Layout> kLayouts = {
    {"ReadmeExample",
     {Where::xfs, Where::btrfs},
     file("t/a", 64) + reflink("t/a", "t/b") + rewrite("t/b", 4) + file("t/c", 16) + reflink("t/c", "t/d"),
     true},
    {"ThirdFileSharesThroughAnotherList",
     {Where::xfs, Where::btrfs},
     file("t/a", 16) + reflink("t/a", "t/b") + reflink("t/a", "c") + rewrite("c", 4),
     false},
    {"ReflinkOfPartOfAFile", {Where::xfs, Where::btrfs}, file("t/a", 16) + partReflink("t/a", "t/b", 4, 4), true},
    {"TwoHalfReflinks",
     {Where::xfs, Where::btrfs},
     file("t/a", 32) + partReflink("t/a", "t/h1", 0, 16) + partReflink("t/a", "t/h2", 16, 16),
     true},
    {"HardLinkPlusReflink",
     {Where::xfs, Where::btrfs},
     file("t/a", 16) + "ln t/a t/h && " + reflink("t/a", "t/r"),
     true},
    {"SparseFileWithAHolePunchedInItsReflink",
     {Where::xfs, Where::btrfs},
     file("t/a", 16) + reflink("t/a", "t/b") + "fallocate -p -o 4MiB -l 4MiB t/b && ",
     true},
    {"MemberOutsideTheScannedFolder", {Where::xfs, Where::btrfs}, file("t/e", 16) + reflink("t/e", "e"), false},
    {"FileTheUserCannotOpen",
     {Where::xfs, Where::btrfs},
     file("t/p", 16) + file("t/x", 16) + reflink("t/x", "x") + "chmod 000 t/x && chmod 755 t && ",
     false,
     true},
    {"CompressedFile", {Where::zstd}, "mkdir t && yes volmira | head -c 64M > t/z && ", false},
    {"InlineSizedFiles",
     {Where::btrfs, Where::zstd},
     "mkdir t && for i in $(seq 1 2000); do head -c 2000 /dev/urandom > t/f$i; done && ",
     false},
    {"ReadOnlySnapshot",
     {Where::btrfs},
     "btrfs -q subvolume create sv >/dev/null && " + file("sv/t/s", 8) +
         "sync && btrfs -q subvolume snapshot -r sv snap && ln -s sv/t t && ",
     false},
    {"ReadOnlySnapshotAfterARewrite",
     {Where::btrfs},
     "btrfs -q subvolume create sv >/dev/null && " + file("sv/t/s", 8) +
         "sync && btrfs -q subvolume snapshot -r sv snap && " + rewrite("sv/t/s", 2) + "ln -s sv/t t && ",
     false},
    {"ReadOnlySnapshotDeleted",
     {Where::btrfs},
     "btrfs -q subvolume create sv >/dev/null && " + file("sv/t/s", 8) +
         "sync && btrfs -q subvolume snapshot -r sv snap && btrfs -q subvolume delete snap >/dev/null && "
         "btrfs -q subvolume sync . && ln -s sv/t t && ",
     true},
    {"SubvolumeMountedBelowTheTopWithItsSnapshotBeside",
     {Where::btrfs},
     "btrfs -q subvolume create @ >/dev/null && " + file("@/t/a", 16) +
         "mkdir snaps && sync && btrfs -q subvolume snapshot -r @ snaps/s && mkdir -p \"$OUTSIDE\" && "
         "mount -o subvol=$(basename $PWD)/@ \"$(findmnt -n -o SOURCE --target .)\" \"$OUTSIDE\" && ",
     false,
     false,
     "at",
     true},
};

struct Figures {
  int64_t atLeast = -1;
  int64_t likely = -1;
  int64_t unknown = -1;
  bool hidden = false;
};

// What the sharing check says of `path`, scanned by this process or by the unprivileged user.
Figures figuresOf(const std::string& path, bool unprivileged) {
  Figures figures;
  if (unprivileged) {
    testing::openToEveryone(path);
    auto probe = testing::runProcess(
        testing::unprivileged(std::string(SCAN_PROBE_BINARY) + " freeable " + testing::shellQuoted(path)));
    std::istringstream in(probe.out);
    std::string hidden;
    int64_t snapshots = 0;
    in >> figures.atLeast >> figures.likely >> figures.unknown >> snapshots >> hidden;
    figures.hidden = hidden == "hidden";
    return figures;
  }
  DiskScanner scanner(std::make_shared<StopFlag>(), {});
  auto root = scanner.scan(path);
  if (!root) return figures;
  StopFlag never;
  SharingCheckOptions options;
  options.snapshots = platform::systemSnapshotLister();
  const auto checked = checkSharing(*root, scanner.linkedNames(), never, options);
  const Freeable f = checked->of(*root);
  return {f.atLeast, f.likely, f.unknown, checked->snapshotsHidden()};
}

// Available bytes once the file system has settled: two equal readings in a row.
int64_t settledAvailable(const std::string& mount) {
  int64_t last = -1;
  for (int attempt = 0; attempt < 60; ++attempt) {
    auto read = testing::runCommand("sync; btrfs filesystem sync " + testing::shellQuoted(mount) +
                                    " >/dev/null 2>&1; sleep 0.2; df -B1 --output=avail " +
                                    testing::shellQuoted(mount) + " | tail -1");
    const int64_t now = std::atoll(read.output.c_str());
    if (now == last) return now;
    last = now;
  }
  return last;
}

class SharingTest : public ::testing::TestWithParam<std::pair<Layout, Where>> {
 protected:
  static LoopVolume& volume(Where where) {
    if (!folder_) folder_ = std::make_unique<testing::TempDir>();
    auto& volume = volumes_[where];
    if (!volume) {
      const auto kind = where == Where::xfs ? LoopVolume::Kind::xfs : LoopVolume::Kind::btrfs;
      volume = where == Where::zstd ? std::make_unique<LoopVolume>(kind, folder_->path(), "compress=zstd", "zstd")
                                    : std::make_unique<LoopVolume>(kind, folder_->path());
      if (!volume->mounted()) std::cout << "skipped on " << volume->root() << ": " << volume->reason() << "\n";
    }
    return *volume;
  }
  static void TearDownTestSuite() {
    volumes_.clear();
    folder_.reset();
  }
  static inline std::unique_ptr<testing::TempDir> folder_;
  static inline std::map<Where, std::unique_ptr<LoopVolume>> volumes_;
};

const char* nameOf(Where where) { return where == Where::xfs ? "xfs" : where == Where::btrfs ? "btrfs" : "zstd"; }

void PrintTo(const std::pair<Layout, Where>& c, std::ostream* out) {
  *out << c.first.label << " on " << nameOf(c.second);
}

TEST_P(SharingTest, FreesAtLeastNeverPromisesMoreThanDeletionGivesBack) {
  const auto& [layout, where] = GetParam();
  LoopVolume& mounted = volume(where);
  if (!mounted.mounted()) GTEST_SKIP() << mounted.reason();
  const std::string folder = mounted.root() + "/" + layout.label;
  testing::makeDirectories(folder);
  const std::string outside = folder_->path() + "/" + layout.label;
  auto setup =
      testing::runCommand("cd " + testing::shellQuoted(folder) + " && OUTSIDE=" + testing::shellQuoted(outside) +
                          " && " + layout.commands + "sync 2>&1");
  ASSERT_EQ(setup.status, 0) << setup.output;
  const std::string below = layout.mountedAs.empty() ? folder : outside;
  // The second mount goes however the case ends, before its image does.
  struct Unmount {
    std::string path;
    ~Unmount() {
      if (!path.empty()) testing::runCommand("umount " + testing::shellQuoted(path) + " 2>/dev/null");
    }
  } unmount{layout.mountedAs.empty() ? std::string() : outside};
  const std::string scanned = below + "/t";
  const std::string real = testing::runCommand("readlink -f " + testing::shellQuoted(scanned)).output;
  const std::string target = real.substr(0, real.find_last_not_of('\n') + 1);

  const Figures figures = figuresOf(target, layout.unprivileged);
  ASSERT_GE(figures.atLeast, 0) << "the scan of " << target << " failed: "
                                << testing::runCommand("ls -la " + testing::shellQuoted(target) + " 2>&1; findmnt " +
                                                       testing::shellQuoted(below))
                                       .output;
  const int64_t before = settledAvailable(mounted.root());
  auto removed = testing::runCommand("chmod -R u+rwX " + testing::shellQuoted(target) + " && rm -rf " +
                                     testing::shellQuoted(target) + " 2>&1");
  ASSERT_EQ(removed.status, 0) << removed.output;
  const int64_t freed = settledAvailable(mounted.root()) - before;
  std::cout << "[figures] " << nameOf(where) << " " << layout.label << ": frees at least " << figures.atLeast
            << ", likely " << figures.likely << ", unknown " << figures.unknown << ", freed " << freed << "\n";
  EXPECT_LE(figures.atLeast, freed);
  EXPECT_LE(figures.atLeast, figures.likely);
  if (layout.likelyIsExact) {
    EXPECT_LE(std::abs(figures.likely - freed), 2 * kMiB);
  }
  EXPECT_EQ(figures.hidden, layout.snapshotsHidden);
}

std::vector<std::pair<Layout, Where>> cases() {
  std::vector<std::pair<Layout, Where>> all;
  for (const Layout& layout : kLayouts)
    for (Where where : layout.on) all.push_back({layout, where});
  return all;
}

TEST(SnapshotListerTest, ReadOnlySubvolumesAreListedAsSnapshotsWithTheirDates) {
  testing::TempDir images;
  LoopVolume btrfs(LoopVolume::Kind::btrfs, images.path());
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

INSTANTIATE_TEST_SUITE_P(Layouts, SharingTest, ::testing::ValuesIn(cases()), [](const auto& caseInfo) {
  const Where where = caseInfo.param.second;
  return std::string(caseInfo.param.first.label) + "On" +
         (where == Where::xfs     ? "Xfs"
          : where == Where::btrfs ? "Btrfs"
                                  : "BtrfsZstd");
});

// The sweep's rules on hand-made trees and extent maps, on any machine.
TEST(SharingSweepTest, CreditsEachRangeToTheFolderHoldingEveryFileThatUsesIt) {
  using platform::Extent;
  using sharing::FileFacts;
  using sharing::SweepFile;
  // 0 root / 1 dir x / 2 x/a, 3 x/b / 4 c (outside x)
  sharing::SweepTree tree{{sharing::kNoNode, 0, 1, 1, 0}, {0, 1, 2, 2, 1}, {300, 200, 100, 100, 100}};
  const std::vector<bool> directory{true, true, false, false, false};
  auto read = [](std::vector<uint32_t> names, std::vector<Extent> extents, uint32_t links = 1) {
    SweepFile file;
    file.names = std::move(names);
    file.linkCount = links;
    file.allocated = 100;
    file.facts = FileFacts::read;
    file.extents = std::move(extents);
    return file;
  };
  struct Case {
    const char* label;
    std::vector<SweepFile> files;
    Freeable x;     // of folder x
    Freeable root;  // of the root
  };
  SweepFile unknownFile = read({4}, {});
  unknownFile.facts = FileFacts::unknown;
  SweepFile held = read({4}, {{9000, 100, true, false}});
  held.snapshotMayHold = true;
  const Case cases[] = {
      {"a and b share one range: x frees it once",
       {read({2}, {{1000, 100, true, false}}), read({3}, {{1000, 100, true, false}})},
       {0, 100, 0, 0},
       {0, 100, 0, 0}},
      {"b shares half of a; c outside shares the other half: only b's half goes with x",
       {read({2}, {{1000, 100, true, false}}), read({3}, {{1000, 50, true, false}, {5000, 50, false, false}}),
        read({4}, {{1050, 50, true, false}})},
       {50, 100, 0, 0},
       {50, 150, 0, 0}},
      {"a hard link with one name outside x frees nothing there",
       {read({2, 4}, {{1000, 100, false, false}}, 2), read({3}, {{7000, 100, false, false}})},
       {100, 100, 0, 0},
       {200, 200, 0, 0}},
      {"compressed and snapshot-held blocks promise nothing",
       {read({2}, {{1000, 100, false, true}}), read({3}, {{2000, 60, false, false}}), held},
       {60, 60, 100, 0},
       {60, 60, 100, 100}},
      {"an unreadable file promises nothing", {unknownFile}, {0, 0, 0, 0}, {0, 0, 100, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto figures = sharing::figuresOf(tree, sharing::creditFiles(tree, c.files), directory);
    EXPECT_EQ(figures[1], c.x);
    EXPECT_EQ(figures[0], c.root);
  }
}

// While the check runs, a subtree whose folders are all read shows its proven
// figure; nothing above it does, and files still being read are not looked at.
TEST(SharingSweepTest, WhatIsProvenSoFarCoversOnlySubtreesAlreadyRead) {
  using platform::Extent;
  using sharing::FileFacts;
  using sharing::kNoNode;
  // 0 root / 1 dir x / 2 x/a / 3 dir y / 4 y/b / 5 y/c
  sharing::SweepTree tree{{kNoNode, 0, 1, 0, 3, 3}, {0, 1, 2, 1, 2, 2}, {300, 100, 100, 200, 100, 100}};
  const std::vector<bool> directory{true, true, false, true, false, false};
  auto read = [](uint32_t name, int64_t own) {
    sharing::SweepFile file;
    file.names = {name};
    file.allocated = 100;
    file.facts = FileFacts::read;
    file.extents = {Extent{1000u * name, static_cast<uint64_t>(own), false, false},
                    Extent{9000, static_cast<uint64_t>(100 - own), true, false}};
    return file;
  };
  const std::vector<sharing::SweepFile> files{read(2, 60), read(4, 10), read(5, 100)};
  std::vector<uint32_t> holders;
  for (const auto& file : files) holders.push_back(sharing::holderOfFile(tree, file));
  const std::vector<uint32_t> readers{1, 3, 3};
  // x read, y not: leaves follow their folder.
  const std::vector<uint8_t> complete{0, 1, 1, 0, 0, 0};
  const auto proven = sharing::provenSoFar(tree, files, holders, readers, complete, directory);
  std::map<uint32_t, Freeable> byNode(proven.begin(), proven.end());
  EXPECT_EQ(byNode.size(), 2u);
  EXPECT_EQ(byNode[1], (Freeable{60, 60, 0, 0}));
  EXPECT_EQ(byNode[2], (Freeable{60, 60, 0, 0}));
  // Once everything is read the proven figures agree with the final ones.
  const std::vector<uint8_t> all(6, 1);
  const auto done = sharing::provenSoFar(tree, files, holders, readers, all, directory);
  const auto final = sharing::figuresOf(tree, sharing::creditFiles(tree, files), directory);
  for (const auto& [node, figure] : done) EXPECT_EQ(figure.atLeast, final[node].atLeast) << node;
}

}  // namespace
}  // namespace volmira
