#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <locale>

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

}  // namespace
}  // namespace volmira
