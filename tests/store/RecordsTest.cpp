// Record helpers and UUID text.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "store/Records.h"
#include "store/Uuid.h"

namespace volmira {
namespace {

TEST(RecordsTest, SnapshotTotalFollowsCategoryPaths) {
  StorageSnapshot snapshot;
  snapshot.sizes = {{"/a", 100}, {"/b", 20}, {"/unlisted", 5000}};
  snapshot.categoryPaths = {"/a", "/missing", "/b"};
  EXPECT_EQ(snapshot.total(), 120);
  snapshot.categoryPaths = {"/a", "/a"};
  EXPECT_EQ(snapshot.total(), 200);
  snapshot.categoryPaths.clear();
  EXPECT_EQ(snapshot.total(), 0);
}

TEST(RecordsTest, MakeGivesAFreshIdAndTheCurrentTime) {
  const FileIdentity identity{5, 6, 7, 8};
  const Date before = now();
  OperationRecord first = OperationRecord::make(OperationRecord::Kind::trash, "/o", "/d", 42, identity);
  OperationRecord second = OperationRecord::make(OperationRecord::Kind::trash, "/o", "/d", 42, identity);
  const Date after = now();
  EXPECT_NE(first.id, second.id);
  EXPECT_GE(first.date, before);
  EXPECT_LE(second.date, after);
  EXPECT_EQ(first.kind, OperationRecord::Kind::trash);
  EXPECT_EQ(first.original, "/o");
  EXPECT_EQ(first.destination, "/d");
  EXPECT_EQ(first.bytes, 42);
  EXPECT_EQ(first.destinationIdentity, identity);
}

TEST(RecordsTest, KindText) {
  EXPECT_STREQ(kindText(OperationRecord::Kind::move), "move");
  EXPECT_STREQ(kindText(OperationRecord::Kind::trash), "trash");
  EXPECT_EQ(kindFromText("move"), OperationRecord::Kind::move);
  EXPECT_EQ(kindFromText("trash"), OperationRecord::Kind::trash);
  for (const char* other : {"copy", "Move", "TRASH", "", "trash "}) EXPECT_EQ(kindFromText(other), std::nullopt);
}

TEST(UuidTest, ParsesAnyCaseAndWritesUpperCase) {
  const std::string upper = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
  for (const char* text : {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", "3f2504e0-4f89-11d3-9a0c-0305e82c3301",
                           "3f2504E0-4F89-11d3-9A0c-0305e82C3301"}) {
    std::optional<Uuid> uuid = Uuid::parse(text);
    ASSERT_TRUE(uuid) << text;
    EXPECT_EQ(uuid->text(), upper);
  }
  EXPECT_EQ(Uuid::parse(upper)->bytes[0], 0x3F);
  EXPECT_EQ(Uuid::parse(upper)->bytes[15], 0x01);
}

TEST(UuidTest, RefusesOtherForms) {
  for (const char* text : {"", "3F2504E0-4F89-11D3-9A0C-0305E82C330", "3F2504E0-4F89-11D3-9A0C-0305E82C33011",
                           "3F2504E04F8911D39A0C0305E82C3301", "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}",
                           "3F2504E0-4F89-11D3-9A0C-0305E82C330G", "3F2504E0+4F89-11D3-9A0C-0305E82C3301",
                           "3F2504E-04F89-11D3-9A0C-0305E82C3301", " F2504E0-4F89-11D3-9A0C-0305E82C3301",
                           "3F2504E0-4F89-11D3-9A0C-0305E82C33-1"})
    EXPECT_EQ(Uuid::parse(text), std::nullopt) << text;
}

TEST(UuidTest, RandomIsVersionFourAndDistinct) {
  std::set<Uuid> seen;
  for (int i = 0; i < 1000; ++i) {
    const Uuid uuid = Uuid::random();
    const std::string text = uuid.text();
    EXPECT_EQ(text[14], '4') << text;
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
    EXPECT_EQ(Uuid::parse(text), uuid);
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace volmira
