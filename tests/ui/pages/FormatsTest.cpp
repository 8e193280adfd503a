// Texts that depend on typed input and on the locale.
#include <QLocale>

#include <gtest/gtest.h>

#include "PageTestData.h"
#include "ui/analysis/DisplayFormats.h"

namespace volmira::ui {
namespace {

// A typed gigabyte counts as 1,000,000,000 bytes, so "1,5" less 250,000,000 scanned bytes leaves
// 1.25 GB. Text that is not a number from its first character to its last, or a value that is not
// above zero, gives an empty string.
TEST(ReconciliationText, ReadsACommaAsTheDecimalPointAndComparesInDecimalGigabytes) {
  struct Case {
    const char* typed;
    int64_t scanned;
    const char* expected;  // "" when no difference line is shown
  };
  // A zero or negative difference still gets its line: "0,25" shows 0.00 GB and "0.1" shows -0.15
  // GB. Only the typed value can suppress it.
  const Case cases[] = {
      {"1,5", 250'000'000, "macOS minus scan: 1.25 GB"},
      {"1.5", 250'000'000, "macOS minus scan: 1.25 GB"},
      {"0,25", 250'000'000, "macOS minus scan: 0.00 GB"},
      {"0.1", 250'000'000, "macOS minus scan: -0.15 GB"},
      {"42", 0, "macOS minus scan: 42.00 GB"},
      {"+2", 1'000'000'000, "macOS minus scan: 1.00 GB"},
      {"", 250'000'000, ""},
      {"abc", 250'000'000, ""},
      {"1,5 GB", 250'000'000, ""},
      {" 1", 250'000'000, ""},
      {"1,2,3", 250'000'000, ""},
      {"0", 250'000'000, ""},
      {"0,0", 250'000'000, ""},
      {"-3", 250'000'000, ""},
      {"+-3", 250'000'000, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reconciliationText(QString::fromUtf8(c.typed), c.scanned), QString::fromUtf8(c.expected))
        << "typed \"" << c.typed << "\"";
}

TEST(ReconciliationText, IsTheSameUnderACommaLocale) {
  // The default locale belongs to the whole process, so it is kept here and put back at the end.
  // The checks are EXPECT, not ASSERT, so a failure still reaches the line that restores it.
  QLocale previous;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(reconciliationText(QStringLiteral("1,5"), 250'000'000), QStringLiteral("macOS minus scan: 1.25 GB"));
  QLocale::setDefault(previous);
}

TEST(DateTexts, FollowTheUserLocale) {
  QLocale previous;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // The tests run with TZ=UTC; times carry the narrow no-break space before PM.
  EXPECT_EQ(abbreviatedDateTime(testing::kSampleDate), QStringLiteral("Jan 5, 2025, 3:04\u202fPM"));
  EXPECT_EQ(monthDay(testing::kSampleDate), QStringLiteral("Jan 5"));
  EXPECT_EQ(defaultDateTime(testing::kSampleDate), QStringLiteral("1/5/2025, 3:04\u202fPM"));
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(monthDay(testing::kSampleDate), QStringLiteral("5. Jan."));
  EXPECT_EQ(defaultDateTime(testing::kSampleDate), QStringLiteral("5.1.2025, 15:04"));
  QLocale::setDefault(previous);
}

// The expected labels grow in steps: day alone, then with the year or the time, then the full date
// with seconds and a number for the second of two equal dates.
TEST(UniqueDayLabels, LengthenOnlyTheLabelsThatRepeat) {
  QLocale previous;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const Date day = testing::kSampleDate;  // Jan 5, 2025, 3:04 PM UTC
  const Date week = 7 * 86400.0;
  // From Jan 5, 2025, 366 days back crosses Feb 29 and lands on Jan 5, 2024; 365 days would land
  // on Jan 6 and the labels would no longer repeat.
  const Date year = 366 * 86400.0;  // 2024 is a leap year
  struct Case {
    const char* what;
    std::vector<Date> dates;
    QStringList labels;
  };
  const std::vector<Case> cases = {
      {"different days", {day, day + week}, {QStringLiteral("Jan 5"), QStringLiteral("Jan 12")}},
      {"the same day a year apart",
       {day - year, day, day + week},
       {QStringLiteral("Jan 5, 2024"), QStringLiteral("Jan 5, 2025"), QStringLiteral("Jan 12")}},
      {"twice on one day",
       {day, day + 3600},
       {QStringLiteral("Jan 5, 3:04\u202fPM"), QStringLiteral("Jan 5, 4:04\u202fPM")}},
      {"the same second",
       {day, day},
       {QStringLiteral("Jan 5, 2025, 3:04:00\u202fPM"), QStringLiteral("Jan 5, 2025, 3:04:00\u202fPM (2)")}},
      {"no snapshot", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(uniqueDayLabels(c.dates), c.labels) << c.what;
  QLocale::setDefault(previous);
}

TEST(FreeSpaceChangeText, UsesTheMinusSignForLossAndPlusOtherwise) {
  EXPECT_EQ(freeSpaceChangeText(-50), QStringLiteral("Observed free-space change: \u221250 bytes"));
  EXPECT_EQ(freeSpaceChangeText(0), QStringLiteral("Observed free-space change: +Zero KB"));
  EXPECT_EQ(freeSpaceChangeText(900'000'000), QStringLiteral("Observed free-space change: +900 MB"));
  // INT64_MIN has no positive counterpart in 64 bits, so a plain negation would overflow. The 28
  // characters of the prefix and the sign are compared, the digits after them are not.
  EXPECT_EQ(freeSpaceChangeText(INT64_MIN).left(29), QStringLiteral("Observed free-space change: \u2212"));
}

}  // namespace
}  // namespace volmira::ui
