#pragma once
// Unicode text helpers shared by the layers above (text is UTF-8). Plain C++
// over ICU, independent of the user's locale, so that no locale rule (Turkish
// dotted I and the like) can change a verdict or an order.
#include <cstddef>
#include <string>
#include <string_view>

namespace volmira {

// Full Unicode lower-case mapping. Text too long for ICU comes back as given.
std::string lowercased(std::string_view text);

// `text` lower-cased, keeping only the characters (grapheme clusters) whose
// first code point is a letter or a number; spaces, dots, hyphens and other
// punctuation are dropped.
std::string lowercasedLettersAndDigits(std::string_view text);

// User-perceived characters (grapheme clusters) of `text`; bytes that are not
// valid UTF-8 count as U+FFFD. Code points when no break rules are available.
size_t graphemeCount(std::string_view text);

}  // namespace volmira
