#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/AttributeBuffer.h"
#include "platform/DirectoryListing.h"

namespace volmira::platform::attr {
namespace {

// Lays a buffer out by hand, field by field, as the kernel's packer does.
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
  // Room the packer reserved and left empty.
  Bytes& gap(size_t bytes) {
    data.resize(data.size() + bytes, '\0');
    return *this;
  }
  Bytes& text(const std::string& s, size_t paddedTo) {
    data.insert(data.end(), s.begin(), s.end());
    data.resize(data.size() + paddedTo - s.size(), '\0');
    return *this;
  }
  Bytes& set(const AttributeSet& s) { return u32(s.common).u32(s.volume).u32(s.directory).u32(s.file).u32(s.extended); }
  // The common fields of the listing's status after the name reference:
  // device, type, creation and modification times, access mask, file flags, file id.
  Bytes& common(uint32_t type, uint32_t access, uint32_t fileFlags = 0) {
    return i32(0x01000004)
        .u32(type)
        .i64(1700000000)
        .i64(5)
        .i64(1800000000)
        .i64(123456789)
        .u32(access)
        .u32(fileFlags)
        .u64(987654321);
  }
  // Checks the length the record starts with against what was laid out.
  Bytes& lengthIs(uint32_t length) {
    EXPECT_EQ(data.size(), length);
    std::memcpy(data.data(), &length, sizeof length);
    return *this;
  }
};

constexpr uint32_t kStatusCommon = kCommonReturnedAttributes | kCommonName | kCommonDevice | kCommonObjectType |
                                   kCommonCreated | kCommonModified | kCommonAccessMask | kCommonFlags | kCommonFileId;
constexpr uint32_t kFileStatus = kFileLinkCount | kFileAllocatedSize | kFileDataLength;
constexpr uint32_t kFolderStatus = kDirectoryMountStatus | kDirectoryAllocatedSize | kDirectoryDataLength;

FileStatus laidStatus(uint32_t mode, uint64_t links, int64_t allocated, int64_t size) {
  FileStatus status;
  status.device = 0x01000004;
  status.inode = 987654321;
  status.linkCount = links;
  status.mode = mode;
  status.blocks = allocated / 512;
  status.size = size;
  status.birthSeconds = 1700000000;
  status.birthNanoseconds = 5;
  status.modifiedSeconds = 1800000000;
  status.modifiedNanoseconds = 123456789;
  return status;
}

// The regular file "report.txt" with every attribute of the listing request.
// The packer's rules, with their lines in xnu's bsd/vfs/vfs_attrlist.c:
// - 3021: the fixed part is sized from every requested attribute that applies
//   to the entry's type, so the name comes after room for all of them;
// - 1711-1715: ATTR_CMN_ERROR is packed only in a failed record, so in any
//   other its 4 bytes stay reserved and empty, after the last field;
// - 2873: an attribute the volume does not return leaves its room empty too;
// - 2937, 4053 (getattrlistbulk.2 line 115): each record is padded to 8 bytes;
// - getattrlist.2: an attrreference_t's offset counts from the reference
//   itself, and its length is the name's with the NUL.
Bytes reportFile(uint64_t cloneId = 77, uint64_t flags = kMayShareBlocks, uint32_t fileFlags = 0) {
  Bytes b;
  b.u32(0).set({kStatusCommon, 0, 0, kFileStatus, kExtendedCloneId | kExtendedFlags});
  b.i32(104).u32(11);  // name at 24 + 104: 4 + 20 + (4 + 8 + 56) + 20 + 16 reserved
  b.common(kTypeRegular, 0644, fileFlags);
  b.u32(2).i64(8192).i64(5000);  // links, allocated size, data length
  b.u64(cloneId).u64(flags);
  b.gap(4);                                              // ATTR_CMN_ERROR's room
  return b.text("report.txt", 12).gap(4).lengthIs(144);  // 140, padded to 8
}

struct LayoutCase {
  const char* what;
  AttributeSet request;
  RecordValues values;  // what the encoder lays out
  Bytes laid;           // the same record laid out by hand
  bool hasStatus;
};

std::vector<LayoutCase> kernelLayouts() {
  std::vector<LayoutCase> cases;
  const AttributeSet sharing = listingRequest(true);

  RecordValues file;
  file.name = "report.txt";
  file.status = laidStatus(S_IFREG | 0644, 2, 8192, 5000);
  file.hasCloneId = file.hasFlags = true;
  file.cloneId = 77;
  file.flags = kMayShareBlocks;
  cases.push_back({"file", sharing, file, reportFile(), true});

  // A file kept in iCloud (SF_DATALESS among the file flags, between the
  // access mask and the file id) that macOS may also purge.
  RecordValues evicted = file;
  evicted.status.flags = kDatalessFlag | 0x20;
  evicted.status.purgeable = true;
  evicted.flags = kIsPurgeable;
  cases.push_back(
      {"file in iCloud, purgeable", sharing, evicted, reportFile(77, kIsPurgeable, kDatalessFlag | 0x20), true});

  // A folder: its own group, no file group; the volume returns the flags but
  // no clone id, whose room stays as well.
  RecordValues folder;
  folder.name = "Caches";
  folder.status = laidStatus(S_IFDIR | 0755, 0, 4096, 96);
  folder.hasFlags = true;
  folder.dropped.extended = kExtendedCloneId;
  Bytes laidFolder;
  laidFolder.u32(0).set({kStatusCommon, 0, kFolderStatus, 0, kExtendedFlags});
  laidFolder.i32(104).u32(7);
  laidFolder.common(kTypeDirectory, 0755);
  laidFolder.u32(0).i64(4096).i64(96);  // mount status, allocated size, data length
  laidFolder.u64(0);                    // flags
  laidFolder.gap(4 + 8);                // ATTR_CMN_ERROR's and the clone id's room
  laidFolder.text("Caches", 8).lengthIs(136);
  cases.push_back({"folder", sharing, folder, laidFolder, true});

  // A symbolic link: file attributes; no extended ones come back for it.
  RecordValues link;
  link.name = "link";
  link.status = laidStatus(S_IFLNK | 0755, 1, 4096, 10);
  Bytes laidLink;
  laidLink.u32(0).set({kStatusCommon, 0, 0, kFileStatus, 0});
  laidLink.i32(104).u32(5);
  laidLink.common(kTypeSymlink, 0755);
  laidLink.u32(1).i64(4096).i64(10);
  laidLink.gap(4 + 16);  // ATTR_CMN_ERROR's, the clone id's and the flags' room
  laidLink.text("link", 8).lengthIs(136);
  cases.push_back({"symbolic link", sharing, link, laidLink, true});

  // A failed entry is packed apart: the error, then the name, nothing else.
  RecordValues failed;
  failed.name = "secret";
  failed.error = EACCES;
  Bytes laidFailed;
  laidFailed.u32(0).set({kCommonReturnedAttributes | kCommonName | kCommonError, 0, 0, 0, 0});
  laidFailed.u32(EACCES).i32(8).u32(7).text("secret", 8).gap(4).lengthIs(48);
  cases.push_back({"failed entry", sharing, failed, laidFailed, false});

  // A volume without creation times or sharing attributes: every field moves
  // up, the name stays where the request put it; no status without the
  // creation time.
  RecordValues bare;
  bare.name = "old.doc";
  bare.status = laidStatus(S_IFREG | 0600, 1, 4096, 100);
  bare.dropped.common = kCommonCreated;
  Bytes laidBare;
  laidBare.u32(0).set({kStatusCommon & ~kCommonCreated, 0, 0, kFileStatus, 0});
  laidBare.i32(104).u32(8);
  laidBare.i32(0x01000004).u32(kTypeRegular).i64(1800000000).i64(123456789).u32(0600).u32(0).u64(987654321);
  laidBare.u32(1).i64(4096).i64(100);
  laidBare.gap(4 + 16 + 16);  // ATTR_CMN_ERROR's, the creation time's, the extended attributes' room
  laidBare.text("old.doc", 8).lengthIs(136);
  cases.push_back({"missing optional attributes", sharing, bare, laidBare, false});

  // A file with a resource fork, asked for its total size too: that counts
  // both forks (vfs_attrlist.c 2269-2272), st_size only the data fork.
  AttributeSet withTotal = sharing;
  withTotal.file |= kFileTotalSize;
  RecordValues forked;
  forked.name = "styled.txt";
  forked.status = laidStatus(S_IFREG | 0644, 1, 16384, 5000);
  forked.resourceForkLength = 3000;
  forked.hasCloneId = forked.hasFlags = true;
  forked.cloneId = 9;
  Bytes laidForked;
  laidForked.u32(0).set({kStatusCommon, 0, 0, kFileStatus | kFileTotalSize, kExtendedCloneId | kExtendedFlags});
  laidForked.i32(112).u32(11);
  laidForked.common(kTypeRegular, 0644);
  laidForked.u32(1).i64(8000).i64(16384).i64(5000);  // links, total size, allocated size, data length
  laidForked.u64(9).u64(0);
  laidForked.gap(4);
  laidForked.text("styled.txt", 12).gap(4).lengthIs(152);
  cases.push_back({"resource fork", withTotal, forked, laidForked, true});

  // Without the sharing attributes asked, the name moves up by their room.
  RecordValues plain;
  plain.name = "plain";
  plain.status = laidStatus(S_IFREG | 0644, 1, 4096, 1);
  Bytes laidPlain;
  laidPlain.u32(0).set({kStatusCommon, 0, 0, kFileStatus, 0});
  laidPlain.i32(88).u32(6);
  laidPlain.common(kTypeRegular, 0644);
  laidPlain.u32(1).i64(4096).i64(1);
  laidPlain.gap(4);
  laidPlain.text("plain", 8).lengthIs(120);
  cases.push_back({"no sharing asked", listingRequest(false), plain, laidPlain, true});
  return cases;
}

// The encoder lays every record out byte for byte as the kernel does, and
// the decoder reads each back as the values it was laid out from.
TEST(AttributeBufferTest, RecordsLaidOutAsTheKernelDoesDecode) {
  for (const LayoutCase& c : kernelLayouts()) {
    SCOPED_TRACE(c.what);
    std::vector<char> encoded;
    appendRecord(encoded, c.request, c.values);
    EXPECT_EQ(encoded, c.laid.data);

    Record record;
    ASSERT_TRUE(decodeRecord(c.laid.data.data(), c.laid.data.size(), c.request, record));
    EXPECT_EQ(record.name, c.values.name);
    EXPECT_EQ(record.error, c.values.error);
    ASSERT_EQ(record.hasStatus, c.hasStatus);
    EXPECT_FALSE(record.mountPoint);
    EXPECT_EQ(record.hasFlags, c.values.hasFlags);
    EXPECT_EQ(record.flags, c.values.flags);
    EXPECT_EQ(record.hasCloneId, c.values.hasCloneId);
    EXPECT_EQ(record.cloneId, c.values.cloneId);
    if (!record.hasStatus) continue;
    const FileStatus& want = c.values.status;
    const FileStatus& got = record.status;
    EXPECT_EQ(got.device, want.device);
    EXPECT_EQ(got.inode, want.inode);
    EXPECT_EQ(got.mode, want.mode);
    EXPECT_EQ(got.blocks, want.blocks);
    EXPECT_EQ(got.size, want.size) << "the data fork's length, not the total";
    EXPECT_EQ(got.birthSeconds, want.birthSeconds);
    EXPECT_EQ(got.birthNanoseconds, want.birthNanoseconds);
    EXPECT_EQ(got.modifiedSeconds, want.modifiedSeconds);
    EXPECT_EQ(got.modifiedNanoseconds, want.modifiedNanoseconds);
    EXPECT_EQ(got.flags, want.flags);
    EXPECT_EQ(got.purgeable, want.purgeable);
    // A folder's link count is not in the listing.
    EXPECT_EQ(got.linkCount, want.isDirectory() ? 0u : want.linkCount);
  }
}

// A bulk buffer is the records one after another, each padded to 8 bytes.
TEST(AttributeBufferTest, BulkBufferIsReadRecordByRecord) {
  const AttributeSet request = listingRequest(true);
  std::vector<char> buffer;
  std::vector<std::string> names;
  for (const LayoutCase& c : kernelLayouts()) {
    if (!(c.request == request)) continue;
    EXPECT_EQ(c.laid.data.size() % 8, 0u) << c.what;
    buffer.insert(buffer.end(), c.laid.data.begin(), c.laid.data.end());
    names.push_back(c.values.name);
  }
  ASSERT_GE(names.size(), 4u);
  BulkReader reader(buffer.data(), buffer.size(), static_cast<int>(names.size()), request);
  Record record;
  for (const std::string& name : names) {
    ASSERT_TRUE(reader.next(record)) << name;
    EXPECT_EQ(record.name, name);
  }
  EXPECT_FALSE(reader.next(record));
  EXPECT_FALSE(reader.malformed());

  // A count larger than what the buffer holds is malformed, not a read past its end.
  BulkReader tooMany(buffer.data(), buffer.size(), static_cast<int>(names.size()) + 1, request);
  while (tooMany.next(record)) {
  }
  EXPECT_TRUE(tooMany.malformed());
}

// What a status needs: every common field (the access mask and the creation
// time among them), a file's link count, allocated size and data length, a
// folder's allocated size and data length.
TEST(AttributeBufferTest, AStatusNeedsEveryFieldOfIt) {
  const AttributeSet request = listingRequest(true);
  struct Case {
    const char* what;
    mode_t mode;
    AttributeSet dropped;
  };
  const std::vector<Case> cases = {
      {"file id", S_IFREG, {kCommonFileId, 0, 0, 0, 0}},
      {"access mask", S_IFREG, {kCommonAccessMask, 0, 0, 0, 0}},
      {"modification time", S_IFREG, {kCommonModified, 0, 0, 0, 0}},
      {"device", S_IFREG, {kCommonDevice, 0, 0, 0, 0}},
      {"file link count", S_IFREG, {0, 0, 0, kFileLinkCount, 0}},
      {"file data length", S_IFREG, {0, 0, 0, kFileDataLength, 0}},
      {"file allocated size", S_IFREG, {0, 0, 0, kFileAllocatedSize, 0}},
      {"folder data length", S_IFDIR, {0, 0, kDirectoryDataLength, 0, 0}},
      {"folder allocated size", S_IFDIR, {0, 0, kDirectoryAllocatedSize, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordValues values;
    values.name = "x";
    values.status = laidStatus(c.mode | 0644, 1, 4096, 10);
    std::vector<char> whole;
    appendRecord(whole, request, values);
    values.dropped = c.dropped;
    std::vector<char> lacking;
    appendRecord(lacking, request, values);
    EXPECT_EQ(lacking.size(), whole.size()) << "the room stays";
    Record record;
    ASSERT_TRUE(decodeRecord(whole.data(), whole.size(), request, record));
    EXPECT_TRUE(record.hasStatus);
    ASSERT_TRUE(decodeRecord(lacking.data(), lacking.size(), request, record));
    EXPECT_EQ(record.name, "x");
    EXPECT_FALSE(record.hasStatus);
  }
}

TEST(AttributeBufferTest, MountStatusMarksAMountPoint) {
  RecordValues values;
  values.name = "Volumes";
  values.status = laidStatus(S_IFDIR | 0755, 0, 4096, 96);
  for (uint32_t mounted : {0u, kMountPoint, kMountTrigger}) {
    values.mountStatus = mounted;
    std::vector<char> bytes;
    appendRecord(bytes, listingRequest(true), values);
    Record record;
    ASSERT_TRUE(decodeRecord(bytes.data(), bytes.size(), listingRequest(true), record));
    EXPECT_EQ(record.mountPoint, mounted != 0) << mounted;
  }
}

TEST(AttributeBufferTest, MalformedRecordsAreRejected) {
  const AttributeSet request = listingRequest(true);
  const Bytes good = reportFile();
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
  std::fill(noNul.end() - 16, noNul.end() - 4, 'z');
  std::vector<char> slash = good.data;
  slash[slash.size() - 16 + 3] = '/';
  Bytes dots;
  dots.u32(0).set({kCommonReturnedAttributes | kCommonName, 0, 0, 0, 0}).i32(kReferenceBytes).u32(3);
  dots.text("..", 4).gap(4).lengthIs(40);
  // A regular file claiming directory attributes (the type says which group may come).
  Bytes mixed;
  mixed.u32(0).set({kStatusCommon, 0, kDirectoryMountStatus, kFileStatus, 0});
  mixed.i32(kReferenceBytes + 56 + 4 + 20 + 4).u32(2);
  mixed.common(kTypeRegular, 0600);
  mixed.u32(0).u32(1).i64(4096).i64(1).gap(4).text("m", 8).gap(4).lengthIs(128);
  Bytes volume;
  volume.u32(0).set({kCommonReturnedAttributes | kCommonName, 1, 0, 0, 0}).i32(kReferenceBytes).u32(2);
  volume.text("v", 4).gap(4).lengthIs(40);
  const std::vector<Case> cases = {
      {"empty", {}},
      {"shorter than its returned set", std::vector<char>(good.data.begin(), good.data.begin() + 12)},
      {"length beyond the buffer", edited(0, static_cast<uint32_t>(good.data.size() + 8))},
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
      {"returned an attribute not asked for", edited(4, kStatusCommon | 0x00000004u)},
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
      // A folder's link count is not listed (the bulk call's counts folder
      // hard links, not st_nlink); nothing reads a folder's.
      if (!expected.isDirectory()) {
        EXPECT_EQ(got.status.linkCount, expected.linkCount);
      }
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

// A record decoded from a buffer the encoder laid out; the name points into it.
struct Laid {
  std::vector<char> bytes;
  Record record;
};

std::unique_ptr<Laid> laid(const RecordValues& values) {
  auto result = std::make_unique<Laid>();
  appendRecord(result->bytes, listingRequest(true), values);
  EXPECT_TRUE(decodeRecord(result->bytes.data(), result->bytes.size(), listingRequest(true), result->record));
  return result;
}

RecordValues valuesAt(int fd, const std::string& name) {
  RecordValues values;
  values.name = name;
  EXPECT_EQ(statAt(fd, name.c_str(), values.status), 0) << name;
  return values;
}

// The flags a read by name reports in the tests below, when any.
std::optional<uint64_t> namedFlags;

bool testReadByName(int dirfd, const char* name, Record& out, std::vector<char>& buffer) {
  RecordValues values;
  values.name = name;
  if (statAt(dirfd, name, values.status) != 0) return false;
  values.hasFlags = namedFlags.has_value();
  values.flags = namedFlags.value_or(0);
  buffer.clear();
  appendRecord(buffer, byNameRequest(), values);
  return decodeRecord(buffer.data(), buffer.size(), byNameRequest(), out);
}

class ListingIntakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namedFlags.reset();
    volmira::testing::writeFile(dir / "file", std::string(5000, 'x'));
    volmira::testing::writeFile(dir / "other", "other");
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    fd = openDirectory(dir.path());
    ASSERT_GE(fd, 0);
    FileStatus own;
    ASSERT_EQ(statDescriptor(fd, own), std::nullopt);
    intake.dirfd = fd;
    intake.device = own.device;
    intake.readByName = testReadByName;
  }
  void TearDown() override {
    if (fd >= 0) close(fd);
  }
  bool add(const RecordValues& values) {
    const std::unique_ptr<Laid> record = laid(values);
    return detail::addRecord(intake, record->record, listing);
  }
  volmira::testing::TempDir dir;
  int fd = -1;
  detail::ListingIntake intake;
  DirectoryListing listing;
};

// A record the listing cannot take as it stands is read again by name: one
// lacking a status attribute, one that reports an error, and a mount point,
// by its status bit or by a device other than the folder's.
TEST_F(ListingIntakeTest, RecordsNotTakenAsTheyStandAreReadAgainByName) {
  FileStatus real;
  ASSERT_EQ(statAt(fd, "folder", real), 0);
  RecordValues covered = valuesAt(fd, "folder");
  covered.status.inode += 100;  // the covered directory's
  covered.mountStatus = kMountPoint;
  RecordValues otherDevice = valuesAt(fd, "folder");
  otherDevice.status.device = intake.device + 1;  // no status bit from a packer without a vnode
  otherDevice.status.inode += 100;
  RecordValues partial = valuesAt(fd, "folder");
  partial.dropped.directory = kDirectoryDataLength;
  partial.status.size += 1;
  RecordValues refused = valuesAt(fd, "folder");
  refused.error = EACCES;  // the bulk call's own access check; stat reads it
  RecordValues gone;
  gone.name = "gone";
  gone.error = EACCES;
  for (const RecordValues* values : {&covered, &otherDevice, &partial, &refused, &gone}) ASSERT_TRUE(add(*values));
  ASSERT_EQ(listing.statuses.size(), 5u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::string(listing.names[i]), "folder");
    EXPECT_EQ(listing.statuses[i].error, 0);
    EXPECT_EQ(listing.statuses[i].status.device, real.device);
    EXPECT_EQ(listing.statuses[i].status.inode, real.inode);
    EXPECT_EQ(listing.statuses[i].status.size, real.size);
  }
  EXPECT_EQ(listing.statuses[4].error, ENOENT);
  EXPECT_FALSE(intake.folderChecked) << "statuses read by name are no sample of the buffer's reading";
}

// The guard: the first file and the first folder taken from their records
// agree with lstat and with a read by name, else the listing is not taken.
TEST_F(ListingIntakeTest, TheFirstFileAndFolderAreCheckedByName) {
  ASSERT_TRUE(add(valuesAt(fd, "file")));
  ASSERT_TRUE(add(valuesAt(fd, "folder")));
  EXPECT_TRUE(intake.fileChecked);
  EXPECT_TRUE(intake.folderChecked);

  struct Change {
    const char* what;
    const char* name;
    void (*apply)(RecordValues&);
  };
  const Change changes[] = {
      {"file inode", "file", [](RecordValues& v) { v.status.inode += 1; }},
      {"file device", "file", [](RecordValues& v) { v.status.device += 1; }},
      {"file blocks", "file", [](RecordValues& v) { v.status.blocks += 8; }},
      {"file size", "file", [](RecordValues& v) { v.status.size += 1; }},
      {"file link count", "file", [](RecordValues& v) { v.status.linkCount += 1; }},
      {"file permissions", "file", [](RecordValues& v) { v.status.mode ^= 0040; }},
      {"file modification time", "file", [](RecordValues& v) { v.status.modifiedNanoseconds += 1; }},
      {"file birth time", "file", [](RecordValues& v) { v.status.birthNanoseconds += 1; }},
      {"file flags", "file",
       [](RecordValues& v) {
         v.hasFlags = true;
         v.flags = kMayShareBlocks;
       }},
      {"folder size", "folder", [](RecordValues& v) { v.status.size += 1; }},
      {"folder blocks", "folder", [](RecordValues& v) { v.status.blocks += 8; }},
      {"folder inode", "folder", [](RecordValues& v) { v.status.inode += 1; }},
  };
  namedFlags = 0;  // the read by name says the file shares nothing
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    intake.fileChecked = intake.folderChecked = false;
    RecordValues values = valuesAt(fd, change.name);
    change.apply(values);
    EXPECT_FALSE(add(values));
  }

  // A folder's link count is not compared; flags the read by name does not
  // return are no disagreement.
  intake.fileChecked = intake.folderChecked = false;
  RecordValues folder = valuesAt(fd, "folder");
  folder.status.linkCount += 5;
  EXPECT_TRUE(add(folder));
  namedFlags.reset();
  RecordValues flagged = valuesAt(fd, "file");
  flagged.hasFlags = true;
  flagged.flags = kMayShareBlocks;
  EXPECT_TRUE(add(flagged));
}

// The sample is the first entry whose status came from its record: not one
// read again by name, nor one gone meanwhile.
TEST_F(ListingIntakeTest, TheSampleIsTheFirstStatusTakenFromARecord) {
  RecordValues partial = valuesAt(fd, "file");
  partial.dropped.file = kFileLinkCount;
  ASSERT_TRUE(add(partial));
  RecordValues gone = valuesAt(fd, "file");
  gone.name = "gone";
  ASSERT_TRUE(add(gone));
  EXPECT_FALSE(intake.fileChecked);
  RecordValues wrong = valuesAt(fd, "other");
  wrong.status.size = 4;
  EXPECT_FALSE(add(wrong));
}

}  // namespace
}  // namespace volmira::platform::attr
