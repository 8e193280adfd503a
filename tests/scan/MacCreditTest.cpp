// What a file on APFS frees, decided from its attribute record: records laid
// out as getattrlistat returns them, decoded, then judged.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/AttributeBuffer.h"
#include "scan/sharing/MacCredit.h"

namespace volmira::sharing {
namespace {

using namespace platform::attr;

// Seconds since 1970. Tests place a file's birth a few seconds before or after it.
constexpr int64_t kNewestSnapshot = 1'800'000'000;

// An ordinary file with one link and 80 blocks of 512 bytes. Its size of 40000 is below the 40960
// allocated, so a result shows which of the two was used.
RecordValues file(int64_t born) {
  RecordValues values;
  values.name = "cache.db";
  values.status.device = 0x01000004;
  values.status.inode = 4242;
  values.status.linkCount = 1;
  values.status.mode = S_IFREG | 0644;
  values.status.size = 40000;
  values.status.blocks = 80;  // 40,960 bytes allocated
  values.status.birthSeconds = born;
  values.status.modifiedSeconds = born;
  values.hasFlags = true;
  return values;
}

// Encodes the values and decodes them with the same request, so the code under test gets a record
// that has passed through the real buffer layout.
Record decoded(const RecordValues& values) {
  std::vector<char> buffer;
  appendRecord(buffer, sharingRequest(), values);
  Record record;
  EXPECT_TRUE(decodeRecord(buffer.data(), buffer.size(), sharingRequest(), record));
  return record;
}

TEST(MacCreditTest, TheRecordDecidesWhatAFileFrees) {
  // As used here, the values say whether the volume tracks clones, whether its snapshots could be
  // listed, whether it has one, and when the newest was made.
  const MacVolume noSnapshots{true, true, false, 0};
  const MacVolume snapshots{true, true, true, kNewestSnapshot};
  const MacVolume unlisted{true, false, false, 0};
  const int64_t before = kNewestSnapshot - 10;
  const int64_t after = kNewestSnapshot + 10;
  // A private size of nullopt means the system did not return one, which is kept apart from a
  // returned 0. The clone flags and the file's own flags, such as kCompressed, go into separate
  // fields.
  auto with = [](RecordValues values, uint64_t flags, std::optional<int64_t> privateSize, uint32_t fileFlags = 0) {
    values.flags = flags;
    values.hasPrivateSize = privateSize.has_value();
    values.privateSize = privateSize.value_or(0);
    values.status.flags = fileFlags;
    return values;
  };
  struct Case {
    const char* what;
    RecordValues values;
    MacVolume volume;
    FileFacts facts;
    int64_t privateBytes;
    bool snapshotMayHold;
  };
  // privateBytes is filled in only where the facts are read, and is 0 in the other rows. A private
  // size of 0 is believed for an uncompressed file. For a compressed one it is not: the file
  // counts in full if it shares nothing and no snapshot is older than it can explain away, and as
  // unknown otherwise. The capped row offers 2^30 bytes and gets the 40960 allocated.
  const Case cases[] = {
      {"shares nothing, no snapshot: all of it", with(file(before), 0, std::nullopt), noSnapshots,
       FileFacts::fullyFrees, 0, false},
      {"born after the newest snapshot: all of it", with(file(after), 0, std::nullopt), snapshots,
       FileFacts::fullyFrees, 0, false},
      {"born before it: its private size, even unflagged", with(file(before), 0, 4096), snapshots, FileFacts::read,
       4096, true},
      {"born before it, private size not returned: not known", with(file(before), 0, std::nullopt), snapshots,
       FileFacts::unknown, 0, true},
      {"snapshots could not be listed: as if one held it", with(file(after), 0, std::nullopt), unlisted,
       FileFacts::unknown, 0, true},
      {"may share: its private size", with(file(after), kMayShareBlocks, 8192), noSnapshots, FileFacts::read, 8192,
       false},
      {"private size above the allocation is capped", with(file(after), kMayShareBlocks, 1 << 30), noSnapshots,
       FileFacts::read, 40960, false},
      {"compressed, private size 0, sharing nothing: keeps its size", with(file(after), 0, 0, kCompressed), noSnapshots,
       FileFacts::fullyFrees, 0, false},
      {"compressed, private size 0, born before a snapshot: not known", with(file(before), 0, 0, kCompressed),
       snapshots, FileFacts::unknown, 0, true},
      {"compressed clone with private size 0: not known", with(file(after), kMayShareBlocks, 0, kCompressed),
       noSnapshots, FileFacts::unknown, 0, false},
      {"not compressed, private size 0: frees nothing", with(file(after), kMayShareBlocks, 0), noSnapshots,
       FileFacts::read, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MacFile mac = macFileFrom(decoded(c.values), c.volume);
    EXPECT_EQ(mac.facts, c.facts);
    EXPECT_EQ(mac.privateBytes, c.privateBytes);
    EXPECT_EQ(mac.snapshotMayHold, c.snapshotMayHold);
    // No row sets kSharesAllBlocks, a clone id or a clone count, so none may be put in a family.
    EXPECT_EQ(mac.family, 0u);
  }
}

TEST(MacCreditTest, AFullCloneFamilyGoesOnlyWithEveryMemberAndOneMore) {
  RecordValues clone = file(kNewestSnapshot + 10);
  clone.flags = kMayShareBlocks | kSharesAllBlocks;
  clone.hasPrivateSize = true;
  clone.privateSize = 0;
  clone.hasCloneId = true;
  clone.cloneId = 77;
  clone.hasCloneRefcount = true;
  clone.cloneRefcount = 2;
  const MacVolume tracking{true, true, false, 0};
  const MacFile member = macFileFrom(decoded(clone), tracking);
  EXPECT_EQ(member.family, 77u);
  // The count may or may not include the file itself: read as not, three members are needed.
  EXPECT_EQ(member.familyMembers, 3u);
  // The family is worth the whole allocation even though each member's private size is 0.
  EXPECT_EQ(member.familyBytes, 40960);
  // The second list gives the caller's number for each file, in the same order as the first. Two
  // members are fewer than the three needed, so no family is reported.
  EXPECT_TRUE(macFamilies({member, member}, {4, 9}).empty());
  const auto families = macFamilies({member, member, member}, {4, 9, 12});
  ASSERT_EQ(families.size(), 1u);
  EXPECT_EQ(families[0].files, (std::vector<uint32_t>{4, 9, 12}));
  // The shared blocks are counted once for the family, not 3 * 40960.
  EXPECT_EQ(families[0].bytes, 40960);

  // No family where the volume does not track clones, the count is missing (before macOS 14) or a snapshot may hold it.
  EXPECT_EQ(macFileFrom(decoded(clone), MacVolume{false, true, false, 0}).family, 0u);
  RecordValues older = clone;
  older.hasCloneRefcount = false;
  EXPECT_EQ(macFileFrom(decoded(older), tracking).family, 0u);
  // This snapshot is 10 seconds newer than the file, which was born at kNewestSnapshot + 10, so it
  // may hold the blocks.
  EXPECT_EQ(macFileFrom(decoded(clone), MacVolume{true, true, true, kNewestSnapshot + 20}).family, 0u);
}

TEST(MacCreditTest, TheCloneCountFollowsTheFlagsInTheRecord) {
  // Laid out by hand as the kernel does: the extended group in bit order, so
  // the private size, clone id and flags (8 bytes each), then the count (4).
  RecordValues clone = file(1);
  clone.flags = kSharesAllBlocks;
  clone.hasPrivateSize = clone.hasCloneId = clone.hasCloneRefcount = true;
  clone.privateSize = 12;
  clone.cloneId = 77;
  clone.cloneRefcount = 5;
  clone.status.flags = kCompressed;
  std::vector<char> buffer;
  appendRecord(buffer, sharingRequest(), clone);
  // The last fixed fields, side by side: private size, clone id, flags, then the count.
  std::vector<char> expected;
  // Appends a value's raw bytes in the machine's own order. The explicit types in the calls below
  // fix the widths: three of 8 bytes and one of 4, 28 in all.
  auto put = [&expected](const auto& value) {
    const char* bytes = reinterpret_cast<const char*>(&value);
    expected.insert(expected.end(), bytes, bytes + sizeof value);
  };
  put(int64_t{12});
  put(uint64_t{77});
  put(uint64_t{kSharesAllBlocks});
  put(uint32_t{5});
  // The search succeeds only if the four values lie next to each other in this order, with no
  // padding between them.
  EXPECT_NE(std::search(buffer.begin(), buffer.end(), expected.begin(), expected.end()), buffer.end());
  const Record record = decoded(clone);
  EXPECT_TRUE(record.returned.common & kCommonFlags);
  // The file's own flags and the clone flags are different fields, and both are set here so that a
  // mix-up would show.
  EXPECT_EQ(record.status.flags, kCompressed);
  EXPECT_EQ(record.cloneRefcount, 5u);
}

TEST(MacCreditTest, TheVolumeTracksFullClonesOnlyWhenTheBitIsValidAndSet) {
  // Builds a volume answer of 36 bytes: a 4-byte length, four capability words and four words that
  // say which bits are valid. The first word of each group lies at offset 4 and offset 20.
  auto capabilities = [](uint32_t format, uint32_t valid) {
    std::vector<char> buffer(4 + 32, 0);
    const uint32_t length = 36;
    std::memcpy(buffer.data(), &length, 4);
    std::memcpy(buffer.data() + 4, &format, 4);
    std::memcpy(buffer.data() + 4 + 16, &valid, 4);
    return buffer;
  };
  const auto both = capabilities(kCloneMapping, kCloneMapping);
  const auto setOnly = capabilities(kCloneMapping, 0);
  const auto validOnly = capabilities(0, kCloneMapping);
  EXPECT_TRUE(tracksFullClones(both.data(), both.size()));
  // A bit that is set but not marked valid carries no meaning, and one that is valid but clear
  // means no. Both must be false.
  EXPECT_FALSE(tracksFullClones(setOnly.data(), setOnly.size()));
  EXPECT_FALSE(tracksFullClones(validOnly.data(), validOnly.size()));
  // 20 bytes end just before the first validity word, so the answer must be refused although the
  // capability bit itself can be read.
  EXPECT_FALSE(tracksFullClones(both.data(), 20));
}

}  // namespace
}  // namespace volmira::sharing
