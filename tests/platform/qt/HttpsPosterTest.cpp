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

}  // namespace
}  // namespace volmira::platform
