// The Help page's support link, the privacy sheet's consent switch and the
// Full Disk Access sheet before the first scan.
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "PageHarness.h"
#include "model/AccessCheck.h"
#include "platform/PrivacySettings.h"
#include "store/PreferenceKeys.h"
#include "ui/analysis/SupportInfo.h"

namespace volmira::testing {
namespace {

// Tests act on the loaded QML as a user would, by finding items by object name and clicking them,
// then check both the model and what the fixture recorded: stored preferences, posted requests and
// opened URLs. The test of the mailto URL works on SupportInfo directly and needs no harness.
// Configuration and platform replacements go into the fixture before makeModel(), so the model has
// them from the start. Items that come and go are looked up again after the click that changes
// them.
TEST(HelpPage, ShowsTheConfiguredAddressAsAMailtoLink) {
  ModelFixture fixture;
  fixture.configuration.supportEmail = "help@volmira.example";
  BrowserModel& model = fixture.makeModel();
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/HelpPage.qml")));
  QQuickItem* link = harness.find(QStringLiteral("supportLink"));
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->property("text").toString().contains(QStringLiteral("href=\"mailto:help@volmira.example\"")));
  EXPECT_EQ(harness.text(QStringLiteral("helpAdvice")),
            QStringLiteral("Include your app version and a description of the issue. Please do not include "
                           "passwords or banking details."));
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

// In a mailto URL a question mark starts the header fields, so a configured address containing
// ?bcc= could add a recipient. The mark must be escaped as %3F, which leaves the whole text in the
// address part and the query empty.
TEST(SupportInfo, KeepsAnAddressFromAddingHeadersToTheMailtoLink) {
  ModelFixture fixture;
  fixture.configuration.supportEmail = "help@volmira.example?bcc=other@example.org";
  BrowserModel& model = fixture.makeModel();
  ui::SupportInfo info;
  info.setModel(&model);
  EXPECT_EQ(info.mailtoUrl().query(), QString());
  // Read fully encoded, so that the escape itself can be compared.
  EXPECT_TRUE(
      info.mailtoUrl().toString(QUrl::FullyEncoded).startsWith(QStringLiteral("mailto:help@volmira.example%3F")));
}

TEST(PrivacySheet, SwitchCallsSetUsageConsentAndDoneCloses) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  // Raises the flag that the Done button has to clear at the end of the test.
  model.setShowPrivacy(true);
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("sheets/PrivacySheet.qml"), QSize(600, 420)));
  EXPECT_EQ(harness.text(QStringLiteral("usageNotConnected")),
            QStringLiteral("Usage reporting is not connected in this build."));
  QQuickItem* toggle = harness.find(QStringLiteral("usageConsentSwitch"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->property("text").toString(), QStringLiteral("Share anonymous usage counts"));
  EXPECT_FALSE(toggle->property("checked").toBool());

  harness.click(toggle);
  EXPECT_TRUE(model.analyticsConsent());
  // The preference is checked beside the model, because the choice has to be stored and not just
  // held in memory.
  EXPECT_EQ(fixture.preferences->boolean(kUsageConsentKey), std::optional<bool>(true));
  EXPECT_TRUE(fixture.poster->requests.empty());  // no endpoint in this build
  // Planted by hand, so that there is certainly an ID to remove when consent is withdrawn by the
  // next click.
  fixture.preferences->setText(kUsageInstallationIDKey, "SOME-ID");

  harness.click(toggle);
  EXPECT_FALSE(model.analyticsConsent());
  // Withdrawn consent is stored as an explicit false, which differs from a key that was never set.
  EXPECT_EQ(fixture.preferences->boolean(kUsageConsentKey), std::optional<bool>(false));
  EXPECT_FALSE(fixture.preferences->text(kUsageInstallationIDKey).has_value());

  harness.click(harness.find(QStringLiteral("privacyDoneButton")));
  EXPECT_FALSE(model.showPrivacy());
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

// The request is counted straight after the click without waiting, so it has to be posted by the
// time click() returns. The count is asserted first, since front() needs an element.
TEST(PrivacySheet, WithAnEndpointSwitchingOnSendsAHeartbeatAndHidesTheNote) {
  ModelFixture fixture;
  fixture.configuration.usageEndpoint = "https://usage.volmira.example/heartbeat";
  BrowserModel& model = fixture.makeModel();
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("sheets/PrivacySheet.qml"), QSize(600, 420)));
  EXPECT_EQ(harness.find(QStringLiteral("usageNotConnected")), nullptr);
  harness.click(harness.find(QStringLiteral("usageConsentSwitch")));
  ASSERT_EQ(fixture.poster->requests.size(), 1u);
  EXPECT_EQ(fixture.poster->requests.front().url, "https://usage.volmira.example/heartbeat");
}

