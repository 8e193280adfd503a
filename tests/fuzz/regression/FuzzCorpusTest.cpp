// The fuzz corpora as regression tests: each file passes the same checks the
// fuzz targets apply.
#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AttributeBufferCheck.h"
#include "PathPolicyCheck.h"
#include "PropertyListCheck.h"
#include "TestSupport.h"
#include "platform/PropertyList.h"

namespace volmira::fuzz {
namespace {

// Yields full paths, sorted because readdir promises no order. A folder that cannot be opened
// gives an empty list, so callers assert that the list is not empty; otherwise a wrong corpus path
// would pass without checking anything. Skipping names with a leading dot also drops "." and "..".
std::vector<std::string> corpusFiles(const std::string& folder) {
  std::vector<std::string> files;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* item = readdir(dir))
      if (item->d_name[0] != '.') files.push_back(folder + "/" + item->d_name);
    closedir(dir);
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(FuzzCorpusTest, PropertyListCorpusReadsConsistently) {
  std::vector<std::string> files = corpusFiles(PROPERTY_LIST_CORPUS);
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    std::string bytes = testing::readFile(file);
    EXPECT_EQ(propertyListFault(bytes.data(), bytes.size()), std::nullopt) << file;
  }
}

TEST(FuzzCorpusTest, AttributeBufferCorpusReadsAndLaysOutAgain) {
  std::vector<std::string> files = corpusFiles(ATTRIBUTE_BUFFER_CORPUS);
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    std::string bytes = testing::readFile(file);
    EXPECT_EQ(attributeBufferFault(bytes.data(), bytes.size()), std::nullopt) << file;
  }
}

// The same identifier must come out of both encodings, XML and binary. The consistency check alone
// would also pass if both reads gave nothing.
TEST(FuzzCorpusTest, ContainerMetadataSeedsNameTheirContainer) {
  for (const char* name : {"metadata.xml", "metadata.bplist"}) {
    std::string bytes = testing::readFile(std::string(PROPERTY_LIST_CORPUS) + "/" + name);
    EXPECT_EQ(platform::propertyListString(bytes.data(), bytes.size(), "MCMMetadataIdentifier"),
              "com.example.sandboxed")
        << name;
  }
}

// A binary property list of `objects` (encoded objects; the first is the top),
// with three-byte references and offsets.
std::string binaryList(const std::vector<std::string>& objects) {
  auto bigEndian = [](uint64_t value, size_t bytes) {
    std::string out(bytes, '\0');
    // Fills from the last byte backwards: 258 in three bytes becomes 00 01 02. Higher bits that do
    // not fit are dropped.
    for (size_t i = bytes; i-- > 0; value >>= 8) out[i] = static_cast<char>(value & 0xFF);
    return out;
  };
  std::string list = "bplist00";
  std::string table;
  for (const std::string& object : objects) {
    // The offset is taken before the object is appended, so it marks the object's start; the first
    // is 8, just past the header.
    table += bigEndian(list.size(), 3);
    list += object;
  }
  const uint64_t tableOffset = list.size();
  list += table;
  // The trailer takes 32 bytes: six zeros, the width of an offset and of a reference (three each),
  // then the object count, the index of the top object and the start of the offset table.
  list += std::string(6, '\0') + '\x03' + '\x03';
  list += bigEndian(objects.size(), 8) + bigEndian(0, 8) + bigEndian(tableOffset, 8);
  return list;
}

// Must stay three bytes wide to match the trailer; two bytes could not number the objects of the
// 120000-deep case.
std::string reference(uint64_t object) {
  return {static_cast<char>(object >> 16), static_cast<char>(object >> 8 & 0xFF), static_cast<char>(object & 0xFF)};
}

// { "MCMMetadataIdentifier": "x", "Info": <value> } followed by `tail`, which
// starts with the value as object 4.
std::vector<std::string> metadataWith(std::vector<std::string> tail) {
  // 0xD2 opens a dictionary of two pairs, with both key references (1 and 3) before both value
  // references (2 and 4). The first key has 21 characters, too many for the short form, so its
  // length follows as 0x10 0x15.
  std::vector<std::string> objects = {"\xD2" + reference(1) + reference(3) + reference(2) + reference(4),
                                      std::string("\x5F\x10\x15") + "MCMMetadataIdentifier", "\x51x", "\x54Info"};
  for (std::string& object : tail) objects.push_back(std::move(object));
  return objects;
}

// Arrays nested `depth` deep, each holding the next, as objects 4 onwards.
std::vector<std::string> nestedArrays(size_t depth) {
  std::vector<std::string> objects;
  // Array i is object 4 + i and refers to 5 + i, so the last one points at the string pushed after
  // the loop.
  for (size_t i = 0; i < depth; ++i) objects.push_back("\xA1" + reference(5 + i));
  objects.push_back("\x51y");
  return objects;
}

// Arrays `levels` deep, each holding the next twice: 2^levels copies once expanded.
std::vector<std::string> sharedArrays(size_t levels) {
  std::vector<std::string> objects;
  // Ten levels give 1,024 copies of the string from only eleven objects, so the size of the file
  // says nothing about the expanded size.
  for (size_t i = 0; i < levels; ++i) objects.push_back("\xA2" + reference(5 + i) + reference(5 + i));
  objects.push_back("\x51y");
  return objects;
}

TEST(FuzzCorpusTest, BinaryListsThatExpandTooFarAreRefused) {
  struct Case {
    const char* label;
    std::string list;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"shallow metadata", binaryList(metadataWith(nestedArrays(3))), "x"},
      {"nesting near the limit", binaryList(metadataWith(nestedArrays(500))), "x"},
      {"some sharing", binaryList(metadataWith(sharedArrays(10))), "x"},
      // Deep enough to overflow the 8 MB stack of libplist's recursive parser.
      {"nesting 120000 deep", binaryList(metadataWith(nestedArrays(120000))), std::nullopt},
      // 40 levels of sharing: a terabyte once expanded.
      {"shared references", binaryList(metadataWith(sharedArrays(40))), std::nullopt},
      {"reference past the objects", binaryList({"\xA1" + reference(9)}), std::nullopt},
  };
  // Each list is read once for its expected answer and again through the consistency check, so a
  // refusal must be repeatable too.
  for (const Case& c : cases) {
    EXPECT_EQ(platform::propertyListString(c.list.data(), c.list.size(), "MCMMetadataIdentifier"), c.expected)
        << c.label;
    EXPECT_EQ(propertyListFault(c.list.data(), c.list.size()), std::nullopt) << c.label;
  }
}

TEST(FuzzCorpusTest, PathPolicyCorpusKeepsEveryRule) {
  testing::TempDir temp;
  const std::string home = makePolicyFixtureHome(temp.path());
  // pathPolicyFault needs HOME to name the very folder it is given, so this uses the resolved path
  // that the fixture returned.
  testing::ScopedEnv homeEnv("HOME", home);
  testing::ScopedEnv dataHome("XDG_DATA_HOME", temp / "xdg-data");
  testing::ScopedEnv configHome("XDG_CONFIG_HOME", temp / "xdg-config");
  testing::ScopedEnv systemRoot("VOLMIRA_SYSTEM_ROOT", temp / "system");
  std::vector<std::string> files = corpusFiles(PATH_POLICY_CORPUS);
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) EXPECT_EQ(pathPolicyFault(testing::readFile(file), home), std::nullopt) << file;
}

}  // namespace
}  // namespace volmira::fuzz
