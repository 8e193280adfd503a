/*
 * Checks the text sizeText gives for byte counts in decimal units, where 1,000 bytes make 1 KB.
 * One table runs as a parameterized test with the default separator, a second passes its own
 * separator, and the last test shows that the global C++ locale has no effect.
 */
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

// KB shows no decimals, MB at most one and GB at most two. So 999960000, which is 999.96 MB,
// rounds to 1000.0 and becomes 1 GB, while 999499999 stays at 999.5 MB. The int64_t minimum has no
// positive counterpart, so plain negation would overflow on it.
INSTANTIATE_TEST_SUITE_P(Values, SizeTextTest,
                         ::testing::Values(SizeCase{0, "Zero KB"}, SizeCase{1, "1 byte"}, SizeCase{2, "2 bytes"},
                                           SizeCase{999, "999 bytes"}, SizeCase{1000, "1 KB"}, SizeCase{1500, "2 KB"},
                                           SizeCase{1000000, "1 MB"}, SizeCase{1500000, "1.5 MB"},
                                           SizeCase{1234567, "1.2 MB"}, SizeCase{1000000000, "1 GB"},
                                           SizeCase{1234567890, "1.23 GB"}, SizeCase{12345678901, "12.35 GB"},
                                           // Rounding that reaches 1,000 moves to the next unit.
                                           SizeCase{999999, "1 MB"}, SizeCase{999960000, "1 GB"},
                                           SizeCase{999499999, "999.5 MB"}, SizeCase{1000000000000, "1 TB"},
                                           // Negative counts (differences) keep their sign.
                                           SizeCase{-1, "-1 byte"}, SizeCase{-999, "-999 bytes"},
                                           SizeCase{-1500000, "-1.5 MB"},
                                           SizeCase{std::numeric_limits<int64_t>::max(), "9.22 EB"},
                                           SizeCase{std::numeric_limits<int64_t>::min(), "-9.22 EB"}));

TEST(SizeTextSeparatorTest, UsesTheGivenDecimalSeparatorOnly) {
  struct Case {
    int64_t bytes;
    const char* separator;
    const char* text;
  };
  // Only trailing zeros go: 1050000000 keeps the inner zero in 1,05 GB.
  const Case cases[] = {
      {1500000, ",", "1,5 MB"},
      {1234567, ",", "1,2 MB"},
      {1234567890, ",", "1,23 GB"},
      {12345678901, ",", "12,35 GB"},
      {-1500000, ",", "-1,5 MB"},
      {1050000000, ",", "1,05 GB"},
      // Whole values and byte counts have no separator at all.
      {1000, ",", "1 KB"},
      {1000000000, ",", "1 GB"},
      {999999, ",", "1 MB"},
      {999, ",", "999 bytes"},
      {1500, ",", "2 KB"},
      // Separators of more than one byte (Arabic, Persian) are kept whole.
      {1500000, "\u066b", "1\u066b5 MB"},
  };
  for (const Case& c : cases) EXPECT_EQ(sizeText(c.bytes, c.separator), c.text) << c.bytes;
}

TEST(SizeTextSeparatorTest, IgnoresTheGlobalCppLocale) {
  struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The locale owns the facet and deletes it with the last reference.
  std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  // EXPECT and not ASSERT, because an early return would leave the comma locale in place for later
  // tests.
  EXPECT_EQ(sizeText(1500000), "1.5 MB");
  std::locale::global(previous);
}

}  // namespace
}  // namespace volmira