// Answers the access probe with a value that the test can change between clicks, and claims that
// the permission applies, so the result does not depend on the machine's real settings.
class RefusingPrivacy final : public platform::PrivacySettings {
 public:
  platform::FullDiskAccess answer = platform::FullDiskAccess::refused;
  bool fullDiskAccessApplies() override { return true; }
  platform::FullDiskAccess probeFullDiskAccess() override { return answer; }
};

// Walks the sheet through refusal, a visit to the settings, a second refusal and the grant. The
// first scan request opens the sheet, and a scan is expected only after the probe answers granted.
TEST(FullDiskAccessSheet, OpensSettingsKeepsTheChoiceAndScansAgainOnceGranted) {
  ModelFixture fixture;
  // The test keeps its own pointer, so that it can change the answer after the model has been
  // made.
  auto privacy = std::make_shared<RefusingPrivacy>();
  fixture.privacySettings = privacy;
  BrowserModel& model = fixture.makeModel();
  model.accessCheck().firstScan();
  ASSERT_TRUE(model.showFullDiskAccess());
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("sheets/FullDiskAccessSheet.qml"), QSize(600, 420)));
  EXPECT_EQ(harness.text(QStringLiteral("fullDiskAccessTitle")), QStringLiteral("Volmira has no Full Disk Access"));
  EXPECT_EQ(harness.text(QStringLiteral("openFullDiskAccessSettingsButton")), QStringLiteral("Open Privacy Settings"));
  EXPECT_EQ(harness.text(QStringLiteral("scanAnywayButton")), QStringLiteral("Scan Anyway"));
  EXPECT_EQ(harness.find(QStringLiteral("scanAgainButton")), nullptr);  // until the settings were opened

  // Ticking this stores the choice at once and leaves the sheet usable for the steps below.
  harness.click(harness.find(QStringLiteral("fullDiskAccessDontAsk")));
  EXPECT_EQ(fixture.preferences->boolean(kFullDiskAccessDontAskKey), std::optional<bool>(true));
  harness.click(harness.find(QStringLiteral("openFullDiskAccessSettingsButton")));
  // Comparing the whole list also proves that just one URL was opened.
  EXPECT_EQ(fixture.opener->opened, std::vector<std::string>{platform::kFullDiskAccessSettingsUrl});
  ASSERT_NE(harness.find(QStringLiteral("scanAgainButton")), nullptr);
  EXPECT_EQ(harness.text(QStringLiteral("fullDiskAccessSteps")),
            QStringLiteral("Turn on Volmira under Full Disk Access, then choose Scan Again."));

  // With the probe still refusing, the click must keep the sheet open, start no scan and change
  // the advice.
  harness.click(harness.find(QStringLiteral("scanAgainButton")));  // not granted yet
  EXPECT_TRUE(model.showFullDiskAccess());
  EXPECT_FALSE(model.scanning());
  EXPECT_TRUE(harness.text(QStringLiteral("fullDiskAccessSteps")).startsWith(QStringLiteral("macOS still refuses")));
  privacy->answer = platform::FullDiskAccess::granted;
  // The same button now closes the sheet and scans. The wait below also asks for a filled trail,
  // because not scanning alone would be true before a scan had begun.
  harness.click(harness.find(QStringLiteral("scanAgainButton")));
  EXPECT_FALSE(model.showFullDiskAccess());
  // The click's events may already have finished the small fixture's scan.
  ASSERT_TRUE(fixture.waitUntil([&] { return !model.scanning() && !model.trail().empty(); }));
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace volmira::testing
