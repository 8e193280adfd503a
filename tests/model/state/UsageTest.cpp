// The opt-in usage heartbeat and the update check, with a recording poster and opener.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "model/Navigation.h"
#include "model/UsageReporting.h"
#include "reporting/Heartbeat.h"
#include "store/PreferenceKeys.h"
#include "store/Uuid.h"

namespace volmira::testing {
namespace {

// The .test domain is reserved for testing and belongs to no real host.
const char* const kEndpoint = "https://usage.example.test/heartbeat";

class UsageTest : public ::testing::Test {
 protected:
  // The endpoint and the stored consent are set before the model is made, so the model starts out
  // with consent given.
  BrowserModel& consentingModel(const std::string& endpoint = kEndpoint) {
    fixture.configuration.usageEndpoint = endpoint;
    fixture.preferences->booleans[kUsageConsentKey] = true;
    return fixture.makeModel();
  }
  std::vector<RecordingPoster::Request>& requests() { return fixture.poster->requests; }
  // A body that is not valid JSON gives an empty object here, and identifierIn then returns an
  // empty string.
  static QJsonObject body(const RecordingPoster::Request& request) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
  }
  static std::string identifierIn(const RecordingPoster::Request& request) {
    return body(request).value(QStringLiteral("installation_id")).toString().toStdString();
  }
  ModelFixture fixture;
};

TEST(UsageEndpoint, OnlyAnHttpsEndpointWithAHostIsUsed) {
  struct Case {
    std::string configured;
    std::optional<std::string> sentTo;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"http://usage.example.test/heartbeat", std::nullopt},
      {"ftp://usage.example.test/heartbeat", std::nullopt},
      {"https://", std::nullopt},
      {"https:///heartbeat", std::nullopt},
      {"usage.example.test/heartbeat", std::nullopt},
      {kEndpoint, kEndpoint},
      {std::string("  ") + kEndpoint + " \n", kEndpoint},
      {"HTTPS://usage.example.test/heartbeat", kEndpoint},
  };
  for (const Case& c : cases) {
    // Each case gets its own fixture, because recorded requests and a stored identifier would
    // carry over to the next one.
    ModelFixture fixture;
    fixture.configuration.usageEndpoint = c.configured;
    fixture.preferences->booleans[kUsageConsentKey] = true;
    BrowserModel& model = fixture.makeModel();
    model.usageReporting().sendHeartbeat();
    if (!c.sentTo) {
      EXPECT_TRUE(fixture.poster->requests.empty()) << c.configured;
      // A refused endpoint must not leave an installation identifier behind either.
      EXPECT_FALSE(fixture.preferences->texts.count(kUsageInstallationIDKey)) << c.configured;
    } else {
      ASSERT_EQ(fixture.poster->requests.size(), 1u) << c.configured;
      EXPECT_EQ(fixture.poster->requests[0].url, *c.sentTo);
    }
  }
}

TEST_F(UsageTest, WithoutConsentNothingIsEverSent) {
  // The endpoint is a valid one, so the lack of consent is the only thing that can hold the
  // request back.
  fixture.configuration.usageEndpoint = kEndpoint;
  BrowserModel& model = fixture.makeModel();
  EXPECT_FALSE(model.analyticsConsent());
  model.usageReporting().start();
  model.usageReporting().sendHeartbeat();
  EXPECT_TRUE(requests().empty());
  EXPECT_FALSE(fixture.preferences->texts.count(kUsageInstallationIDKey));
}

TEST_F(UsageTest, TheHeartbeatCarriesExactlyTheIdentifierAndTheVersion) {
  BrowserModel& model = consentingModel();
  model.usageReporting().sendHeartbeat();
  ASSERT_EQ(requests().size(), 1u);
  const RecordingPoster::Request& request = requests()[0];
  EXPECT_EQ(request.url, kEndpoint);
  // Comparing the whole map shows that no other header is sent.
  EXPECT_EQ(request.headers, (std::map<std::string, std::string>{{"Content-Type", "application/json"}}));
  EXPECT_EQ(request.timeoutSeconds, 15);

  // at() throws when the key is absent, so this also proves that sending stored the identifier.
  const std::string stored = fixture.preferences->texts.at(kUsageInstallationIDKey);
  std::optional<Uuid> parsed = Uuid::parse(stored);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->text(), stored);  // upper case, 36 characters
  // A test binary may run outside a bundle and have no version; the same fallback is then expected
  // in the body.
  const QString version = bundleShortVersion().value_or(QStringLiteral("development"));
  // QJsonObject keeps its keys sorted, so installation_id precedes version and the text can be
  // compared exactly.
  const std::string expected =
      QJsonDocument(QJsonObject{{QStringLiteral("installation_id"), QString::fromStdString(stored)},
                                {QStringLiteral("version"), version}})
          .toJson(QJsonDocument::Compact)
          .toStdString();
  EXPECT_EQ(request.body, expected);
  EXPECT_EQ(body(request).keys(), (QStringList{QStringLiteral("installation_id"), QStringLiteral("version")}));
  EXPECT_EQ(request.body.find_first_of(" \n"), std::string::npos);  // compact
}

