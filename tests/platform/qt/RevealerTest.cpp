// Reveal in Finder on Linux: the desktop's file manager asked over its standard
// D-Bus interface on a bus of the test's own, and the enclosing folder opened
// when no file manager answers there.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <vector>

#include "platform/qt/QtFileRevealer.h"

namespace volmira::platform {
namespace {

// A file manager's ShowItems, recording what it was asked to show.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  QStringList shown;

 public slots:
  void ShowItems(const QStringList& uris, const QString& startupId) {
    Q_UNUSED(startupId);
    shown += uris;
  }
};

class RevealerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
    bus_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!bus_.waitForStarted(5000) || !bus_.waitForReadyRead(5000)) GTEST_SKIP() << "dbus-daemon did not start";
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    QDBusConnection client = QDBusConnection::connectToBus(address_, QStringLiteral("revealer-client"));
    ASSERT_TRUE(client.isConnected()) << client.lastError().message().toStdString();
  }
  void TearDown() override {
    QDBusConnection::disconnectFromBus(QStringLiteral("revealer-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("revealer-manager"));
    bus_.kill();
    bus_.waitForFinished(5000);
  }

  QProcess bus_;
  QString address_;
};

TEST_F(RevealerTest, AsksTheFileManagerToShowTheItemOrOpensItsFolder) {
  std::vector<QString> opened;
  QtFileRevealer revealer(
      [&](const QString& url) {
        opened.push_back(url);
        return true;
      },
      QStringLiteral("revealer-client"));

  // No file manager on the bus: the enclosing folder opens instead.
  ASSERT_TRUE(revealer.reveal("/tmp/Some Folder/report.txt"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 5000));
  EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("file:///tmp/Some%20Folder")});

  // With one: it is asked for the item itself, as a file URL, and nothing opens.
  QDBusConnection manager = QDBusConnection::connectToBus(address_, QStringLiteral("revealer-manager"));
  FakeFileManager fake;
  ASSERT_TRUE(
      manager.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(manager.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  opened.clear();
  ASSERT_TRUE(revealer.reveal("/tmp/Some Folder/report.txt"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.shown.isEmpty(); }, 5000));
  EXPECT_EQ(fake.shown, QStringList{QStringLiteral("file:///tmp/Some%20Folder/report.txt")});
  QTest::qWait(100);
  EXPECT_TRUE(opened.empty());

  // Only absolute paths are passed on.
  EXPECT_FALSE(revealer.reveal("-R"));
  EXPECT_FALSE(revealer.reveal(""));
}

// The Finder's way, as macOS runs it: one fixed argument list, nothing for a path that is not absolute.
TEST(RevealWithOpen, RunsOpenWithTheItemAndNothingElse) {
  std::vector<std::vector<std::string>> runs;
  auto run = [&](const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> line{program};
    line.insert(line.end(), arguments.begin(), arguments.end());
    runs.push_back(line);
    return true;
  };
  EXPECT_TRUE(revealWithOpen("/Users/me/Library/Caches/-x y", run));
  EXPECT_FALSE(revealWithOpen("-R", run));
  EXPECT_FALSE(revealWithOpen("", run));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{"/usr/bin/open", "-R", "/Users/me/Library/Caches/-x y"}));
  EXPECT_FALSE(revealWithOpen("/a", [](const std::string&, const std::vector<std::string>&) { return false; }));
}

}  // namespace
}  // namespace volmira::platform

#include "RevealerTest.moc"
