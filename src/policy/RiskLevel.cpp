#include "policy/RiskLevel.h"

#include "policy/RemovalReview.h"

namespace volmira {

std::string_view riskTitle(RiskLevel level) {
  switch (level) {
    case RiskLevel::low: return "Low risk";
    case RiskLevel::review: return "Review";
    case RiskLevel::protected_: return "Protected";
  }
  return "Protected";
}

std::string_view riskColorName(RiskLevel level) {
  switch (level) {
    case RiskLevel::low: return "green";
    case RiskLevel::review: return "orange";
    case RiskLevel::protected_: return "red";
  }
  return "red";
}

std::string_view riskExplanation(RiskLevel level) {
  switch (level) {
    case RiskLevel::low:
      return "Older known third-party cache or log data. Quit the app and review the contents first.";
    case RiskLevel::review:
      return "This may contain settings, saved work or app data. Check it before changing anything.";
    case RiskLevel::protected_:
      return "Volmira blocks changes to this location because it may be essential to macOS.";
  }
  return "Volmira blocks changes to this location because it may be essential to macOS.";
}

RiskLevel riskLevel(const Entry& entry, const std::vector<std::string>& suggestionPaths) {
  if (!removalReview(entry).allowed()) return RiskLevel::protected_;
  std::string path = entry.path();
  for (const std::string& suggestion : suggestionPaths) {
    // An empty path names no item; as a prefix it would match everything.
    if (suggestion.empty()) continue;
    if (path == suggestion ||
        (path.size() > suggestion.size() && path.compare(0, suggestion.size(), suggestion) == 0 &&
         path[suggestion.size()] == '/'))
      return RiskLevel::low;
  }
  return RiskLevel::review;
}

}  // namespace volmira
