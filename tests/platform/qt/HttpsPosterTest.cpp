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

constexpr const char* kOpensslConfig =
    "[req]\n"
    "distinguished_name = dn\n"
    "prompt = no\n"
    "x509_extensions = v3_ca\n"
    "[dn]\n"
    "CN = Volmira Test CA\n"
    "[v3_ca]\n"
    "basicConstraints = critical,CA:TRUE\n"
    "keyUsage = critical,keyCertSign,cRLSign\n"
    "subjectKeyIdentifier = hash\n";

constexpr const char* kServerExtensions =
    "basicConstraints = CA:FALSE\n"
    "keyUsage = digitalSignature,keyEncipherment\n"
    "extendedKeyUsage = serverAuth\n"
    "subjectAltName = IP:127.0.0.1,DNS:localhost\n";

constexpr const char* kBody = R"({"installation_id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","version":"1.2"})";

// A throw-away CA and a server certificate for 127.0.0.1 signed by it.
class HttpsPosterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "Qt has no TLS backend here";
    const char* configured = std::getenv("VOLMIRA_TEST_OPENSSL");
    std::string openssl = configured && *configured && !std::string(configured).ends_with("NOTFOUND") ? configured
                                                                                                        : "openssl";
    if (testing::runCommand(testing::shellQuoted(openssl) + " version >/dev/null 2>&1").status != 0)
      GTEST_SKIP() << "the openssl command is needed to make test certificates";
    testing::writeFile(dir / "openssl.cnf", kOpensslConfig);
    testing::writeFile(dir / "server.ext", kServerExtensions);
    std::string run = "cd " + testing::shellQuoted(dir.path()) + " && " + testing::shellQuoted(openssl);
    const std::string steps[] = {
        run + " req -config openssl.cnf -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2",
        run + " req -config openssl.cnf -new -newkey rsa:2048 -nodes -keyout server.key -out server.csr"
              " -subj /CN=127.0.0.1",
        run + " x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2"
              " -extfile server.ext",
    };
    for (const std::string& step : steps) {
      auto result = testing::runCommand(step + " 2>&1");
      ASSERT_EQ(result.status, 0) << step << "\n" << result.output;
    }
    caFile = dir / "ca.pem";
    QFile certificateFile(QString::fromStdString(dir / "server.pem"));
    QFile keyFile(QString::fromStdString(dir / "server.key"));
    ASSERT_TRUE(certificateFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    server = std::make_unique<TlsTestServer>(QSslCertificate(certificateFile.readAll(), QSsl::Pem),
                                             QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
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
