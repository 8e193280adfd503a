#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <locale>
#include <optional>

#include "TestSupport.h"
#include "scan/SizeText.h"

namespace volmira {
namespace {

struct SizeCase {
  int64_t bytes;
  const char* text;
};

class SizeTextTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeTextTest, KnownOutputs) { EXPECT_EQ(sizeText(GetParam().bytes), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Values, SizeTextTest,
    ::testing::Values(SizeCase{0, "Zero KB"}, SizeCase{1, "1 byte"}, SizeCase{2, "2 bytes"},
                      SizeCase{999, "999 bytes"}, SizeCase{1000, "1 KB"}, SizeCase{1500, "2 KB"},
                      SizeCase{1000000, "1 MB"}, SizeCase{1500000, "1.5 MB"}, SizeCase{1234567, "1.2 MB"},
                      SizeCase{1000000000, "1 GB"}, SizeCase{1234567890, "1.23 GB"},
                      SizeCase{12345678901, "12.35 GB"},
                      // Rounding that reaches 1,000 moves to the next unit.
                      SizeCase{999999, "1 MB"}, SizeCase{999960000, "1 GB"}, SizeCase{999499999, "999.5 MB"},
                      SizeCase{1000000000000, "1 TB"},
                      // Negative counts (differences) keep their sign.
                      SizeCase{-1, "-1 byte"}, SizeCase{-999, "-999 bytes"}, SizeCase{-1500000, "-1.5 MB"},
                      SizeCase{std::numeric_limits<int64_t>::max(), "9.22 EB"},
                      SizeCase{std::numeric_limits<int64_t>::min(), "-9.22 EB"}));

struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

class GlobalLocale {
 public:
  explicit GlobalLocale(const std::locale& locale) : previous_(std::locale::global(locale)) {}
  ~GlobalLocale() { std::locale::global(previous_); }

 private:
  std::locale previous_;
};

TEST(SizeTextLocaleTest, UsesTheLocaleDecimalSeparator) {
  GlobalLocale comma(std::locale(std::locale::classic(), new CommaDecimal));
  EXPECT_EQ(sizeText(1500000), "1,5 MB");
  EXPECT_EQ(sizeText(1234567890), "1,23 GB");
  EXPECT_EQ(sizeText(-1500000), "-1,5 MB");
  EXPECT_EQ(sizeText(1000), "1 KB");
  EXPECT_EQ(sizeText(999), "999 bytes");
}

// A named locale whose decimal separator is a comma. Setting it globally also
// sets the C library's numeric locale, which printf-style formatting follows.
// Taken from the system when installed, else compiled into `dir` (LOCPATH).
std::optional<std::locale> commaLocale(const testing::TempDir& dir, std::optional<testing::ScopedEnv>& path) {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    try {
      return std::locale(name);
    } catch (const std::exception&) {
    }
  }
  testing::runCommand("localedef -i de_DE -f UTF-8 " + testing::shellQuoted(dir / "de_DE.UTF-8") + " >/dev/null 2>&1");
  if (testing::allocatedBytes(dir / "de_DE.UTF-8/LC_NUMERIC") < 0) return std::nullopt;
  path.emplace("LOCPATH", dir.path());
  try {
    return std::locale("de_DE.UTF-8");
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

TEST(SizeTextLocaleTest, NamedLocaleWithCommaDecimalSeparator) {
  testing::TempDir dir;
  std::optional<testing::ScopedEnv> path;
  std::optional<std::locale> locale = commaLocale(dir, path);
  if (!locale) GTEST_SKIP() << "no locale with a comma decimal separator is installed, and localedef cannot build one";
  ASSERT_EQ(std::use_facet<std::numpunct<char>>(*locale).decimal_point(), ',');
  GlobalLocale comma(*locale);
  EXPECT_EQ(sizeText(1000000), "1 MB");
  EXPECT_EQ(sizeText(1000000000), "1 GB");
  EXPECT_EQ(sizeText(999999), "1 MB");
  EXPECT_EQ(sizeText(1500000), "1,5 MB");
  EXPECT_EQ(sizeText(1234567890), "1,23 GB");
  EXPECT_EQ(sizeText(12345678901), "12,35 GB");
  EXPECT_EQ(sizeText(1500), "2 KB");
  EXPECT_EQ(sizeText(2), "2 bytes");
}

}  // namespace
}  // namespace volmira
