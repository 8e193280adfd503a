/*
 * Exercises Entry as a handle to a shared tree node: values given to a constructor must come back
 * exactly, copies must point at the same node, and the with methods must give a changed entry that
 * shares its children with the old one. Other tests work below the constructor, where a PathText
 * holds the path, EntryFactory builds a node from a NodeShape (make in one step, or skeleton then
 * seal for a folder), and adopt turns a raw node into an Entry. The parameter tables place inodes,
 * dates, sizes and name lengths on both sides of storage limits. The deep tests nest up to 200000
 * levels to show that release and comparison do not recurse.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "scan/Entry.h"
#include "scan/EntryStorage.h"

namespace volmira {
namespace {

// One date serves as both modified and itemModified. The identity is the same for all files made
// here, so tests that compare trees see differences only in what they pass in.
Entry file(const std::string& path, int64_t bytes, Date modified = 10) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text becomes
  // the name.
  std::string name = path.substr(path.find_last_of('/') + 1);
  return Entry(path, name, bytes, false, {}, false, modified, modified, FileIdentity{1, 7, 100, 5});
}

// The size is 4096 for the folder itself plus its children's sizes: children of 10 and 5 bytes
// give 4111. The two dates differ, 20 for modified and 15 for itemModified, so that swapping them
// would show in a comparison.
Entry folder(const std::string& path, std::vector<Entry> children) {
  int64_t bytes = 4096;
  // The sum has to be taken before the return statement moves the vector away.
  for (const Entry& child : children) bytes += child.bytes();
  std::string name = path.substr(path.find_last_of('/') + 1);
  return Entry(path, name, bytes, true, std::move(children), false, 20, 15, FileIdentity{1, 9, 100, 0});
}

TEST(EntryTest, ConstructorKeepsEveryField) {
  Entry kid = file("/a/b/c.txt", 8192, 30);
  // The values are chosen to expose a lost or swapped field: a display name unlike the leaf "b",
  // two different dates, a negative device and birth second, and an inode that needs more than 32
  // bits.
  Entry entry("/a/b", "Shown", 12288, true, {kid}, true, 40, 35, FileIdentity{-3, 1ull << 40, -5, 999999999});
  EXPECT_EQ(entry.path(), "/a/b");
  EXPECT_EQ(entry.name(), "Shown");
  EXPECT_EQ(entry.bytes(), 12288);
  EXPECT_TRUE(entry.directory());
  EXPECT_TRUE(entry.unreadable());
  EXPECT_EQ(entry.modified(), 40);
  EXPECT_EQ(entry.itemModified(), 35);
  ASSERT_TRUE(entry.identity());
  EXPECT_EQ(*entry.identity(), (FileIdentity{-3, 1ull << 40, -5, 999999999}));
  ASSERT_EQ(entry.children().size(), 1u);
  EXPECT_TRUE(entry.children()[0].sameNode(kid));

  // A round trip through EntryFields must lose nothing, children included, since sameTree compares
  // the rebuilt entry with the first one.
  EntryFields fields = entry.fields();
  EXPECT_TRUE(sameTree(Entry(fields), entry));
}

TEST(EntryTest, DefaultsAreDistantPastAndNoIdentity) {
  Entry entry("/x", "x", 0, false, {}, false);
  EXPECT_EQ(entry.modified(), kDistantPast);
  EXPECT_EQ(entry.itemModified(), kDistantPast);
  EXPECT_FALSE(entry.identity());
  // A default-constructed Entry is the empty handle. An entry for a real path is valid even with
  // zero bytes and no dates.
  EXPECT_FALSE(Entry().valid());
  EXPECT_TRUE(entry.valid());
}

// Paths are stored split (parent text shared, leaf in the node); every shape must come back intact.
struct PathCase {
  const char* path;
  bool directory;
  // Also passed to the constructor as the display name, so the first name() check covers a name
  // equal to the leaf. The second entry in the test covers a name that differs from it.
  const char* expectedName;
  // True for paths that begin with "virtual:". With a slash in front, as in
  // "/virtual:not-synthetic", the prefix belongs to an ordinary leaf and does not count.
  bool synthetic;
};

class EntryPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(EntryPathTest, PathNameAndHelpers) {
  const PathCase& c = GetParam();
  Entry entry(c.path, c.expectedName, 1, c.directory, {}, false);
  EXPECT_EQ(entry.path(), c.path);
  EXPECT_EQ(entry.name(), c.expectedName);
  EXPECT_EQ(entry.isSynthetic(), c.synthetic);
  EXPECT_TRUE(entry.hasPath(c.path));
  // One extra character at either end must break the match, so hasPath cannot settle for a prefix
  // or a suffix of the text.
  EXPECT_FALSE(entry.hasPath(std::string(c.path) + "x"));
  EXPECT_FALSE(entry.hasPath("/" + std::string(c.path)));
  // A different display name is kept; the path is unaffected.
  Entry named(c.path, "Other Name", 1, c.directory, {}, false);
  EXPECT_EQ(named.name(), "Other Name");
  EXPECT_EQ(named.path(), c.path);
}

// The root "/" has no text after its slash and keeps "/" as its name, and "relative" has no parent
// part at all. The last case holds a newline, a tab and the byte 0xff, which cannot occur in
// UTF-8, so paths have to be handled as plain bytes.
INSTANTIATE_TEST_SUITE_P(Shapes, EntryPathTest,
                         ::testing::Values(PathCase{"/vmlinuz", false, "vmlinuz", false},
                                           PathCase{"/etc", true, "etc", false}, PathCase{"/", true, "/", false},
                                           PathCase{"/a/b/c.txt", false, "c.txt", false},
                                           PathCase{"/a/b/folder", true, "folder", false},
                                           PathCase{"relative", false, "relative", false},
                                           PathCase{"virtual:root", true, "virtual:root", true},
                                           PathCase{"virtual:other-library", true, "virtual:other-library", true},
                                           PathCase{"/virtual:not-synthetic", false, "virtual:not-synthetic", false},
                                           PathCase{"/a/line\nbreak\ttab\xff", false, "line\nbreak\ttab\xff", false}));

TEST(EntryTest, SyntheticNodesKeepTheirNames) {
  Entry kid = file("/Users/x/Library/Preferences", 4096);
  // The child's path does not lie below "virtual:root". A node's path therefore cannot be worked
  // out from the entry that lists it as a child.
  Entry root("virtual:root", "System Data Estimate", 4096, true, {kid}, false);
  EXPECT_EQ(root.path(), "virtual:root");
  EXPECT_EQ(root.name(), "System Data Estimate");
  EXPECT_TRUE(root.isSynthetic());
  EXPECT_FALSE(root.children()[0].isSynthetic());
  EXPECT_EQ(root.children()[0].path(), "/Users/x/Library/Preferences");
}

// sameNode asks whether two handles point at one node, which is stricter than sameTree's
// comparison of values. Copying must not duplicate nodes at any of the three levels.
TEST(EntryTest, CopySharesTheWholeTree) {
  Entry tree = folder("/r", {folder("/r/a", {file("/r/a/1", 10), file("/r/a/2", 5)}), file("/r/b", 3)});
  Entry copy = tree;
  EXPECT_TRUE(copy.sameNode(tree));
  EXPECT_TRUE(copy.children()[0].sameNode(tree.children()[0]));
  EXPECT_TRUE(copy.children()[0].children()[1].sameNode(tree.children()[0].children()[1]));

  // The copy outlives the original handle.
  Entry kept = tree.children()[0];
  // After this the folder /r/a is still held by kept and by the tree under copy. Its path and
  // those of its children must read without the handle they were reached through.
  tree = Entry();
  EXPECT_EQ(kept.path(), "/r/a");
  EXPECT_EQ(kept.children()[1].path(), "/r/a/2");
  EXPECT_EQ(copy.children()[0].children()[0].bytes(), 10);
}

// Renaming changes the display name alone. The path stays as it was, and the children are the same
// nodes, not equal copies.
TEST(EntryTest, WithNameSharesChildrenAndLeavesOriginalAlone) {
  Entry tree = folder("/r", {file("/r/a", 10), file("/r/b", 5)});
  Entry named = tree.withName("Renamed");
  EXPECT_EQ(named.name(), "Renamed");
  EXPECT_EQ(named.path(), "/r");
  EXPECT_EQ(tree.name(), "r");
  ASSERT_EQ(named.children().size(), 2u);
  EXPECT_TRUE(named.children()[0].sameNode(tree.children()[0]));
  EXPECT_TRUE(named.children()[1].sameNode(tree.children()[1]));
  EXPECT_EQ(named.bytes(), tree.bytes());
  EXPECT_EQ(named.identity(), tree.identity());
  EXPECT_EQ(named.modified(), tree.modified());
  EXPECT_EQ(named.itemModified(), tree.itemModified());

  // Back to the folder's own name, and renaming a file.
  EXPECT_EQ(named.withName("r").name(), "r");
  // Giving the folder its leaf as name again must leave no trace of the earlier name, so the
  // result equals the original field by field.
  EXPECT_TRUE(sameTree(named.withName("r"), tree));
  Entry renamedFile = tree.children()[0].withName("com.example.app");
  EXPECT_EQ(renamedFile.name(), "com.example.app");
  // The name shown and the last part of the path are independent for files too: the file displays
  // "com.example.app" and still lies at /r/a.
  EXPECT_EQ(renamedFile.path(), "/r/a");
}

TEST(EntryTest, WithChildrenSharesUnchangedChildren) {
  Entry a = file("/r/a", 10);
  Entry b = file("/r/b", 5);
  Entry tree = folder("/r", {a, b});
  Entry c = file("/r/c", 1);
  // The caller supplies the new total: 4096 for the folder, 10 for a and 1 for c.
  Entry changed = tree.withChildren({a, c}, 4096 + 11);
  EXPECT_EQ(changed.bytes(), 4096 + 11);
  EXPECT_EQ(changed.path(), "/r");
  EXPECT_EQ(changed.name(), "r");
  ASSERT_EQ(changed.children().size(), 2u);
  EXPECT_TRUE(changed.children()[0].sameNode(a));
  EXPECT_TRUE(changed.children()[1].sameNode(c));
  // The original is unchanged.
  ASSERT_EQ(tree.children().size(), 2u);
  EXPECT_TRUE(tree.children()[1].sameNode(b));
  EXPECT_EQ(tree.bytes(), 4096 + 15);

  // withBytes takes the number as given and does not add up the children, which here hold 15 bytes
  // between them.
  Entry resized = tree.withBytes(1);
  EXPECT_EQ(resized.bytes(), 1);
  EXPECT_TRUE(resized.children()[0].sameNode(a));
}

// Starts from two trees built apart, which must be equal although they share no node, then changes
// one thing at a time and expects a mismatch.
TEST(EntryTest, SameTreeComparesEveryField) {
  Entry base = folder("/r", {file("/r/a", 10)});
  EXPECT_TRUE(sameTree(base, folder("/r", {file("/r/a", 10)})));
  EXPECT_FALSE(sameTree(base, folder("/r", {file("/r/a", 11)})));
  // Sizes and dates agree here and only the child's path and name differ, so totals cannot give
  // the difference away.
  EXPECT_FALSE(sameTree(base, folder("/r", {file("/r/b", 10)})));
  // The folder's own dates are fixed at 20 and 15, so the change from 10 to 11 is visible in the
  // child alone.
  EXPECT_FALSE(sameTree(base, folder("/r", {file("/r/a", 10, 11)})));
  EXPECT_FALSE(sameTree(base, folder("/r", {})));
  EXPECT_FALSE(sameTree(base, base.withName("x")));
  EntryFields other = base.fields();
  // The identity may be dereferenced because folder() sets one. Its nanoseconds go from 0 to 1,
  // the smallest possible difference.
  other.identity->birthNanoseconds = 1;
  EXPECT_FALSE(sameTree(base, Entry(other)));
  // Starting again from base undoes the identity change, so that the flag is the single difference
  // in the next comparison.
  other = base.fields();
  other.unreadable = true;
  EXPECT_FALSE(sameTree(base, Entry(other)));
  // Two empty handles count as equal, while an empty one and a real entry do not. The comparison
  // has to cope with a missing node on either side.
  EXPECT_TRUE(sameTree(Entry(), Entry()));
  EXPECT_FALSE(sameTree(Entry(), base));
}

// Identity and dates are packed into the node's header when they fit; every
// other value must come back bit for bit.
struct PackedCase {
  FileIdentity identity;
  // The order here is itemModified, then modified, the reverse of the Entry constructor's
  // arguments. A table row must follow this order.
  Date itemModified;
  Date modified;
};

class EntryPackingTest : public ::testing::TestWithParam<PackedCase> {};

TEST_P(EntryPackingTest, IdentityAndDatesComeBackExactly) {
  const PackedCase& c = GetParam();
  // Dates are compared as raw bits because == would not do: NaN is unequal to itself, and -0.0
  // equals 0.0.
  auto bits = [](Date date) { return std::bit_cast<uint64_t>(date); };
  for (bool directory : {false, true}) {
    Entry entry("/p/item", "item", 512, directory, {}, false, c.modified, c.itemModified, c.identity);
    // withBytes and withName have to carry the packed fields over, so their results are checked
    // along with the entry they came from.
    for (const Entry& e : {entry, entry.withBytes(7), entry.withName("Other")}) {
      ASSERT_TRUE(e.identity());
      EXPECT_EQ(*e.identity(), c.identity);
      EXPECT_EQ(bits(e.itemModified()), bits(c.itemModified));
      EXPECT_EQ(bits(e.modified()), bits(c.modified));
      EXPECT_EQ(e.path(), "/p/item");
    }
  }
}

// The scanner seals a folder with fewer children than it made room for (some
// names vanished or lay on another device): what follows the room must still read.
TEST_P(EntryPackingTest, FolderSealedWithFewerChildrenThanItsRoomKeepsItsFields) {
  const PackedCase& c = GetParam();
  detail::NodeShape shape;
  // The caller owns one reference to the new path and gives it up with release once the node
  // exists. The node keeps its own, as path() is still read at the end.
  detail::PathText* path = detail::PathText::make("/p/folder");
  shape.path = path;
  shape.directory = true;
  shape.itemModified = c.itemModified;
  shape.modified = c.itemModified;
  shape.identity = c.identity;
  // Makes room for five children, while seal below reports that none were filled in.
  detail::EntryNode* node = detail::EntryFactory::skeleton(shape, 5);
  path->release();
  // The arguments after the node are the number of children present, the final size and the
  // modified date. Sealing comes before adopt, which hands the node to an Entry.
  detail::EntryFactory::seal(node, 0, 4096, c.itemModified);
  Entry folder = detail::EntryFactory::adopt(node);
  ASSERT_TRUE(folder.identity());
  EXPECT_EQ(*folder.identity(), c.identity);
  EXPECT_EQ(std::bit_cast<uint64_t>(folder.itemModified()), std::bit_cast<uint64_t>(c.itemModified));
  EXPECT_EQ(folder.path(), "/p/folder");
}

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr uint64_t kUint64Max = std::numeric_limits<uint64_t>::max();
// A whole number of seconds. The table adds 0.5 to it to get a date that is not.
const Date kNow = dateFromUnixSeconds(1700000000);

// Neighbouring rows straddle limits: inodes 2^44 - 1 and 2^44, birth seconds just past 9000000000,
// and dates 4294967295 and 4294967296, the last second an unsigned 32-bit number holds and the one
// after. Nanoseconds of -1 and 1000000000 lie outside a normal second, yet must come back
// unchanged and not be carried into the seconds. NaN, -0.0 and 0.0 check that dates are kept by
// their bits.
INSTANTIATE_TEST_SUITE_P(
    Values, EntryPackingTest,
    ::testing::Values(PackedCase{{1, (1ull << 44) - 1, 1700000000, 999999999}, kNow, kNow},
                      PackedCase{{1, 1ull << 44, 1700000000, 0}, kNow, kNow},
                      PackedCase{{kInt32Min, kUint64Max, kInt64Max, kInt64Min}, kNow, kNow},
                      PackedCase{{2, 3, -9000000000, 0}, kNow, kNow}, PackedCase{{2, 3, -1, 999999999}, kNow, kNow},
                      PackedCase{{2, 3, 9000000001, 0}, kNow, kNow}, PackedCase{{2, 3, 0, 1000000000}, kNow, kNow},
                      PackedCase{{2, 3, 0, -1}, kNow, kNow}, PackedCase{{4, 5, 6, 7}, kDistantPast, kDistantPast},
                      PackedCase{{4, 5, 6, 7}, dateFromUnixSeconds(0), kNow},
                      PackedCase{{4, 5, 6, 7}, dateFromUnixSeconds(4294967295), kNow},
                      PackedCase{{4, 5, 6, 7}, dateFromUnixSeconds(4294967296), kNow},
                      PackedCase{{4, 5, 6, 7}, dateFromUnixSeconds(-1), -0.0},
                      PackedCase{{4, 5, 6, 7}, kNow + 0.5, std::nan("")}, PackedCase{{4, 5, 6, 7}, -0.0, 0.0}),
    [](const auto& caseInfo) { return "case" + std::to_string(caseInfo.index); });

TEST(EntryTest, ManyDevicesKeepTheirNumbers) {
  // More devices than the per-process table holds.
  std::vector<Entry> entries;
  // The numbers run from -20000000 to 19587081 in steps of 7919, so all are distinct, both signs
  // occur and none overflows int32_t.
  for (int32_t device = 0; device < 5000; ++device)
    entries.emplace_back("/d/f", "f", 1, false, std::vector<Entry>{}, false, kNow, kNow,
                         FileIdentity{device * 7919 - 20000000, 42, 1, 2});
  // Reading starts after the last entry is made, so a late device that took over an earlier one's
  // place would be noticed.
  for (int32_t device = 0; device < 5000; ++device) {
    ASSERT_TRUE(entries[device].identity());
    EXPECT_EQ(entries[device].identity()->device, device * 7919 - 20000000);
    EXPECT_EQ(entries[device].identity()->inode, 42u);
  }
}

// A file as the scanner makes it: beside its folder's path, which keeps the
// folder's device and inode, so that the file's identity packs as a
// difference. Each case's values must come back exactly, whichever form of
// the node they take, also in copies and once a repeated hard link's bytes
// are cleared in place.
struct BesideFolderCase {
  // The inode comes before the device here, while PathText::make takes the device first.
  uint64_t folderInode;
  int32_t folderDevice;
  FileIdentity identity;
  int64_t bytes;
  Date itemModified;
  size_t nameLength;
};

class EntryBesideFolderTest : public ::testing::TestWithParam<BesideFolderCase> {};

TEST_P(EntryBesideFolderTest, EveryValueComesBackExactly) {
  const BesideFolderCase& c = GetParam();
  auto bits = [](Date date) { return std::bit_cast<uint64_t>(date); };
  const std::string name(c.nameLength, 'n');
  // The folder's device and inode are stored with its path, which gives the file's identity
  // something to be a difference from.
  detail::PathText* folderPath = detail::PathText::make("/p/folder", c.folderDevice, c.folderInode);
  detail::NodeShape shape;
  // For a file, path is the containing folder's and leaf is the file's name. For a folder, path is
  // its own and leaf stays unset.
  shape.path = folderPath;
  shape.leaf = name;
  shape.bytes = c.bytes;
  shape.itemModified = c.itemModified;
  shape.modified = c.itemModified;
  shape.identity = c.identity;
  Entry made = detail::EntryFactory::make(shape, nullptr, 0);
  // A second node from the same shape, because clearBytes writes in place and a shared node would
  // change made as well.
  Entry cleared = detail::EntryFactory::make(shape, nullptr, 0);
  // The entries must keep the folder's path alive themselves from here on, since path() is read in
  // the loop below.
  folderPath->release();
  // take moves the raw node out of the handle so that it can be altered, and adopt puts it back
  // under an Entry. The handle is not used in between.
  detail::EntryNode* unshared = detail::EntryFactory::take(cleared);
  detail::EntryFactory::clearBytes(unshared);
  cleared = detail::EntryFactory::adopt(unshared);
  // The name is unchanged, so this checks the rebuilding of the node and not a new name.
  const Entry sibling = made.withName(name);
  for (const Entry& e : {made, made.withBytes(c.bytes), sibling, cleared}) {
    ASSERT_TRUE(e.identity());
    EXPECT_EQ(*e.identity(), c.identity);
    EXPECT_EQ(bits(e.itemModified()), bits(c.itemModified));
    EXPECT_EQ(bits(e.modified()), bits(c.itemModified));
    // With a name length of 0 the path ends in the slash, "/p/folder/".
    EXPECT_EQ(e.path(), "/p/folder/" + name);
    EXPECT_EQ(e.name(), name);
  }
  EXPECT_EQ(made.bytes(), c.bytes);
  EXPECT_EQ(sibling.bytes(), c.bytes);
  // Only the size may go to zero. The loop above has already checked that identity, dates and name
  // survived the clearing.
  EXPECT_EQ(cleared.bytes(), 0);
}

constexpr int64_t kDenseLimit = 512;           // the dense word's inode difference: -512 to 511
// The limit itself is the first difference that no longer fits upwards, while its negative still
// fits: -33554432 to 33554431.
constexpr int64_t kDifferenceLimit = 1 << 25;  // the other word's
const Date kSecond = dateFromUnixSeconds(1700000000);

// Inode differences wrap around 2^64: folder 0 with file 2^64 - 1 is a difference of -1, and the
// reverse is +1. Birth times are measured from the change date: 1700000002 s and 147483647 ns is
// 2147483647 ns after kSecond, the largest signed 32-bit number, and one more nanosecond is past
// it. Likewise 1699999997 s and 852516352 ns is 2147483648 ns before it, the smallest such number.
// Sizes count in blocks of 512, so 512 * 1023 and 512 * 1024 are neighbours, and 513 or -512 is no
// valid count.
INSTANTIATE_TEST_SUITE_P(
    Limits, EntryBesideFolderTest,
    ::testing::Values(
        // Inode differences at the edges of both words, and beyond.
        BesideFolderCase{1000000, 3, {3, 1000000 + kDenseLimit - 1, 1700000000, 999999999}, 4096, kSecond, 8},
        BesideFolderCase{1000000, 3, {3, 1000000 - kDenseLimit, 1700000000, 0}, 4096, kSecond, 8},
        BesideFolderCase{1000000, 3, {3, 1000000 + kDenseLimit, 1700000000, 1}, 4096, kSecond, 8},
        BesideFolderCase{1ull << 40, 3, {3, (1ull << 40) + kDifferenceLimit - 1, 1700000000, 5}, 4096, kSecond, 8},
        BesideFolderCase{1ull << 40, 3, {3, (1ull << 40) - kDifferenceLimit, 1700000000, 5}, 4096, kSecond, 8},
        BesideFolderCase{1ull << 40, 3, {3, (1ull << 40) + kDifferenceLimit, 1700000000, 5}, 4096, kSecond, 8},
        BesideFolderCase{0, 3, {3, kUint64Max, 1700000000, 5}, 4096, kSecond, 8},
        BesideFolderCase{kUint64Max, 3, {3, kUint64Max - 1, 1700000000, 5}, 4096, kSecond, 8},
        BesideFolderCase{kUint64Max, 3, {3, 0, 1700000000, 5}, 4096, kSecond, 8},
        // Another device than the folder's, and devices at the ends of their range.
        BesideFolderCase{10, 3, {4, 11, 1700000000, 5}, 4096, kSecond, 8},
        BesideFolderCase{10, kInt32Min, {kInt32Min, 11, 1700000000, 5}, 4096, kSecond, 8},
        BesideFolderCase{10, kInt32Max, {kInt32Max, 11, 1700000000, 5}, 4096, kSecond, 8},
        // Block counts at the edges of both words, sizes that are no count of blocks.
        BesideFolderCase{10, 3, {3, 11, 1700000000, 5}, 512 * 1023, kSecond, 8},
        BesideFolderCase{10, 3, {3, 11, 1700000000, 5}, 512 * 1024, kSecond, 8},
        BesideFolderCase{10, 3, {3, 11, 1700000000, 5}, 512 * ((1ll << 24) - 1), kSecond, 8},
        BesideFolderCase{10, 3, {3, 11, 1700000000, 5}, 512 * (1ll << 24), kSecond, 8},
        BesideFolderCase{10, 3, {3, 11, 1700000000, 5}, kInt64Max, kSecond, 8},
        BesideFolderCase{10, 3, {3, 11, 1700000000, 5}, 513, kSecond, 8},
        BesideFolderCase{10, 3, {3, 11, 1700000000, 5}, -512, kSecond, 8},
        BesideFolderCase{10, 3, {3, 11, 1700000000, 5}, 0, kSecond, 8},
        // Birth times: none, in the second of the change, around it, far from it, at the limits.
        BesideFolderCase{10, 3, {3, 11, 0, 0}, 4096, kSecond, 8},
        BesideFolderCase{10, 3, {3, 11, 1699999999, 999999999}, 4096, kSecond, 8},
        BesideFolderCase{10, 3, {3, 11, 1700000002, 147483647}, 4096, kSecond, 8},
        BesideFolderCase{10, 3, {3, 11, 1700000002, 147483648}, 4096, kSecond, 8},
        BesideFolderCase{10, 3, {3, 11, 1699999997, 852516352}, 4096, kSecond, 8},
        BesideFolderCase{10, 3, {3, 11, 1699999997, 852516351}, 4096, kSecond, 8},
        BesideFolderCase{10, 3, {3, 11, 1, 0}, 4096, kSecond, 8},
        BesideFolderCase{10, 3, {3, 11, 9000000000, 999999999}, 4096, kSecond, 8},
        BesideFolderCase{10, 3, {3, 11, -9000000000, 0}, 4096, kSecond, 8},
        BesideFolderCase{10, 3, {3, 11, 9000000001, 0}, 4096, kSecond, 8},
        BesideFolderCase{10, 3, {3, 11, kInt64Min, kInt64Max}, 4096, kSecond, 8},
        BesideFolderCase{10, 3, {3, 11, 1700000000, 1000000000}, 4096, kSecond, 8},
        // Dates at both ends: 1970, the last second of 2106, beyond, before 1970, not whole seconds.
        BesideFolderCase{10, 3, {3, 11, 0, 5}, 4096, dateFromUnixSeconds(0), 8},
        BesideFolderCase{10, 3, {3, 11, 4294967295, 5}, 4096, dateFromUnixSeconds(4294967295), 8},
        BesideFolderCase{10, 3, {3, 11, 4294967296, 5}, 4096, dateFromUnixSeconds(4294967296), 8},
        BesideFolderCase{10, 3, {3, 11, -1, 5}, 4096, dateFromUnixSeconds(-1), 8},
        BesideFolderCase{10, 3, {3, 11, 1700000000, 5}, 4096, kSecond + 0.5, 8},
        BesideFolderCase{10, 3, {3, 11, 1700000000, 5}, 4096, kDistantPast, 8},
        // Names whose length takes one byte, and those that take five.
        BesideFolderCase{10, 3, {3, 11, 1700000000, 5}, 4096, kSecond, 0},
        BesideFolderCase{10, 3, {3, 11, 1700000000, 5}, 4096, kSecond, 254},
        BesideFolderCase{10, 3, {3, 11, 1700000000, 5}, 4096, kSecond, 255},
        BesideFolderCase{10, 3, {3, 11, 1700000000, 5}, 4096, kSecond, 256},
        BesideFolderCase{10, 3, {3, 11, 1700000000, 5}, 4096, kSecond, 1023}),
    [](const auto& caseInfo) { return "case" + std::to_string(caseInfo.index); });

// A folder's size is set when it is sealed: sums beyond what its word holds
// (2^59 bytes and more) or no count of blocks must come back whole.
TEST(EntryTest, FolderSealedWithAnySizeKeepsIt) {
  // The third value is 2^50 - 1 blocks, the last count below the limit, and the fourth is 2^59
  // bytes, the first beyond it. 513 is not a multiple of 512, and -1 is negative.
  for (int64_t bytes : {int64_t{0}, int64_t{4096}, int64_t{512} * ((int64_t{1} << 50) - 1), int64_t{512} << 50,
                        kInt64Max, int64_t{513}, int64_t{-1}}) {
    detail::PathText* path = detail::PathText::make("/p/folder", 1, 2);
    detail::NodeShape shape;
    shape.path = path;
    shape.directory = true;
    // A provisional size. seal replaces it, and most of the sizes tried differ from it.
    shape.bytes = 4096;
    shape.itemModified = kSecond;
    shape.modified = kSecond;
    shape.identity = FileIdentity{1, 2, 1700000000, 3};
    detail::EntryNode* node = detail::EntryFactory::skeleton(shape, 2);
    path->release();
    // The date passed here is one second later than the shape's, which shows that modified() comes
    // from seal and not from the skeleton.
    detail::EntryFactory::seal(node, 0, bytes, kSecond + 1);
    const Entry sealed = detail::EntryFactory::adopt(node);
    EXPECT_EQ(sealed.bytes(), bytes);
    // Rebuilding the entry must find the size wherever it was stored, including those too large
    // for the usual word.
    EXPECT_EQ(sealed.withName("Other").bytes(), bytes);
    EXPECT_EQ(sealed.withBytes(bytes).bytes(), bytes);
    EXPECT_EQ(sealed.modified(), kSecond + 1);
    EXPECT_EQ(*sealed.identity(), (FileIdentity{1, 2, 1700000000, 3}));
  }
}

// A folder's path is its parent's plus its name; it must read as the whole text would.
TEST(EntryTest, ChainedPathsReadLikeWholeOnes) {
  using detail::PathText;
  // Covers the root, a plain folder, a path with a trailing slash, a synthetic root and a relative
  // path.
  for (const std::string root : {"/", "/a", "/a/", "virtual:root", "rel"}) {
    PathText* top = PathText::make(root);
    PathText* middle = PathText::child(top, "b");
    PathText* bottom = PathText::child(middle, "c d");
    // A separator is added unless the parent is exactly "/". A trailing slash is not folded away,
    // so "/a/" gives "/a//b/c d".
    const std::string join = root == "/" ? "" : "/";
    const std::string whole = root + join + "b/c d";
    EXPECT_EQ(bottom->whole(), whole);
    // The total covers the whole chain, not just the last part: under "/" the text is "/b/c d", 6
    // characters.
    EXPECT_EQ(size_t(bottom->total), whole.size());
    EXPECT_EQ(bottom->joined("f"), whole + "/f");
    EXPECT_TRUE(bottom->equals(whole));
    // This text and the next have the right length and differ in one character, first in the last
    // part and then at a separator, so a check of lengths alone would pass them.
    EXPECT_FALSE(bottom->equals(root + join + "b/c e"));
    EXPECT_FALSE(bottom->equals(root + join + "bxc d"));
    // equalsJoined compares against the path, a slash and a leaf. The two checks after it break
    // first the slash and then the leaf.
    EXPECT_TRUE(bottom->equalsJoined(whole + "/f", "f"));
    EXPECT_FALSE(bottom->equalsJoined(whole + "xf", "f"));
    EXPECT_FALSE(bottom->equalsJoined(whole + "/g", "f"));
    // The mark is set by the topmost text and passed down to the links made with child.
    EXPECT_EQ(bool(bottom->synthetic), root.starts_with("virtual:"));

    // Entries over the chain: a folder and a file inside it.
    detail::NodeShape shape;
    // One shape serves both entries. For the file it keeps the folder's path and gains a leaf.
    shape.path = bottom;
    shape.directory = true;
    Entry folder = detail::EntryFactory::make(shape, nullptr, 0);
    shape.directory = false;
    shape.leaf = "f";
    Entry file = detail::EntryFactory::make(shape, nullptr, 0);
    // Both entries exist by now and hold bottom, which in turn holds its parents. The order of the
    // three releases therefore does not matter, and the reads below still need the full chain.
    middle->release();
    bottom->release();
    top->release();
    EXPECT_EQ(folder.path(), whole);
    EXPECT_EQ(folder.name(), "c d");
    EXPECT_TRUE(folder.hasPath(whole));
    // A trailing slash is significant: hasPath compares text and does not normalise it.
    EXPECT_FALSE(folder.hasPath(whole + "/"));
    EXPECT_EQ(folder.isSynthetic(), root.starts_with("virtual:"));
    EXPECT_EQ(file.path(), whole + "/f");
    EXPECT_TRUE(file.hasPath(whole + "/f"));
    EXPECT_EQ(file.name(), "f");
  }
}

// Release and comparison must not recurse: a recursive destructor would
// overflow the stack long before the deeper case is done.
class DeepEntryTest : public ::testing::TestWithParam<int> {};

TEST_P(DeepEntryTest, BuildCompareAndDestroyWithoutRecursion) {
  const int levels = GetParam();
  // Short, distinct paths: nesting is not checked by Entry, and real nested
  // paths would make the deeper case quadratic in memory.
  auto build = [&] {
    Entry node = file("/deep/leaf", 512);
    // Builds from the leaf upwards, so the outermost folder is "/deep/0". Each level adds 1 byte,
    // which makes the top 512 + levels: 3512 for 3000.
    for (int i = levels; i-- > 0;) {
      std::string path = "/deep/" + std::to_string(i);
      node = Entry(path, std::to_string(i), node.bytes() + 1, true, {node}, false);
    }
    return node;
  };
  Entry first = build();
  // Built apart from the first, so the two chains have no node in common and the comparison has to
  // follow them down to the leaf.
  Entry second = build();
  EXPECT_TRUE(sameTree(first, second));
  EXPECT_EQ(first.bytes(), 512 + levels);
  Entry at = first;
  // first still holds the chain, so replacing at with its own child does not free the folder being
  // left.
  for (int i = 0; i < levels; ++i) at = at.children()[0];
  EXPECT_EQ(at.name(), "leaf");
  // Drops the extra hold on the leaf. The next line then lets go of the last handle to the first
  // chain, and all its levels are freed in that one assignment.
  at = Entry();
  first = Entry();
  second = Entry();
}

INSTANTIATE_TEST_SUITE_P(Depths, DeepEntryTest, ::testing::Values(3000, 200000));

}  // namespace
}  // namespace volmira
