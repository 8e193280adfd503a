/*
 * Checks the risk level shown for an entry and the texts that go with it. The level comes from two
 * inputs: the removal policy, which can force the protected level, and a list of suggested
 * folders, which can lower an allowed item from review to low. The fixture creates the folders in
 * a temporary home, and each path is judged with and without suggestions.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "PolicyFixture.h"
#include "policy/RiskLevel.h"

namespace volmira {
namespace {

using testing::entryAt;
using testing::FixtureHome;
using testing::makeDirectories;
using testing::makeSymlink;

TEST(RiskLevelText, TitlesColoursAndExplanations) {
  struct {
    RiskLevel level;
    const char* title;
    const char* color;
    const char* explanation;
  } const cases[] = {
      {RiskLevel::low, "Low risk", "green",
       "Older known third-party cache or log data. Quit the app and review the contents first."},
      {RiskLevel::review, "Review", "orange",
       "This may contain settings, saved work or app data. Check it before changing anything."},
      {RiskLevel::protected_, "Protected", "red",
       "Volmira blocks changes to this location because it may be essential to macOS."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(riskTitle(c.level), c.title);
    EXPECT_EQ(riskColorName(c.level), c.color);
    EXPECT_EQ(riskExplanation(c.level), c.explanation);
  }
  // Needs RiskLevel to work as a hash key. Low is inserted twice, so four values leave three
  // elements.
  std::unordered_set<RiskLevel> levels{RiskLevel::low, RiskLevel::review, RiskLevel::protected_, RiskLevel::low};
  EXPECT_EQ(levels.size(), 3u);
}

class RiskLevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    makeDirectories(home.at("Caches/com.google.Chrome/Default/Cache"));
    // Shares the start of its name with com.google.Chrome. It must not count as part of that
    // folder, so suggestions have to be matched by whole path components.
    makeDirectories(home.at("Caches/com.google.ChromeHelper"));
    makeDirectories(home.at("Caches/com.example.app"));
    makeDirectories(home.at("Caches/com.apple.Safari"));
    makeDirectories(home.at("Logs/org.mozilla.firefox"));
    makeDirectories(home.at("Application Support/Example"));
    makeDirectories(home.at("Developer/Xcode"));
    // The link points back to a folder above itself. It can be made only after Default exists, and
    // it gives a refused path inside a suggested folder.
    makeSymlink(home.at("Caches/com.google.Chrome"), home.at("Caches/com.google.Chrome/Default/loop"));
  }
  FixtureHome home;
};

TEST_F(RiskLevelTest, ReviewThenSuggestionsDecideTheLevel) {
  // Safari's cache is listed on purpose: the policy refuses com.apple. items, and a suggestion
  // must not override that.
  const std::vector<std::string> suggestions = {
      home.at("Caches/com.google.Chrome"), home.at("Logs/org.mozilla.firefox"), home.at("Caches/com.apple.Safari"), ""};
  // The two level columns differ only for items in or below a suggested folder that the policy
  // allows. Chrome/Default/Cache, for example, is low through its ancestor com.google.Chrome and
  // falls back to review when the list is empty.
  struct {
    std::string path;
    RiskLevel withSuggestions;
    RiskLevel withoutSuggestions;
  } const cases[] = {
      {home.at("Caches/com.google.Chrome"), RiskLevel::low, RiskLevel::review},
      {home.at("Caches/com.google.Chrome/Default/Cache"), RiskLevel::low, RiskLevel::review},
      {home.at("Logs/org.mozilla.firefox"), RiskLevel::low, RiskLevel::review},
      // Same name prefix, not inside the suggested folder.
      {home.at("Caches/com.google.ChromeHelper"), RiskLevel::review, RiskLevel::review},
      {home.at("Caches/com.example.app"), RiskLevel::review, RiskLevel::review},
      {home.at("Application Support/Example"), RiskLevel::review, RiskLevel::review},
      // Refused by the policy, whatever the suggestions say.
      {home.at("Caches/com.apple.Safari"), RiskLevel::protected_, RiskLevel::protected_},
      {home.at("Caches/com.google.Chrome/Default/loop"), RiskLevel::protected_, RiskLevel::protected_},
      {home.at("Caches"), RiskLevel::protected_, RiskLevel::protected_},
      {home.at("Developer/Xcode"), RiskLevel::protected_, RiskLevel::protected_},
      {"virtual:root", RiskLevel::protected_, RiskLevel::protected_},
      {"virtual:other-library", RiskLevel::protected_, RiskLevel::protected_},
      {"/Library/Caches/com.google.Chrome", RiskLevel::protected_, RiskLevel::protected_},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(riskLevel(entryAt(c.path), suggestions), c.withSuggestions) << c.path;
    // With an empty list no path may reach low, so what remains is review or protected, as the
    // policy alone decides.
    EXPECT_EQ(riskLevel(entryAt(c.path), {}), c.withoutSuggestions) << c.path;
  }
}

}  // namespace
}  // namespace volmira
