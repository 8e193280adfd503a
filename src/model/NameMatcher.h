#pragma once
// Case-insensitive "contains" over names, following Unicode case folding and
// canonical equivalence, with a fast path for ASCII names.
#include <string>
#include <string_view>

namespace volmira {

class NameMatcher {
 public:
  explicit NameMatcher(std::string_view needle);
  bool matches(std::string_view name) const;
  bool empty() const { return folded_.empty(); }

 private:
  std::string folded_;  // folded, decomposed needle in UTF-8
  bool asciiNeedle_ = false;
};

// Case-folded, canonically decomposed form of `text` in UTF-8.
std::string foldedForSearch(std::string_view text);

}  // namespace volmira
