#include <gtest/gtest.h>

#include <QFile>
#include <QSslSocket>
#include <QTest>
#include <cstdlib>

#include "TestSupport.h"
#include "TlsTestServer.h"
#include "platform/qt/QtHttpsPoster.h"

namespace volmira::platform {
namespace {

using testing::TlsTestServer;

constexpr const char* kBody = R"({"installation_id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","version":"1.2"})";

class HttpsPosterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "Qt has no TLS backend here";
    std::string why;
    std::optional<testing::TestCertificates> certificates = testing::makeTestCertificates(dir.path(), why);
    if (!certificates) GTEST_SKIP() << why;
    caFile = certificates->caFile;
    server = std::make_unique<TlsTestServer>(certificates->server, certificates->key);
    ASSERT_TRUE(server->start());
    url = "https://127.0.0.1:" + std::to_string(server->serverPort()) + "/v1/heartbeat";
  }

  testing::TempDir dir;
  std::string caFile;
  std::unique_ptr<TlsTestServer> server;
  std::string url;
};

TEST_F(HttpsPosterTest, PostsHeadersAndBodyToAServerSignedByTheExtraCa) {
  QtHttpsPoster poster(caFile);
  QList<QSslCertificate> trusted = poster.sslConfiguration().caCertificates();
  EXPECT_TRUE(trusted.contains(QSslCertificate::fromPath(QString::fromStdString(caFile)).value(0)));
  for (const QSslCertificate& system : QSslConfiguration::systemCaCertificates())
    ASSERT_TRUE(trusted.contains(system)) << "a system CA is no longer trusted";
  EXPECT_EQ(poster.sslConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);

  poster.post(url, {{"Content-Type", "application/json"}}, kBody, 15);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server->requests().empty(); }, 20000));
  const TlsTestServer::Request& request = server->requests().front();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/v1/heartbeat");
  EXPECT_EQ(request.headers.value("content-type"), "application/json");
  EXPECT_EQ(request.body.toStdString(), kBody);
  EXPECT_EQ(server->requests().size(), 1u);
  // Qt's own headers say nothing about the user or the platform.
  EXPECT_EQ(request.headers.value("accept-language"), "en");
  EXPECT_EQ(request.headers.value("user-agent"), "Volmira");
  const QList<QByteArray> expected = {
      "accept-encoding", "accept-language", "connection", "content-length", "content-type", "host", "user-agent"};
  for (const QByteArray& name : request.headers.keys()) EXPECT_TRUE(expected.contains(name)) << name.toStdString();
}

TEST_F(HttpsPosterTest, WithoutTheCaTheServerIsRefusedAndGetsNoRequest) {
  for (const std::string& extraCa : {std::string(), dir / "missing.pem"}) {
    SCOPED_TRACE("extra CA file: '" + extraCa + "'");
    int connectionsBefore = server->connections();
    int closedBefore = server->closed();
    QtHttpsPoster poster(extraCa);
    poster.post(url, {{"Content-Type", "application/json"}}, kBody, 15);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->closed() > closedBefore; }, 20000));
    EXPECT_GT(server->connections(), connectionsBefore);
    EXPECT_EQ(server->encrypted(), 0);
    EXPECT_EQ(server->bytesReceived(), 0);
    EXPECT_TRUE(server->requests().empty());
  }
}

// Hostile or broken servers: every request ends, failed, within its deadline
// (1 s here; the application uses 15 s), and takes at most a few KiB of reply.
class BoundedRequestTest : public HttpsPosterTest {
 protected:
  // Posts once and waits for the outcome; the wait is far longer than the
  // deadline, so only a request that never ends runs into it.
  std::optional<QtHttpsPoster::Outcome> postAndWait(const std::string& to, int timeoutSeconds = 1) {
    QtHttpsPoster poster(caFile);
    std::optional<QtHttpsPoster::Outcome> outcome;
    poster.setOutcomeObserver([&](const QtHttpsPoster::Outcome& ended) { outcome = ended; });
    poster.post(to, {{"Content-Type", "application/json"}}, kBody, timeoutSeconds);
    (void)QTest::qWaitFor([&] { return outcome.has_value(); }, 30000);
    return outcome;
  }
};

TEST_F(BoundedRequestTest, AnEndlessReplyIsCutAtTheSizeLimit) {
  server->setAnswer(TlsTestServer::Answer::stream);
  // A deadline longer than the wait: only the size limit can end it.
  std::optional<QtHttpsPoster::Outcome> outcome = postAndWait(url, 60);
  ASSERT_TRUE(outcome) << "the request did not end";
  EXPECT_FALSE(outcome->succeeded);
  EXPECT_EQ(server->requests().size(), 1u);
  EXPECT_GT(outcome->receivedBytes, QtHttpsPoster::kReplyLimitBytes);
  // Qt hands over at most one read buffer (the limit) at a time, so the
  // request ends within the buffer that crosses the limit; what the
  // connection took stays within socket and TLS buffers, however long the
  // server goes on.
  EXPECT_LE(outcome->receivedBytes, 2 * QtHttpsPoster::kReplyLimitBytes);
  EXPECT_LT(server->bytesSent(), 16 * 1024 * 1024);
}

TEST_F(BoundedRequestTest, ATricklingReplyEndsAtTheDeadline) {
  server->setAnswer(TlsTestServer::Answer::trickle);
  std::optional<QtHttpsPoster::Outcome> outcome = postAndWait(url);
  ASSERT_TRUE(outcome) << "the request did not end";
  EXPECT_FALSE(outcome->succeeded);
  EXPECT_EQ(server->requests().size(), 1u);
  EXPECT_LE(outcome->receivedBytes, QtHttpsPoster::kReplyLimitBytes);
}

TEST_F(BoundedRequestTest, ARedirectIsNotFollowedAndTheBodyGoesNowhereElse) {
  TlsTestServer elsewhere(server->certificate(), server->key());
  ASSERT_TRUE(elsewhere.start());
  server->setAnswer(
      TlsTestServer::Answer::redirect,
      QByteArray::fromStdString("https://127.0.0.1:" + std::to_string(elsewhere.serverPort()) + "/other"));
  std::optional<QtHttpsPoster::Outcome> outcome = postAndWait(url);
  ASSERT_TRUE(outcome) << "the request did not end";
  EXPECT_FALSE(outcome->succeeded);
  EXPECT_EQ(outcome->status, 302);
  ASSERT_EQ(server->requests().size(), 1u);
  EXPECT_EQ(server->requests().front().body.toStdString(), kBody);
  QTest::qWait(200);
  EXPECT_EQ(elsewhere.connections(), 0);  // the installation identifier was not sent again
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(BoundedRequestTest, AServerThatNeverAnswersTheHandshakeIsLeftAtTheDeadline) {
  testing::SilentTcpServer silent;
  ASSERT_TRUE(silent.start());
  std::optional<QtHttpsPoster::Outcome> outcome =
      postAndWait("https://127.0.0.1:" + std::to_string(silent.serverPort()) + "/v1/heartbeat");
  ASSERT_TRUE(outcome) << "the request did not end";
  EXPECT_FALSE(outcome->succeeded);
  EXPECT_EQ(outcome->status, 0);
  EXPECT_EQ(silent.connections(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return silent.closed() == 1; }, 10000)) << "the connection was kept open";
}

}  // namespace
}  // namespace volmira::platform
