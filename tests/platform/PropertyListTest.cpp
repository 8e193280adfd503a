/*
 * Checks that one key's text value is read from XML and binary property lists, and that unusable
 * input gives an empty result instead of an error or a hang. A table of contents goes through both
 * overloads of propertyListString, the one taking a path and the one taking bytes in memory, which
 * must agree. A separate test covers what only the file system can present: a missing file, a
 * folder, a pipe and an oversized file.
 */
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "PlistFixtures.h"
#include "TestSupport.h"
#include "platform/PropertyList.h"

namespace volmira::platform {
namespace {

using volmira::testing::TempDir;

// The body supplies the root element itself, so a case can also put an array or a bare string at
// the root.
std::string xml(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

std::string binary(plist_t root) { return testing::binaryPropertyList(root); }

std::string binaryDictionary(const char* key, plist_t value) {
  plist_t dict = plist_new_dict();
  // The dictionary takes ownership of the value here, so callers pass a fresh node and must not
  // free it.
  plist_dict_set_item(dict, key, value);
  return binary(dict);
}

struct ContentCase {
  // Also used as the suffix of the test's name, so it must be unique and hold only letters, digits
  // or underscores.
  const char* label;
  // A string with its own length, because binary property lists contain zero bytes that would end
  // a C string early.
  std::string content;
  std::optional<std::string> expected;
};

class PropertyListContentTest : public ::testing::TestWithParam<ContentCase> {};

TEST_P(PropertyListContentTest, TextValueOfTheKey) {
  TempDir dir;
  volmira::testing::writeFile(dir / "file.plist", GetParam().content);
  EXPECT_EQ(propertyListString(dir / "file.plist", "MCMMetadataIdentifier"), GetParam().expected);
  EXPECT_EQ(propertyListString(GetParam().content.data(), GetParam().content.size(), "MCMMetadataIdentifier"),
            GetParam().expected);
}

// Values of another type are not converted: the integer 5 gives no value, not "5". ArrayRoot
// contains the key's name as an element, which must not count as a key. TruncatedBinary keeps the
// leading format marker but loses the trailer at the end, so it looks binary and fails only when
// parsed.
INSTANTIATE_TEST_SUITE_P(
    Contents, PropertyListContentTest,
    ::testing::Values(
        ContentCase{"Xml", xml("<dict><key>MCMMetadataIdentifier</key><string>com.example.app</string></dict>"),
                    "com.example.app"},
        ContentCase{"XmlUnicode", xml("<dict><key>MCMMetadataIdentifier</key><string>caf\xc3\xa9.app</string></dict>"),
                    "caf\xc3\xa9.app"},
        ContentCase{"Binary", binaryDictionary("MCMMetadataIdentifier", plist_new_string("com.example.binary")),
                    "com.example.binary"},
        ContentCase{"BinaryInteger", binaryDictionary("MCMMetadataIdentifier", plist_new_uint(5)), std::nullopt},
        ContentCase{"XmlInteger", xml("<dict><key>MCMMetadataIdentifier</key><integer>5</integer></dict>"),
                    std::nullopt},
        ContentCase{"MissingKey", xml("<dict><key>Other</key><string>x</string></dict>"), std::nullopt},
        ContentCase{"ArrayRoot", xml("<array><string>MCMMetadataIdentifier</string></array>"), std::nullopt},
        ContentCase{"StringRoot", xml("<string>com.example.app</string>"), std::nullopt},
        ContentCase{"Garbage", "not a property list at all", std::nullopt},
        ContentCase{"TruncatedBinary",
                    binaryDictionary("MCMMetadataIdentifier", plist_new_string("com.example.binary")).substr(0, 20),
                    std::nullopt},
        ContentCase{"Empty", "", std::nullopt}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

TEST(PropertyListTest, FilesThatAreNotUsable) {
  TempDir dir;
  EXPECT_FALSE(propertyListString(dir / "missing.plist", "MCMMetadataIdentifier"));
  // A folder can be opened for reading on POSIX systems, so a successful open alone does not prove
  // there is a file to read.
  volmira::testing::makeDirectories(dir / "folder.plist");
  EXPECT_FALSE(propertyListString(dir / "folder.plist", "MCMMetadataIdentifier"));
  // A pipe must not block the reader.
  ASSERT_EQ(mkfifo((dir / "pipe.plist").c_str(), 0644), 0);
  // Nobody opens the pipe for writing, so a plain blocking open would wait here for ever and hang
  // the test run.
  EXPECT_FALSE(propertyListString(dir / "pipe.plist", "MCMMetadataIdentifier"));
  // Far larger than any metadata file.
  std::string large =
      xml("<dict><key>MCMMetadataIdentifier</key><string>com.example.app</string><key>Pad</key><string>" +
          std::string(2 << 20, 'p') + "</string></dict>");
  // The content is valid and the key comes before 2 MiB of padding (2 << 20 bytes), so size is the
  // only reason to refuse it.
  volmira::testing::writeFile(dir / "large.plist", large);
  EXPECT_FALSE(propertyListString(dir / "large.plist", "MCMMetadataIdentifier"));
}

}  // namespace
}  // namespace volmira::platform
