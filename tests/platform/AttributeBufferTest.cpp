#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/AttributeBuffer.h"
#include "platform/DirectoryListing.h"

namespace volmira::platform::attr {
namespace {

// Lays a buffer out by hand, field by field, as getattrlist(2) documents it.
struct Bytes {
  std::vector<char> data;
  template <typename T>
  Bytes& add(T value) {
    const size_t at = data.size();
    data.resize(at + sizeof value);
    std::memcpy(data.data() + at, &value, sizeof value);
    return *this;
  }
  Bytes& u32(uint32_t v) { return add(v); }
  Bytes& i32(int32_t v) { return add(v); }
  Bytes& u64(uint64_t v) { return add(v); }
  Bytes& i64(int64_t v) { return add(v); }
  Bytes& text(const std::string& s, size_t paddedTo) {
    data.insert(data.end(), s.begin(), s.end());
    data.resize(data.size() + paddedTo - s.size(), '\0');
    return *this;
  }
  Bytes& set(const AttributeSet& s) { return u32(s.common).u32(s.volume).u32(s.directory).u32(s.file).u32(s.extended); }
  // Writes the record's length into its first four bytes.
  Bytes& sealed() {
    const auto length = static_cast<uint32_t>(data.size());
    std::memcpy(data.data(), &length, sizeof length);
    return *this;
  }
};

constexpr uint32_t kStatusCommon = kCommonReturnedAttributes | kCommonName | kCommonDevice | kCommonObjectType |
                                   kCommonCreated | kCommonModified | kCommonAccessMask | kCommonFileId;

// A regular file "report.txt" with every attribute of the listing request
// (no error), the extended ones as given.
Bytes regularFile(uint32_t extended = 0, uint64_t cloneId = 0, uint64_t flags = 0, uint32_t fileFlags = 0) {
  Bytes b;
  b.u32(0).set({kStatusCommon | kCommonFlags, 0, 0, kFileLinkCount | kFileTotalSize | kFileAllocatedSize, extended});
  // attrreference_t: the name lies after the fixed part, counted from the reference itself.
  const size_t referenceAt = b.data.size();
  size_t fixed = kReferenceBytes + 4 + 4 + 16 + 16 + 4 + 4 + 8 + 4 + 8 + 8;
  if (extended & kExtendedCloneId) fixed += 8;
  if (extended & kExtendedFlags) fixed += 8;
  b.i32(static_cast<int32_t>(fixed)).u32(11);
  b.i32(0x01000004).u32(kTypeRegular);
  b.i64(1700000000).i64(5).i64(1800000000).i64(123456789);  // created, modified
  b.u32(0644).u32(fileFlags).u64(987654321);                // access mask, file flags, file id
  b.u32(2).i64(5000).i64(8192);                             // links, total size, allocated size
  if (extended & kExtendedCloneId) b.u64(cloneId);
  if (extended & kExtendedFlags) b.u64(flags);
  EXPECT_EQ(b.data.size(), referenceAt + fixed);
  return b.text("report.txt", 12).sealed();
}

TEST(AttributeBufferTest, DecodesRecordsLaidOutByHand) {
  const AttributeSet request = listingRequest(true);
  Record record;

  const Bytes file = regularFile();
  ASSERT_TRUE(decodeRecord(file.data.data(), file.data.size(), request, record));
  EXPECT_EQ(record.name, "report.txt");
  EXPECT_EQ(record.error, 0);
  ASSERT_TRUE(record.hasStatus);
  EXPECT_EQ(record.status.device, 0x01000004);
  EXPECT_EQ(record.status.inode, 987654321u);
  EXPECT_EQ(record.status.linkCount, 2u);
  EXPECT_EQ(record.status.mode, static_cast<uint32_t>(S_IFREG | 0644));
  EXPECT_TRUE(record.status.isRegular());
  EXPECT_EQ(record.status.size, 5000);
  EXPECT_EQ(record.status.allocatedBytes(), 8192);
  EXPECT_EQ(record.status.birthSeconds, 1700000000);
  EXPECT_EQ(record.status.birthNanoseconds, 5);
  EXPECT_EQ(record.status.modifiedSeconds, 1800000000);
  EXPECT_EQ(record.status.modifiedNanoseconds, 123456789);
  EXPECT_FALSE(record.hasFlags);
  EXPECT_FALSE(record.hasCloneId);

  // A directory: its own group (the mount status between link count and
  // allocated size), no file group; a negative device survives.
  auto folder = [](uint32_t mountStatus) {
    Bytes b;
    b.u32(0).set({kStatusCommon, 0,
                  kDirectoryLinkCount | kDirectoryMountStatus | kDirectoryAllocatedSize | kDirectoryDataLength, 0, 0});
    b.i32(kReferenceBytes + 4 + 4 + 16 + 16 + 4 + 8 + 4 + 4 + 8 + 8).u32(2);
    b.i32(-7).u32(kTypeDirectory).i64(1).i64(0).i64(2).i64(0).u32(0755).u64(42);
    b.u32(3).u32(mountStatus).i64(4096).i64(96).text("d", 4).sealed();
    return b;
  };
  const Bytes plainFolder = folder(0);
  ASSERT_TRUE(decodeRecord(plainFolder.data.data(), plainFolder.data.size(), request, record));
  EXPECT_EQ(record.name, "d");
  ASSERT_TRUE(record.hasStatus);
  EXPECT_FALSE(record.mountPoint);
  EXPECT_TRUE(record.status.isDirectory());
  EXPECT_EQ(record.status.device, -7);
  EXPECT_EQ(record.status.linkCount, 3u);
  EXPECT_EQ(record.status.allocatedBytes(), 4096);
  EXPECT_EQ(record.status.size, 96);
  for (uint32_t mounted : {kMountPoint, kMountTrigger}) {
    const Bytes mountPoint = folder(mounted);
    ASSERT_TRUE(decodeRecord(mountPoint.data.data(), mountPoint.data.size(), request, record));
    EXPECT_TRUE(record.mountPoint);
  }

  // An entry the volume could not describe: the error comes right after the
  // returned set, before the name, and nothing else is returned.
  Bytes failed;
  failed.u32(0).set({kCommonReturnedAttributes | kCommonName | kCommonError, 0, 0, 0, 0});
  failed.u32(EACCES).i32(kReferenceBytes).u32(7).text("secret", 8).sealed();
  ASSERT_TRUE(decodeRecord(failed.data.data(), failed.data.size(), request, record));
  EXPECT_EQ(record.name, "secret");
  EXPECT_EQ(record.error, EACCES);
  EXPECT_FALSE(record.hasStatus);

  // The volume left out the file id, or the creation time (part of every later
  // identity check): the name is still there, the status is not.
  Bytes noCreation;
  noCreation.u32(0).set(
      {kStatusCommon & ~kCommonCreated, 0, 0, kFileLinkCount | kFileTotalSize | kFileAllocatedSize, 0});
  noCreation.i32(kReferenceBytes + 4 + 4 + 16 + 4 + 8 + 4 + 8 + 8).u32(2);
  noCreation.i32(1).u32(kTypeRegular).i64(0).i64(0).u32(0600).u64(9);
  noCreation.u32(1).i64(1).i64(4096).text("c", 4).sealed();
  ASSERT_TRUE(decodeRecord(noCreation.data.data(), noCreation.data.size(), request, record));
  EXPECT_EQ(record.name, "c");
  EXPECT_FALSE(record.hasStatus);
  Bytes partial;
  partial.u32(0).set({kStatusCommon & ~kCommonFileId, 0, 0, kFileLinkCount | kFileTotalSize | kFileAllocatedSize, 0});
  partial.i32(kReferenceBytes + 4 + 4 + 16 + 16 + 4 + 4 + 8 + 8).u32(2);
  partial.i32(1).u32(kTypeRegular).i64(0).i64(0).i64(0).i64(0).u32(0600);
  partial.u32(1).i64(1).i64(4096).text("p", 4).sealed();
  ASSERT_TRUE(decodeRecord(partial.data.data(), partial.data.size(), request, record));
  EXPECT_EQ(record.name, "p");
  EXPECT_FALSE(record.hasStatus);

  // Extended attributes follow the file group: clone id, then the flags.
  const Bytes clone = regularFile(kExtendedCloneId | kExtendedFlags, 77, kMayShareBlocks | kSharesAllBlocks);
  ASSERT_TRUE(decodeRecord(clone.data.data(), clone.data.size(), request, record));
  EXPECT_TRUE(record.hasStatus);
  ASSERT_TRUE(record.hasCloneId && record.hasFlags);
  EXPECT_EQ(record.cloneId, 77u);
  EXPECT_EQ(record.flags, kMayShareBlocks | kSharesAllBlocks);
  EXPECT_FALSE(record.status.dataless() || record.status.purgeable);

  // A file kept in iCloud (SF_DATALESS among the file flags, between the
  // access mask and the file id) that macOS may also purge.
  const Bytes evicted = regularFile(kExtendedFlags, 0, kIsPurgeable, kDatalessFlag | 0x20);
  ASSERT_TRUE(decodeRecord(evicted.data.data(), evicted.data.size(), request, record));
  ASSERT_TRUE(record.hasStatus);
  EXPECT_EQ(record.status.flags, kDatalessFlag | 0x20);
  EXPECT_TRUE(record.status.dataless());
  EXPECT_TRUE(record.status.purgeable);
  EXPECT_EQ(record.status.inode, 987654321u);  // the fields after the flags still line up
  EXPECT_EQ(record.status.size, 5000);
}

TEST(AttributeBufferTest, EncoderLaysRecordsOutAsTheKernelDoes) {
  const Bytes expected = regularFile(kExtendedCloneId | kExtendedFlags, 77, kMayShareBlocks);
  RecordValues values;
  values.name = "report.txt";
  values.status.device = 0x01000004;
  values.status.inode = 987654321;
  values.status.linkCount = 2;
  values.status.mode = S_IFREG | 0644;
  values.status.size = 5000;
  values.status.blocks = 16;
  values.status.birthSeconds = 1700000000;
  values.status.birthNanoseconds = 5;
  values.status.modifiedSeconds = 1800000000;
  values.status.modifiedNanoseconds = 123456789;
  values.hasCloneId = values.hasFlags = true;
  values.cloneId = 77;
  values.flags = kMayShareBlocks;
  std::vector<char> out;
  appendRecord(out, listingRequest(true), values);
  EXPECT_EQ(out, expected.data);
}

TEST(AttributeBufferTest, BulkBufferIsReadRecordByRecord) {
  const AttributeSet request = listingRequest(true);
  std::vector<char> buffer = regularFile().data;
  Bytes second;
  second.u32(0).set({kCommonReturnedAttributes | kCommonName | kCommonError, 0, 0, 0, 0});
  second.u32(ENOENT).i32(kReferenceBytes).u32(2).text("x", 4).sealed();
  buffer.insert(buffer.end(), second.data.begin(), second.data.end());

  BulkReader reader(buffer.data(), buffer.size(), 2, request);
  Record record;
  ASSERT_TRUE(reader.next(record));
  EXPECT_EQ(record.name, "report.txt");
  ASSERT_TRUE(reader.next(record));
  EXPECT_EQ(record.name, "x");
  EXPECT_EQ(record.error, ENOENT);
  EXPECT_FALSE(reader.next(record));
  EXPECT_FALSE(reader.malformed());

  // A count larger than what the buffer holds is malformed, not a read past its end.
  BulkReader tooMany(buffer.data(), buffer.size(), 3, request);
  while (tooMany.next(record)) {
  }
  EXPECT_TRUE(tooMany.malformed());
}

TEST(AttributeBufferTest, MalformedRecordsAreRejected) {
  const AttributeSet request = listingRequest(true);
  const Bytes good = regularFile();
  const size_t referenceAt = 4 + kAttributeSetBytes;
  struct Case {
    const char* what;
    std::vector<char> bytes;
  };
  auto edited = [&](size_t at, auto value) {
    std::vector<char> bytes = good.data;
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
  };
  std::vector<char> truncated(good.data.begin(), good.data.begin() + 40);
  std::vector<char> noNul = good.data;
  std::fill(noNul.end() - 12, noNul.end(), 'z');
  std::vector<char> slash = good.data;
  slash[slash.size() - 12 + 3] = '/';
  Bytes dots;
  dots.u32(0).set({kCommonReturnedAttributes | kCommonName, 0, 0, 0, 0}).i32(kReferenceBytes).u32(3);
  dots.text("..", 4).sealed();
  // A regular file claiming directory attributes (the type says which group may come).
  Bytes mixed;
  mixed.u32(0).set({kStatusCommon, 0, kDirectoryLinkCount, kFileLinkCount | kFileTotalSize | kFileAllocatedSize, 0});
  mixed.i32(kReferenceBytes + 4 + 4 + 16 + 16 + 4 + 8 + 4 + 4 + 8 + 8).u32(2);
  mixed.i32(1).u32(kTypeRegular).i64(0).i64(0).i64(0).i64(0).u32(0600).u64(9);
  mixed.u32(1).u32(1).i64(1).i64(4096).text("m", 4).sealed();
  Bytes volume;
  volume.u32(0).set({kCommonReturnedAttributes | kCommonName, 1, 0, 0, 0}).i32(kReferenceBytes).u32(2);
  volume.text("v", 4).sealed();
  const std::vector<Case> cases = {
      {"empty", {}},
      {"shorter than its returned set", std::vector<char>(good.data.begin(), good.data.begin() + 12)},
      {"length beyond the buffer", edited(0, static_cast<uint32_t>(good.data.size() + 4))},
      {"length below the fixed part", edited(0, static_cast<uint32_t>(20))},
      {"fixed part cut short",
       [&] {
         std::vector<char> bytes = truncated;
         uint32_t length = 40;
         std::memcpy(bytes.data(), &length, 4);
         return bytes;
       }()},
      {"name offset past the record", edited(referenceAt, static_cast<int32_t>(4096))},
      {"name offset negative", edited(referenceAt, static_cast<int32_t>(-8))},
      {"name length past the record", edited(referenceAt + 4, static_cast<uint32_t>(400))},
      {"name not NUL-terminated", noNul},
      {"name with a slash", slash},
      {"name is a parent reference", dots.data},
      {"returned a volume attribute", volume.data},
      {"directory attributes on a file", mixed.data},
      {"returned an attribute not asked for", edited(4, kStatusCommon | kCommonFileId | 0x00000004u)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record record;
    EXPECT_FALSE(decodeRecord(c.bytes.data(), c.bytes.size(), request, record));
    BulkReader reader(c.bytes.data(), c.bytes.size(), 1, request);
    EXPECT_FALSE(reader.next(record));
    EXPECT_TRUE(reader.malformed());
  }
}

TEST(AttributeBufferTest, SharingFactsFromTheFlags) {
  Record file;
  file.hasStatus = true;
  file.status.mode = S_IFREG | 0644;
  file.status.blocks = 64;  // 32 KiB allocated
  Record folder = file;
  folder.status.mode = S_IFDIR | 0755;
  struct Case {
    const char* what;
    Record record;
    bool hasFlags;
    uint64_t flags;
    bool hasPrivate;
    int64_t privateSize;
    uint64_t cloneId;
    SharingFacts expected;
  };
  const std::vector<Case> cases = {
      {"flags not returned: unknown", file, false, 0, false, 0, 0, {false, 0, 0}},
      {"shares nothing: frees its allocation", file, true, 0, false, 0, 5, {true, 32768, 0}},
      {"may share, private size unknown", file, true, kMayShareBlocks, false, 0, 5, {false, 0, 0}},
      {"may share, partly private", file, true, kMayShareBlocks, true, 4096, 5, {true, 4096, 0}},
      {"full clone: a family", file, true, kMayShareBlocks | kSharesAllBlocks, true, 0, 5, {true, 0, 5}},
      {"private size above the allocation is capped", file, true, kMayShareBlocks, true, 1 << 20, 0, {true, 32768, 0}},
      {"negative private size counts as none", file, true, kMayShareBlocks, true, -1, 0, {true, 0, 0}},
      {"directories say nothing", folder, true, 0, false, 0, 0, {false, 0, 0}},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    c.record.hasFlags = c.hasFlags;
    c.record.flags = c.flags;
    c.record.hasPrivateSize = c.hasPrivate;
    c.record.privateSize = c.privateSize;
    c.record.hasCloneId = true;
    c.record.cloneId = c.cloneId;
    const SharingFacts facts = sharingFrom(c.record);
    EXPECT_EQ(facts.known, c.expected.known);
    EXPECT_EQ(facts.privateBytes, c.expected.privateBytes);
    EXPECT_EQ(facts.cloneFamily, c.expected.cloneFamily);
  }
}

// The listing with statuses agrees with names plus one status read per name.
TEST(DirectoryListingTest, StatusesMatchTheOnesReadOneByOne) {
  volmira::testing::TempDir dir;
  volmira::testing::writeFile(dir / "file", std::string(9000, 'x'));
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
  ASSERT_EQ(symlink("file", (dir / "link").c_str()), 0);
  ASSERT_EQ(link((dir / "file").c_str(), (dir / "hard").c_str()), 0);
  volmira::testing::writeFile(dir / ".hidden", "");
  const int fd = openDirectory(dir.path());
  ASSERT_GE(fd, 0);
  DirectoryListing listing;
  ASSERT_EQ(listDirectoryWithStatus(fd, listing), std::nullopt);
  EXPECT_EQ(listing.withStatus, bulkListingBuilt());
  std::vector<std::string> names;
  for (size_t i = 0; i < listing.names.size(); ++i) names.emplace_back(listing.names[i]);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "file", "folder", "hard", "link"}));
  if (listing.withStatus) {
    ASSERT_EQ(listing.statuses.size(), listing.names.size());
    for (size_t i = 0; i < listing.names.size(); ++i) {
      SCOPED_TRACE(listing.names[i]);
      FileStatus expected;
      ASSERT_EQ(statAt(fd, listing.names[i], expected), 0);
      const ListedStatus& got = listing.statuses[i];
      EXPECT_EQ(got.error, 0);
      EXPECT_EQ(got.status.device, expected.device);
      EXPECT_EQ(got.status.inode, expected.inode);
      EXPECT_EQ(got.status.linkCount, expected.linkCount);
      EXPECT_EQ(got.status.mode, expected.mode);
      EXPECT_EQ(got.status.blocks, expected.blocks);
      EXPECT_EQ(got.status.size, expected.size);
      EXPECT_EQ(got.status.modifiedSeconds, expected.modifiedSeconds);
      EXPECT_EQ(got.status.modifiedNanoseconds, expected.modifiedNanoseconds);
      EXPECT_EQ(got.status.birthSeconds, expected.birthSeconds);
    }
  } else {
    EXPECT_TRUE(listing.statuses.empty());
  }
  close(fd);
}

