#pragma once
// Case-insensitive "contains" over names, following Unicode full case folding
// and canonical equivalence, matching whole characters only (an "e" does not
// match the "é" of "café", in either spelling). ASCII needles avoid Unicode
// work for names that cannot fold into ASCII. Safe to share between threads.
#include <string>
#include <string_view>

namespace volmira {

class NameMatcher {
 public:
  explicit NameMatcher(std::string_view needle);
  bool matches(std::string_view name) const;
  bool empty() const { return folded_.empty(); }

 private:
  bool matchesUnicode(std::string_view name) const;

  std::string folded_;       // folded, decomposed needle in UTF-8
  std::u16string folded16_;  // the same in UTF-16
  bool asciiNeedle_ = false;
};

// Case-folded, canonically decomposed form of `text` in UTF-8.
std::string foldedForSearch(std::string_view text);

// Whether names with `c` need full folding to match an ASCII needle: `c` may
// lend ASCII after folding and decomposition (ß, the Kelvin sign, ﬁ, ŉ), or
// its folded form joins neighbouring characters differently (U+0345 becomes
// the letter iota). Exposed for tests.
bool foldsIntoAscii(char32_t c);

}  // namespace volmira
