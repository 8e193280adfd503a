#include "analysis/NameMatcher.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace volmira {

namespace {

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Position of the next case-insensitive occurrence of the lower-case ASCII
// `needle` in `haystack` at or after `from`, or npos. Bytes of multi-byte
// UTF-8 sequences never equal ASCII, so a hit covers whole ASCII characters.
size_t findAsciiFolded(std::string_view haystack, std::string_view needle, size_t from = 0) {
  if (needle.size() > haystack.size()) return std::string_view::npos;
  const char first = needle[0];
  for (size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    if (lowerAscii(haystack[i]) != first) continue;
    size_t j = 1;
    while (j < needle.size() && lowerAscii(haystack[i + j]) == needle[j]) ++j;
    if (j == needle.size()) return i;
  }
  return std::string_view::npos;
}

int32_t graphemeKind(UChar32 c) { return u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK); }

bool isExtender(UChar32 c) {
  const int32_t kind = graphemeKind(c);
  return kind == U_GCB_EXTEND || kind == U_GCB_SPACING_MARK || kind == U_GCB_ZWJ;
}

std::string utf8Of(UChar32 c) {
  std::string text;
  icu::UnicodeString(c).toUTF8String(text);
  return text;
}

// The characters foldsIntoAscii() names. Only characters that case folding
// or decomposition change can be in it, so it is built once from a few
// thousand candidates.
const icu::UnicodeSet* asciiProducers() {
  static const icu::UnicodeSet* const set = [] {
    UErrorCode error = U_ZERO_ERROR;
    icu::UnicodeSet candidates(UNICODE_STRING_SIMPLE("[[:Changes_When_Casefolded:][:NFD_Quick_Check=No:]]"), error);
    if (U_FAILURE(error)) return static_cast<icu::UnicodeSet*>(nullptr);
    auto* producers = new icu::UnicodeSet();
    for (int32_t range = 0; range < candidates.getRangeCount(); ++range) {
      for (UChar32 c = std::max<UChar32>(candidates.getRangeStart(range), 0x80); c <= candidates.getRangeEnd(range);
           ++c) {
        const std::string folded = foldedForSearch(utf8Of(c));
        if (folded.empty()) continue;
        // Folding that changes how the character joins its neighbours (the
        // ypogegrammeni, an accent, folds to the letter iota) moves boundaries.
        UChar32 first;
        UChar32 last;
        int32_t offset = 0;
        U8_NEXT(folded.data(), offset, static_cast<int32_t>(folded.size()), first);
        offset = static_cast<int32_t>(folded.size());
        U8_PREV(folded.data(), 0, offset, last);
        if (isExtender(first) != isExtender(c) ||
            (graphemeKind(last) == U_GCB_PREPEND) != (graphemeKind(c) == U_GCB_PREPEND)) {
          producers->add(c);
          continue;
        }
        if (std::none_of(folded.begin(), folded.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; }))
          continue;
        // One ASCII letter followed by accents only (é, İ) is harmless: that
        // letter is never followed by another ASCII one and never ends a
        // character, so it cannot be part of a whole-character match.
        bool accentsOnly = static_cast<unsigned char>(folded[0]) < 0x80 && folded.size() > 1;
        for (int32_t at = 1; accentsOnly && at < static_cast<int32_t>(folded.size());) {
          UChar32 next;
          U8_NEXT(folded.data(), at, static_cast<int32_t>(folded.size()), next);
          accentsOnly = next >= 0x80 && isExtender(next);
        }
        if (!accentsOnly) producers->add(c);
      }
    }
    producers->freeze();
    return producers;
  }();
  return set;
}

// True when some character of the non-ASCII `name` may fold into ASCII (or
// the name is not valid UTF-8, or the set could not be built).
bool mayProduceAscii(std::string_view name) {
  const icu::UnicodeSet* producers = asciiProducers();
  if (!producers) return true;
  const int32_t length = static_cast<int32_t>(name.size());
  for (int32_t at = 0; at < length;) {
    if (static_cast<unsigned char>(name[at]) < 0x80) {
      ++at;
      continue;
    }
    UChar32 c;
    U8_NEXT(name.data(), at, length, c);
    if (c < 0 || producers->contains(c)) return true;
  }
  return false;
}

