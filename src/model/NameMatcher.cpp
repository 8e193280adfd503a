#include "model/NameMatcher.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace volmira {

namespace {

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool containsAsciiFolded(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return false;
  const char first = needle[0];
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    if (lowerAscii(haystack[i]) != first) continue;
    size_t j = 1;
    while (j < needle.size() && lowerAscii(haystack[i + j]) == needle[j]) ++j;
    if (j == needle.size()) return true;
  }
  return false;
}

// True when `needle` occurs in `haystack` starting and ending on character
// (grapheme cluster) boundaries: in decomposed text "cafe" occurs inside
// "cafe\u0301", but the name holds "café", not "cafe".
bool containsWholeCharacters(const std::string& haystack, const std::string& needle) {
  size_t at = haystack.find(needle);
  if (at == std::string::npos) return false;
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), error));
  UText* text = utext_openUTF8(nullptr, haystack.data(), static_cast<int64_t>(haystack.size()), &error);
  if (U_FAILURE(error) || !characters) {
    utext_close(text);
    return true;  // no break rules: fall back to the plain substring test
  }
  characters->setText(text, error);
  bool found = false;
  for (; at != std::string::npos && U_SUCCESS(error); at = haystack.find(needle, at + 1)) {
    if (characters->isBoundary(static_cast<int32_t>(at)) &&
        characters->isBoundary(static_cast<int32_t>(at + needle.size()))) {
      found = true;
      break;
    }
  }
  utext_close(text);
  return found;
}

}  // namespace

std::string foldedForSearch(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.foldCase();
  UErrorCode error = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(error);
  if (U_SUCCESS(error)) {
    icu::UnicodeString decomposed = nfd->normalize(unicode, error);
    if (U_SUCCESS(error)) unicode = decomposed;
  }
  std::string result;
  unicode.toUTF8String(result);
  return result;
}

NameMatcher::NameMatcher(std::string_view needle) : folded_(foldedForSearch(needle)), asciiNeedle_(isAscii(folded_)) {}

bool NameMatcher::matches(std::string_view name) const {
  if (folded_.empty()) return false;
  if (isAscii(name)) {
    // Folding never turns ASCII into anything else, so a non-ASCII needle cannot match.
    return asciiNeedle_ && containsAsciiFolded(name, folded_);
  }
  return containsWholeCharacters(foldedForSearch(name), folded_);
}

}  // namespace volmira
