/*
 * Turns an entry into a risk level and a level into the words and colour of its badge. The removal
 * review decides first, and the suggested paths are consulted only for an entry it allows. The
 * three text getters share one lookup, so title, colour and explanation cannot disagree.
 */
#include "policy/RiskLevel.h"

#include "policy/RemovalReview.h"

namespace volmira {

namespace {

struct RiskText {
  std::string_view title;
  std::string_view color;
  std::string_view explanation;
};

// Anything out of range reads as protected, the safe answer.
const RiskText& riskText(RiskLevel level) {
  // Static storage keeps the returned reference valid after the call.
  static constexpr RiskText kLow{
      "Low risk", "green", "Older known third-party cache or log data. Quit the app and review the contents first."};
  static constexpr RiskText kReview{
      "Review", "orange", "This may contain settings, saved work or app data. Check it before changing anything."};
  static constexpr RiskText kProtected{"Protected", "red",
                                       "Volmira blocks changes to this location because it may be essential to macOS."};
  switch (level) {
    case RiskLevel::low:
      return kLow;
    case RiskLevel::review:
      return kReview;
    case RiskLevel::protected_:
      return kProtected;
  }
  return kProtected;
}

}  // namespace

std::string_view riskTitle(RiskLevel level) { return riskText(level).title; }
std::string_view riskColorName(RiskLevel level) { return riskText(level).color; }
std::string_view riskExplanation(RiskLevel level) { return riskText(level).explanation; }

RiskLevel riskLevel(const Entry& entry, const std::vector<std::string>& suggestionPaths) {
  // Must come before the suggestions, or a suggested path could turn a refused item into a
  // low-risk one.
  if (!removalReview(entry).allowed()) return RiskLevel::protected_;
  std::string path = entry.path();
  for (const std::string& suggestion : suggestionPaths) {
    // An empty path names no item; as a prefix it would match everything.
    if (suggestion.empty()) continue;
    // The slash test stops matches on half a name: "/a/foo" covers "/a/foo/x" but not "/a/foobar".
    // A suggestion ending in "/" would miss the items inside it.
    if (path == suggestion || (path.size() > suggestion.size() && path.compare(0, suggestion.size(), suggestion) == 0 &&
                               path[suggestion.size()] == '/'))
      return RiskLevel::low;
  }
  return RiskLevel::review;
}

}  // namespace volmira
