// The name matcher against the plain definition: fold and decompose both
// texts, then look for the needle on character boundaries.
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

#include <gtest/gtest.h>

#include "analysis/NameMatcher.h"

namespace volmira {
namespace {

bool reference(const std::string& name, const std::string& needle) {
  const std::string hay = foldedForSearch(name);
  const std::string folded = foldedForSearch(needle);
  if (folded.empty()) return false;
  size_t at = hay.find(folded);
  if (at == std::string::npos) return false;
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(hay);
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), error));
  characters->setText(text);
  // Boundaries in UTF-16 offsets, compared through the UTF-8 prefix lengths.
  auto boundary = [&](size_t utf8Offset) {
    return characters->isBoundary(icu::UnicodeString::fromUTF8(hay.substr(0, utf8Offset)).length());
  };
  for (; at != std::string::npos; at = hay.find(folded, at + 1))
    if (boundary(at) && boundary(at + folded.size())) return true;
  return false;
}

std::string utf8(char32_t c) {
  std::string text;
  icu::UnicodeString(static_cast<UChar32>(c)).toUTF8String(text);
  return text;
}

TEST(NameMatcher, Examples) {
  struct Case {
    const char* name;
    const char* needle;
    bool matches;
  };
  const Case cases[] = {
      {"Report.TXT", "report", true},
      {"stra\u00dfe", "STRASSE", true},
      {"STRASSE", "stra\u00dfe", true},
      {"\u212Aelvin", "kel", true},       // Kelvin sign folds to k
      {"\ufb01le", "FILE", true},         // the fi ligature
      {"caf\u00e9", "cafe", false},       // accents count
      {"cafe\u0301", "cafe", false},      // also when decomposed
      {"cafe\u0301", "caf\u00e9", true},  // canonically equivalent
      {"CAF\u00c9", "cafe\u0301", true},
      {"\u0130stanbul", "istanbul", false},  // İ folds to i with a dot above
      {"na\u00efve", "ve", true},
      {"a\u0301b", "b", true},
      {"\u0645\u0600x", "x", false},  // after a prepended mark, x is not a character of its own
      {"x\u200dy", "x", false},       // a joiner extends x
      {"name", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameMatcher(c.needle).matches(c.name), c.matches) << c.name << " / " << c.needle;
    EXPECT_EQ(reference(c.name, c.needle), c.matches) << c.name << " / " << c.needle << " (reference)";
  }
  EXPECT_TRUE(foldsIntoAscii(U'\u00df'));
  EXPECT_TRUE(foldsIntoAscii(U'\u212a'));
  EXPECT_FALSE(foldsIntoAscii(U'\u00e9'));
  EXPECT_FALSE(foldsIntoAscii(U'\u4e00'));
}

// Every character of the Basic Multilingual Plane and the emoji blocks next
// to ASCII text, against a handful of ASCII and non-ASCII needles.
TEST(NameMatcher, AgreesWithThePlainDefinitionForEveryCharacter) {
  const char* const needles[] = {"k", "kk", "ks", "sk", "ss", "fi", "i", "n", ";", "\u00e9", "e\u0301k"};
  std::vector<NameMatcher> matchers;
  for (const char* needle : needles) matchers.emplace_back(needle);
  int mismatches = 0;
  auto check = [&](char32_t c) {
    const std::string character = utf8(c);
    for (const std::string& name : {"k" + character + "k", character + "sk", "ks" + character}) {
      for (size_t i = 0; i < matchers.size(); ++i) {
        if (matchers[i].matches(name) != reference(name, needles[i]) && ++mismatches <= 20)
          ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(c) << " in \"" << name << "\" with \""
                        << needles[i] << "\"";
      }
    }
  };
  for (char32_t c = 0x80; c <= 0xFFFF; ++c)
    if (c < 0xD800 || c > 0xDFFF) check(c);
  for (char32_t c = 0x1F000; c <= 0x1FAFF; ++c) check(c);
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace volmira