// A record the listing cannot take as it stands is read again by name: one
// lacking a status attribute, and a mount point (whose record describes the
// covered directory, not the mounted volume's root a status shows).
TEST(DirectoryListingTest, IncompleteRecordsAndMountPointsAreReadAgain) {
  volmira::testing::TempDir dir;
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
  const int fd = openDirectory(dir.path());
  ASSERT_GE(fd, 0);
  FileStatus real;
  ASSERT_EQ(statAt(fd, "folder", real), 0);
  const std::string name = "folder";
  Record covered;
  covered.name = name;
  covered.hasStatus = true;
  covered.mountPoint = true;
  covered.status.mode = S_IFDIR | 0755;
  covered.status.device = real.device + 1;
  covered.status.inode = 2;
  Record partial;
  partial.name = name;
  Record failed;
  failed.name = name;
  failed.error = EACCES;
  DirectoryListing listing;
  for (const Record* record : {&covered, &partial, &failed}) detail::addRecord(fd, *record, listing);
  ASSERT_EQ(listing.statuses.size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(std::string(listing.names[i]), "folder");
    EXPECT_EQ(listing.statuses[i].error, 0);
    EXPECT_EQ(listing.statuses[i].status.device, real.device);
    EXPECT_EQ(listing.statuses[i].status.inode, real.inode);
  }
  EXPECT_EQ(listing.statuses[2].error, EACCES);
  close(fd);
}

