#pragma once
// Unicode-aware text folding shared by the analyses (names are UTF-8).
#include <string>
#include <string_view>

namespace volmira {

// Full Unicode lower-case mapping, independent of the user's locale.
std::string lowercased(std::string_view text);

// `text` lower-cased, keeping only the characters (grapheme clusters) whose
// first code point is a letter or a number; spaces, dots, hyphens and other
// punctuation are dropped.
std::string lowercasedLettersAndDigits(std::string_view text);

}  // namespace volmira