TEST_F(UsageTest, OneIdentifierUntilConsentIsWithdrawn) {
  BrowserModel& model = consentingModel();
  model.usageReporting().sendHeartbeat();
  model.usageReporting().sendHeartbeat();
  ASSERT_EQ(requests().size(), 2u);
  const std::string first = identifierIn(requests()[0]);
  // The first send stores the identifier, and the second one reuses it.
  EXPECT_EQ(identifierIn(requests()[1]), first);

  model.usageReporting().setConsent(false);
  EXPECT_FALSE(model.analyticsConsent());
  EXPECT_EQ(fixture.preferences->booleans.at(kUsageConsentKey), false);
  // Withdrawing consent deletes the identifier, so later reports cannot be linked to earlier ones.
  EXPECT_FALSE(fixture.preferences->texts.count(kUsageInstallationIDKey));
  model.usageReporting().sendHeartbeat();
  // The call just above adds nothing: the count is still two.
  EXPECT_EQ(requests().size(), 2u);

  model.usageReporting().setConsent(true);  // sends at once, with a new identifier
  EXPECT_EQ(fixture.preferences->booleans.at(kUsageConsentKey), true);
  // The third request comes from setConsent(true) alone, as no heartbeat was sent by hand after
  // it.
  ASSERT_EQ(requests().size(), 3u);
  EXPECT_NE(identifierIn(requests()[2]), first);
  EXPECT_EQ(identifierIn(requests()[2]), fixture.preferences->texts.at(kUsageInstallationIDKey));
}

TEST_F(UsageTest, StartingSendsOnceAndSchedulesAFiveMinuteTimerOnce) {
  BrowserModel& model = consentingModel();
  model.usageReporting().start();
  // The second call must neither send again nor add a timer.
  model.usageReporting().start();
  EXPECT_EQ(requests().size(), 1u);
  // The timer is found as a child of the model. Another QTimer owned by the model would break the
  // count of one.
  const QList<QTimer*> timers = model.findChildren<QTimer*>();
  ASSERT_EQ(timers.size(), 1);
  QTimer* timer = timers.front();
  // 300 seconds times 1000 gives 300,000 milliseconds, which is five minutes.
  EXPECT_EQ(timer->interval(), 300 * 1000);
  EXPECT_TRUE(timer->isActive());
  EXPECT_FALSE(timer->isSingleShot());

  // The timer's wiring: shorten it to see a tick send a heartbeat.
  timer->setInterval(5);
  // start() sent the first request, so a second one can only come from a tick.
  ASSERT_TRUE(fixture.waitUntil([&] { return requests().size() >= 2; }, 5000));
  // Each tick checks the consent itself.
  model.usageReporting().setConsent(false);
  // The count is taken after consent is withdrawn, since several ticks may have sent before that.
  const size_t sent = requests().size();
  runEventLoopFor(100);
  EXPECT_EQ(requests().size(), sent);
  // The timer keeps running without consent: at 5 milliseconds it ticks repeatedly during the
  // wait, and each tick sends nothing.
  EXPECT_TRUE(timer->isActive());
}

class UpdateCheckTest : public ::testing::Test {
 protected:
  // Starts from the history page with one ticked entry, so that a switch to Help shows as a change
  // of page and an emptied selection. opens decides whether the recording opener reports success.
  BrowserModel& modelWithSite(const std::string& site, bool opens = true) {
    fixture.configuration.productWebSite = site;
    fixture.opener->succeed = opens;
    BrowserModel& model = fixture.makeModel();
    model.setPage(LensPage::history);
    // The entry is made by hand, so no scan is needed before ticking it.
    Entry ticked("/tmp/ticked", "ticked", 1, false, {}, false);
    model.navigation().setChecked(ticked, true);
    return model;
  }
  ModelFixture fixture;
};