// A listing whose first status disagrees with one read by name (a buffer read
// with the wrong layout) is not taken.
TEST(DirectoryListingTest, FirstStatusIsCheckedAgainstOneReadByName) {
  volmira::testing::TempDir dir;
  volmira::testing::writeFile(dir / "file", std::string(5000, 'x'));
  const int fd = openDirectory(dir.path());
  ASSERT_GE(fd, 0);
  DirectoryListing listing;
  const std::string missing = "gone";
  const std::string file = "file";
  Record vanished;
  vanished.name = missing;
  vanished.error = ENOENT;
  Record present;
  present.name = file;
  for (const Record* record : {&vanished, &present}) detail::addRecord(fd, *record, listing);
  EXPECT_TRUE(detail::firstStatusConfirmed(fd, listing));  // the vanished entry is passed over
  struct Change {
    const char* what;
    void (*apply)(FileStatus&);
  };
  const Change changes[] = {
      {"inode", [](FileStatus& s) { s.inode += 1; }},
      {"blocks", [](FileStatus& s) { s.blocks += 8; }},
      {"size", [](FileStatus& s) { s.size += 1; }},
      {"modification time", [](FileStatus& s) { s.modifiedNanoseconds += 1; }},
      {"type", [](FileStatus& s) { s.mode = S_IFDIR | 0755; }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    DirectoryListing wrong = listing;
    change.apply(wrong.statuses[1].status);
    EXPECT_FALSE(detail::firstStatusConfirmed(fd, wrong));
  }
  close(fd);
}

}  // namespace
}  // namespace volmira::platform::attr
