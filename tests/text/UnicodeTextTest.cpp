// The shared Unicode helpers: the same answers whatever the user's locale.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "text/UnicodeText.h"

namespace volmira {
namespace {

struct CountCase {
  const char* label;
  std::string text;
  size_t graphemes;
};

TEST(UnicodeText, GraphemeCountIsUserPerceivedCharacters) {
  const CountCase cases[] = {
      {"empty", "", 0},
      {"ascii", "/Users/a/b.txt", 14},
      {"carriage return and line feed are one", "a\r\nb", 3},
      {"lone carriage return", "a\rb", 3},
      {"e and a combining acute", "e\xCC\x81", 1},
      {"precomposed e acute", "\xC3\xA9", 1},
      {"flag of two regional indicators", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1},
      {"family joined by zero-width joiners",
       "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1},
      {"a byte that is not UTF-8 counts as one replacement",
       "a\xFF"
       "b",
       3},
  };
  for (const CountCase& c : cases) EXPECT_EQ(graphemeCount(c.text), c.graphemes) << c.label;
}

TEST(UnicodeText, LowerCasingIgnoresTheLocale) {
  // A Turkish locale would map I to dotless i; the verdicts must not depend on it.
  std::setlocale(LC_ALL, "tr_TR.UTF-8");
  EXPECT_EQ(lowercased("COM.APPLE.Mail"), "com.apple.mail");
  EXPECT_EQ(lowercased("\xC3\x84PFEL"), "\xC3\xA4pfel");  // ÄPFEL
  EXPECT_EQ(lowercased(""), "");
  std::setlocale(LC_ALL, "C");
}

TEST(UnicodeText, LettersAndDigitsKeepWholeClusters) {
  EXPECT_EQ(lowercasedLettersAndDigits("My-App 2.0"), "myapp20");
  // The combining accent stays with its letter; the dash and space go.
  EXPECT_EQ(lowercasedLettersAndDigits("Cafe\xCC\x81 - Bar"),
            "cafe\xCC\x81"
            "bar");
}

}  // namespace
}  // namespace volmira
