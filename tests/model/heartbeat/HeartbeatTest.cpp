// The usage heartbeat from the model through the real HTTPS client to a local
// TLS server that trusts only a test CA.
#include <gtest/gtest.h>

#include <QSslSocket>
#include <QTest>

#include "ModelFixture.h"
#include "TlsTestServer.h"
#include "model/UsageReporting.h"
#include "platform/qt/QtHttpsPoster.h"
#include "reporting/Heartbeat.h"
#include "store/PreferenceKeys.h"

namespace volmira::testing {
namespace {

// The members are destroyed in reverse order of declaration: the fixture with its model and client
// goes first, then the server, and the folder that holds the certificate files goes last.
class HeartbeatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "Qt has no TLS backend here";
    std::string why;
    // An empty result skips the test instead of failing it, and the text left in why is given as
    // the reason.
    certificates = makeTestCertificates(certificateFolder.path(), why);
    if (!certificates) GTEST_SKIP() << why;
    server = std::make_unique<TlsTestServer>(certificates->server, certificates->key);
    ASSERT_TRUE(server->start());
    endpoint = "https://127.0.0.1:" + std::to_string(server->serverPort()) + "/usage";
  }

  // Consent, endpoint and client have to be in the fixture before makeModel(). Each call makes
  // another model, so a reference from an earlier call must not be used afterwards.
  BrowserModel& modelWith(bool consent, const std::string& configuredEndpoint) {
    fixture.preferences->booleans[kUsageConsentKey] = consent;
    fixture.configuration.usageEndpoint = configuredEndpoint;
    // The real client, trusting the test CA in addition to the system's.
    fixture.httpsPoster = std::make_shared<platform::QtHttpsPoster>(certificates->caFile);
    return fixture.makeModel();
  }

  // Gives a request time to arrive.
  void settle() { QTest::qWait(1500); }

  TempDir certificateFolder;
  std::optional<TestCertificates> certificates;
  std::unique_ptr<TlsTestServer> server;
  std::string endpoint;
  ModelFixture fixture;
};

TEST_F(HeartbeatTest, WithConsentTheServerReceivesTheHeartbeat) {
  // The blanks and the newline around the address must not keep the heartbeat from arriving.
  BrowserModel& model = modelWith(true, "  " + endpoint + "\n");
  model.usageReporting().start();
  // Waiting this way keeps the event loop running, which client and server need for their sockets.
  // It ends with the first request, so the 20 seconds pass in full only on failure.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server->requests().empty(); }, 20000));
  const TlsTestServer::Request& request = server->requests().front();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/usage");
  EXPECT_EQ(request.headers.value("content-type"), "application/json");
  // The test itself stores no ID. at() throws if sending did not leave one in the preferences.
  const std::string id = fixture.preferences->texts.at(kUsageInstallationIDKey);
  const std::string version = bundleShortVersion().value_or(QStringLiteral("development")).toStdString();
  EXPECT_EQ(request.body.toStdString(), R"({"installation_id":")" + id + R"(","version":")" + version + R"("})");
}

TEST_F(HeartbeatTest, NothingArrivesWithoutConsentOrAUsableEndpoint) {
  struct Case {
    const char* name;
    bool consent;
    std::string endpoint;
  };
  const std::string plain = "http://127.0.0.1:" + std::to_string(server->serverPort()) + "/usage";
  // Each case spoils one condition and keeps the others usable. The plain address names the port
  // the server really listens on, so an attempt to use it would be noticed.
  for (const Case& c : {Case{"consent off", false, endpoint}, Case{"no endpoint", true, ""},
                        Case{"not https", true, plain}, Case{"no host", true, "https:///usage"}}) {
    SCOPED_TRACE(c.name);
    BrowserModel& model = modelWith(c.consent, c.endpoint);
    model.usageReporting().sendHeartbeat();
    settle();
    // Connections are counted besides requests because plain HTTP sent to a TLS port fails in the
    // handshake and would leave no request behind.
    EXPECT_EQ(server->connections(), 0);
    EXPECT_TRUE(server->requests().empty());
  }
}

}  // namespace
}  // namespace volmira::testing
