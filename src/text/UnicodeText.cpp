/*
 * Lower-cases, filters and counts text by converting UTF-8 to ICU's UTF-16 strings and back. The
 * root locale is used throughout, so results do not depend on the user's settings. Filtering and
 * counting share one break iterator per thread and fall back to code points when it could not be
 * made.
 */
#include "text/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace volmira {

namespace {

// ICU lengths are int32_t, so callers check this before fromUtf8 narrows the size.
bool fitsIcu(std::string_view text) { return text.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max()); }

icu::UnicodeString fromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The N mask covers every number category, so "½" and "²" pass as well as decimal digits.
bool isLetterOrNumber(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

// One character break iterator per thread, made on first use; null without break rules.
icu::BreakIterator* characterBreaks() {
  thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return breaks.get();
}

}  // namespace

std::string lowercased(std::string_view text) {
  if (!fitsIcu(text)) return std::string(text);
  icu::UnicodeString folded = fromUtf8(text);
  folded.toLower(icu::Locale::getRoot());
  return toUtf8(folded);
}

// For example, "Foo-Bar 2.0" becomes "foobar20".
std::string lowercasedLettersAndDigits(std::string_view text) {
  if (!fitsIcu(text)) return std::string(text);
  icu::UnicodeString folded = fromUtf8(text);
  folded.toLower(icu::Locale::getRoot());

  icu::UnicodeString kept;
  icu::BreakIterator* clusters = characterBreaks();
  // A combining accent is not a letter by itself, so here "e" followed by U+0301 keeps only the
  // "e", while the cluster path keeps both.
  if (!clusters) {
    // Without cluster boundaries, judge every code point on its own.
    for (int32_t i = 0; i < folded.length(); i = folded.moveIndex32(i, 1)) {
      if (isLetterOrNumber(folded.char32At(i))) kept.append(folded.char32At(i));
    }
    return toUtf8(kept);
  }
  // The iterator outlives `folded` and refers to its text, so each use must set the text before
  // moving.
  clusters->setText(folded);
  int32_t start = clusters->first();
  for (int32_t end = clusters->next(); end != icu::BreakIterator::DONE; start = end, end = clusters->next()) {
    if (isLetterOrNumber(folded.char32At(start))) kept.append(folded, start, end - start);
  }
  return toUtf8(kept);
}

size_t graphemeCount(std::string_view text) {
  // Plain ASCII is one character per byte, except CR LF, which is one cluster.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; }))
    return text.size();
  if (!fitsIcu(text)) return text.size();
  const icu::UnicodeString unicode = fromUtf8(text);
  icu::BreakIterator* characters = characterBreaks();
  if (!characters) return static_cast<size_t>(unicode.countChar32());
  characters->setText(unicode);
  size_t count = 0;
  // Iteration starts at boundary 0, so each further boundary closes one cluster; empty text has
  // already returned 0 above.
  for (int32_t at = characters->next(); at != icu::BreakIterator::DONE; at = characters->next()) ++count;
  return count;
}

}  // namespace volmira