// An ASCII needle in a name none of whose characters folds into ASCII: a
// whole-character match must then be a run of the name's own ASCII
// characters, and folding changes neither the character boundaries around
// it (no Prepend before, no extender after) nor the run itself.
bool containsAsciiWholeCharacters(std::string_view name, std::string_view needle) {
  const int32_t length = static_cast<int32_t>(name.size());
  for (size_t at = findAsciiFolded(name, needle); at != std::string_view::npos;
       at = findAsciiFolded(name, needle, at + 1)) {
    const int32_t start = static_cast<int32_t>(at);
    const int32_t end = static_cast<int32_t>(at + needle.size());
    if (start > 0) {
      UChar32 before;
      int32_t back = start;
      U8_PREV(name.data(), 0, back, before);
      if (before < 0x80 ? (before == '\r' && name[start] == '\n') : graphemeKind(before) == U_GCB_PREPEND) continue;
    }
    if (end < length) {
      UChar32 after;
      int32_t forward = end;
      U8_NEXT(name.data(), forward, length, after);
      if (after < 0x80 ? (name[end - 1] == '\r' && after == '\n') : isExtender(after)) continue;
    }
    return true;
  }
  return false;
}

// Whether `needle` occurs in `haystack` (both UTF-16) starting and ending on
// character (grapheme cluster) boundaries.
bool containsWholeCharacters(const UChar* haystack, int32_t length, const std::u16string& needle) {
  const UChar* needleText = reinterpret_cast<const UChar*>(needle.data());
  const int32_t needleLength = static_cast<int32_t>(needle.size());
  const UChar* hit = u_strFindFirst(haystack, length, needleText, needleLength);
  if (!hit) return false;
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), error));
  if (U_FAILURE(error) || !characters) return true;  // no break rules: the plain substring test
  UText* text = utext_openUChars(nullptr, haystack, length, &error);
  characters->setText(text, error);
  bool found = false;
  while (hit && U_SUCCESS(error)) {
    const int32_t at = static_cast<int32_t>(hit - haystack);
    if (characters->isBoundary(at) && characters->isBoundary(at + needleLength)) {
      found = true;
      break;
    }
    hit = u_strFindFirst(hit + 1, length - at - 1, needleText, needleLength);
  }
  utext_close(text);
  return U_SUCCESS(error) ? found : true;
}

}  // namespace

std::string foldedForSearch(std::string_view text) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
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

bool foldsIntoAscii(char32_t c) {
  const icu::UnicodeSet* producers = asciiProducers();
  return !producers || producers->contains(static_cast<UChar32>(c));
}

NameMatcher::NameMatcher(std::string_view needle) : folded_(foldedForSearch(needle)), asciiNeedle_(isAscii(folded_)) {
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(folded_.data(), static_cast<int32_t>(folded_.size())));
  folded16_.assign(reinterpret_cast<const char16_t*>(text.getBuffer()), static_cast<size_t>(text.length()));
  if (asciiNeedle_) asciiProducers();  // built once, before workers share it
}

bool NameMatcher::matches(std::string_view name) const {
  if (folded_.empty()) return false;
  if (isAscii(name)) {
    // Folding never turns ASCII into anything else, so a non-ASCII needle cannot match.
    return asciiNeedle_ && findAsciiFolded(name, folded_) != std::string_view::npos;
  }
  if (asciiNeedle_ && !mayProduceAscii(name)) return containsAsciiWholeCharacters(name, folded_);
  return matchesUnicode(name);
}

// Folds and decomposes the name in stack buffers; long names take the heap.
bool NameMatcher::matchesUnicode(std::string_view name) const {
  constexpr int32_t kCapacity = 512;
  UChar source[kCapacity];
  UChar folded[kCapacity];
  UChar decomposed[kCapacity];
  UErrorCode error = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8WithSub(source, kCapacity, &length, name.data(), static_cast<int32_t>(name.size()), 0xFFFD, nullptr,
                       &error);
  if (U_SUCCESS(error) && error != U_STRING_NOT_TERMINATED_WARNING) {
    length = u_strFoldCase(folded, kCapacity, source, length, U_FOLD_CASE_DEFAULT, &error);
    const UNormalizer2* nfd = unorm2_getNFDInstance(&error);
    if (U_SUCCESS(error) && length < kCapacity) {
      length = unorm2_normalize(nfd, folded, length, decomposed, kCapacity, &error);
      if (U_SUCCESS(error) && length < kCapacity) return containsWholeCharacters(decomposed, length, folded16_);
    }
  }
  // Too long for the buffers, or a conversion failed: the same on the heap.
  const std::string text = foldedForSearch(name);
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  return containsWholeCharacters(unicode.getBuffer(), unicode.length(), folded16_);
}

}  // namespace volmira
