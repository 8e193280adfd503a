/*
 * Folds UTF-8 names through ICU: text becomes UTF-16, is lower-cased, optionally filtered cluster
 * by cluster, and is converted back.
 */
#include "analysis/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace volmira {

namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

bool isLetterOrNumber(UChar32 c) {
  // The alphabetic property also covers some combining vowel signs, and the number mask takes in
  // decimal digits, letter numbers and others such as a superscript two or one half.
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

}  // namespace

std::string lowercased(std::string_view text) {
  icu::UnicodeString folded = fromUtf8(text);
  // The root locale keeps the result the same on every host: "I" becomes "i" even under a Turkish
  // locale.
  folded.toLower(icu::Locale::getRoot());
  return toUtf8(folded);
}

std::string lowercasedLettersAndDigits(std::string_view text) {
  icu::UnicodeString folded = fromUtf8(text);
  folded.toLower(icu::Locale::getRoot());

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> clusters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  icu::UnicodeString kept;
  if (U_FAILURE(status) || !clusters) {
    // Without cluster boundaries, judge every code point on its own.
    for (int32_t i = 0; i < folded.length(); i = folded.moveIndex32(i, 1)) {
      if (isLetterOrNumber(folded.char32At(i))) kept.append(folded.char32At(i));
    }
    return toUtf8(kept);
  }
  clusters->setText(folded);
  int32_t start = clusters->first();
  for (int32_t end = clusters->next(); end != icu::BreakIterator::DONE; start = end, end = clusters->next()) {
    // The first code point decides for the whole cluster, so an "e" followed by a combining acute
    // keeps its accent, which the fallback above would drop.
    if (isLetterOrNumber(folded.char32At(start))) kept.append(folded, start, end - start);
  }
  return toUtf8(kept);
}

}  // namespace volmira