const QString kUpdateNotice = QStringLiteral("Could not open the download page. Email support for the latest version.");

TEST(UpdateCheck, ASiteOpensItsRootPageWithoutANotice) {
  struct Case {
    std::string site;
    std::string opened;
  };
  const Case cases[] = {
      {"https://example.test", "https://example.test/"},
      {"https://example.test/downloads/latest?from=app#top", "https://example.test/"},
      {" https://example.test:8443/a/b \n", "https://example.test:8443/"},
  };
  for (const Case& c : cases) {
    ModelFixture fixture;
    fixture.configuration.productWebSite = c.site;
    BrowserModel& model = fixture.makeModel();
    model.setPage(LensPage::history);
    model.usageReporting().checkForUpdates();
    // Comparing the whole list also shows that the page is opened just once.
    EXPECT_EQ(fixture.opener->opened, std::vector<std::string>{c.opened}) << c.site;
    EXPECT_FALSE(model.showNotice());
    EXPECT_EQ(model.page(), LensPage::history);
  }
}

TEST(UpdateCheck, NoUsableSiteShowsHelpAndTheNotice) {
  // The three sites fail for different reasons: nothing configured, plain http, and https without
  // a host.
  for (const std::string site : {"", "http://example.test/", "https://"}) {
    ModelFixture fixture;
    fixture.configuration.productWebSite = site;
    // With a support address set, Help has something to offer, and the notice may refer to it.
    fixture.configuration.supportEmail = "help@example.test";
    BrowserModel& model = fixture.makeModel();
    // Without a ticked entry, the check below for an empty list would pass even if nothing was
    // cleared.
    model.navigation().setChecked(Entry("/tmp/ticked", "ticked", 1, false, {}, false), true);
    model.usageReporting().checkForUpdates();
    EXPECT_TRUE(fixture.opener->opened.empty()) << site;
    EXPECT_EQ(model.page(), LensPage::help) << site;
    EXPECT_EQ(model.notice(), kUpdateNotice);
    EXPECT_TRUE(model.showNotice());
    EXPECT_TRUE(model.checked().empty());
    EXPECT_FALSE(model.selected());
  }
}

// A build without a support address neither sends the user to Help nor tells them to write to nobody.
TEST(UpdateCheck, WithoutASupportAddressTheNoticeSaysOnlyWhatIsMissing) {
  struct Case {
    std::string site;
    bool opens;
    const char* notice;
  };
  // The two rows separate the causes: no address to open, and an address that the opener could not
  // open. Neither text mentions email, because supportEmail is not set here.
  const Case cases[] = {
      {"", false, "This build has no download address configured, so it cannot check for updates."},
      {"https://example.test/", false, "Could not open the download page."},
  };
  for (const Case& c : cases) {
    ModelFixture fixture;
    fixture.configuration.productWebSite = c.site;
    fixture.opener->succeed = c.opens;
    BrowserModel& model = fixture.makeModel();
    model.setPage(LensPage::history);
    model.usageReporting().checkForUpdates();
    EXPECT_EQ(model.notice(), QString::fromUtf8(c.notice)) << c.site;
    EXPECT_TRUE(model.showNotice());
    // Without a support address the page stays where it was.
    EXPECT_EQ(model.page(), LensPage::history) << c.site;
  }
}

TEST_F(UpdateCheckTest, AFailedOpenShowsHelpAndTheNotice) {
  // The address has to be set first, because modelWithSite makes the model from this
  // configuration.
  fixture.configuration.supportEmail = "help@example.test";
  BrowserModel& model = modelWithSite("https://example.test/downloads", false);
  model.usageReporting().checkForUpdates();
  // The attempt is recorded even though it fails, so the notice below comes from the failed open
  // and not from a refused site.
  EXPECT_EQ(fixture.opener->opened, std::vector<std::string>{"https://example.test/"});
  EXPECT_EQ(model.page(), LensPage::help);
  EXPECT_EQ(model.notice(), kUpdateNotice);
  EXPECT_TRUE(model.showNotice());
  EXPECT_TRUE(model.checked().empty());
  EXPECT_FALSE(model.selected());
}

}  // namespace
}  // namespace volmira::testing
