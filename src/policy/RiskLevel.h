#pragma once
// The short verdict shown next to an item: a known low-risk cleanup candidate,
// something to review, or protected.
#include <string>
#include <string_view>
#include <vector>

#include "scan/Entry.h"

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

}  // namespace volmira
