#pragma once
// The short verdict shown next to an item: a known low-risk cleanup candidate,
// something to review, or protected.
#include <string>
#include <string_view>
#include <vector>

#include "scan/Entry.h"
#include "scan/LibraryCategories.h"

namespace volmira {

// `protected` is a C++ keyword, hence the trailing underscore.
enum class RiskLevel { low, review, protected_ };

// "Low risk", "Review", "Protected".
std::string_view riskTitle(RiskLevel level);
// The toolkit's standard colour, by name: "green", "orange", "red".
std::string_view riskColorName(RiskLevel level);
// The one-sentence explanation shown under the badge.
std::string_view riskExplanation(RiskLevel level);

// protected_ when the removal review refuses the entry; otherwise low when the
// entry is, or lies inside, one of `suggestionPaths`; otherwise review.
RiskLevel riskLevel(const Entry& entry, const std::vector<std::string>& suggestionPaths);

// How a Library category's row decides the level of an item inside it: a row
// that is not editable gives protected_; an editable one gives review, and low
// only while the item is, or lies inside, a current suggestion, which only
// suggested rows yield. An item the review refuses for its own sake (a
// "com.apple." name, a macOS container) is protected_ in any category.
constexpr RiskLevel categoryRisk(const LibraryCategory& row) {
  return row.editable() ? RiskLevel::review : RiskLevel::protected_;
}

}  // namespace volmira
