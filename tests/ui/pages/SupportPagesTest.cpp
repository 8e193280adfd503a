// The Help page's support link and the privacy sheet's consent switch.
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "PageHarness.h"
#include "store/PreferenceKeys.h"
#include "ui/analysis/SupportInfo.h"

namespace volmira::testing {
namespace {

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

TEST(SupportInfo, KeepsAnAddressFromAddingHeadersToTheMailtoLink) {
  ModelFixture fixture;
  fixture.configuration.supportEmail = "help@volmira.example?bcc=other@example.org";
  BrowserModel& model = fixture.makeModel();
  ui::SupportInfo info;
  info.setModel(&model);
  EXPECT_EQ(info.mailtoUrl().query(), QString());
  EXPECT_TRUE(
      info.mailtoUrl().toString(QUrl::FullyEncoded).startsWith(QStringLiteral("mailto:help@volmira.example%3F")));
}

TEST(PrivacySheet, SwitchCallsSetUsageConsentAndDoneCloses) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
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
  EXPECT_EQ(fixture.preferences->boolean(kUsageConsentKey), std::optional<bool>(true));
  EXPECT_TRUE(fixture.poster->requests.empty());  // no endpoint in this build
  fixture.preferences->setText(kUsageInstallationIDKey, "SOME-ID");

  harness.click(toggle);
  EXPECT_FALSE(model.analyticsConsent());
  EXPECT_EQ(fixture.preferences->boolean(kUsageConsentKey), std::optional<bool>(false));
  EXPECT_FALSE(fixture.preferences->text(kUsageInstallationIDKey).has_value());

  harness.click(harness.find(QStringLiteral("privacyDoneButton")));
  EXPECT_FALSE(model.showPrivacy());
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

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

}  // namespace
}  // namespace volmira::testing
