// The bundle's Info.plist as configured from packaging/macos/Info.plist.in:
// well-formed, with the identifier, versions and keys macOS reads.
#include <plist/plist.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Owns the parsed tree and frees it on every exit from the test, a failed ASSERT included. A copy
// would free the same root twice.
struct Dictionary {
  plist_t root = nullptr;
  ~Dictionary() {
    if (root) plist_free(root);
  }
  // An absent key and a value of another type both give "<missing>", so the comparison fails with
  // a readable text.
  std::string text(const char* key) const {
    plist_t node = plist_dict_get_item(root, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING) return "<missing>";
    char* value = nullptr;
    plist_get_string_val(node, &value);
    std::string result = value ? value : "";
    // libplist hands out an allocated copy of the string, which the caller must free.
    free(value);
    return result;
  }
  bool isTrue(const char* key) const {
    plist_t node = plist_dict_get_item(root, key);
    uint8_t value = 0;
    if (node && plist_get_node_type(node) == PLIST_BOOLEAN) plist_get_bool_val(node, &value);
    return value != 0;
  }
};

TEST(InfoPlist, NamesTheAppItsVersionsAndTheSystemItNeeds) {
  std::ifstream file(VOLMIRA_INFO_PLIST);
  std::stringstream content;
  // An unreadable file leaves the text empty, which the assertion below reports.
  content << file.rdbuf();
  const std::string xml = content.str();
  ASSERT_FALSE(xml.empty());
  EXPECT_EQ(xml.find('@'), std::string::npos) << "an unconfigured placeholder is left";
  Dictionary plist;
  plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &plist.root);
  // root stays null when parsing fails, so this must stop the test before the lookups use it.
  ASSERT_TRUE(plist.root && plist_get_node_type(plist.root) == PLIST_DICT);

  EXPECT_EQ(plist.text("CFBundleIdentifier"), VOLMIRA_APP_ID);
  EXPECT_EQ(plist.text("CFBundleShortVersionString"), VOLMIRA_VERSION);
  // Both version keys are expected to carry the same value.
  EXPECT_EQ(plist.text("CFBundleVersion"), VOLMIRA_VERSION);
  EXPECT_EQ(plist.text("LSMinimumSystemVersion"), VOLMIRA_MINIMUM_MACOS);
  EXPECT_EQ(plist.text("LSApplicationCategoryType"), "public.app-category.utilities");
  EXPECT_EQ(plist.text("CFBundleExecutable"), "Volmira");
  EXPECT_EQ(plist.text("CFBundleIconFile"), "Volmira");
  EXPECT_EQ(plist.text("CFBundlePackageType"), "APPL");
  EXPECT_EQ(plist.text("NSHumanReadableCopyright"), "Copyright \u00a9 2026 the Volmira developers");
  EXPECT_TRUE(plist.isTrue("NSHighResolutionCapable"));
}

}  // namespace
