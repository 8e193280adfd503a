/*
 * Checks that the URL opener passes well-formed addresses to the desktop and rejects others, and
 * that the assembled services are present and take their configuration from the settings file. The
 * opener tests register a recording object as the desktop's handler for one scheme, so no browser
 * starts and the addresses can be compared afterwards. The last test writes its settings file
 * before it builds the services, because the configuration has to come from there.
 */
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include "QtTestSupport.h"
#include "platform/qt/QtUrlOpener.h"
#include "platform/qt/SystemServices.h"

namespace volmira::platform {
namespace {

class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  // QDesktopServices finds the handler by method name through the meta-object system, so this must
  // stay a slot that takes one QUrl.
  void open(const QUrl& url) { urls.append(url); }
};

TEST(UrlOpenerTest, HandsValidUrlsToTheDesktop) {
  UrlRecorder recorder;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
  QtUrlOpener opener;
  EXPECT_TRUE(opener.open("https://x.test/download"));
  EXPECT_FALSE(opener.open("not a url"));
  EXPECT_FALSE(opener.open(""));
  // The registration is global, so it is undone while the recorder still exists.
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  EXPECT_EQ(recorder.urls, QList<QUrl>{QUrl("https://x.test/download")});
}

TEST(UrlOpenerTest, HandsThePrivacySettingsAddressOnUnchanged) {
  UrlRecorder recorder;
  QDesktopServices::setUrlHandler(QStringLiteral("x-apple.systempreferences"), &recorder, "open");
  QtUrlOpener opener;
  EXPECT_TRUE(opener.open(kFullDiskAccessSettingsUrl));
  QDesktopServices::unsetUrlHandler(QStringLiteral("x-apple.systempreferences"));
  ASSERT_EQ(recorder.urls.size(), 1);
  // The fully encoded text is compared, so a change to the path or the query would show.
  EXPECT_EQ(recorder.urls.front().toString(QUrl::FullyEncoded),
            QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"));
}

TEST(SystemServicesTest, EveryServiceButTheWindowsIsThereAndTheConfigurationComesFromSettings) {
  testing::ScopedSettingsFolder folder;
  testing::writeFile(folder.settingsFile(),
                     "[Configuration]\n"
                     "usageEndpoint=https://packager.test/ping\n"
                     "extraCaFile=/nonexistent/ca.pem\n");
  Services services = makeSystemServices();
  EXPECT_TRUE(services.trash);
  EXPECT_TRUE(services.pasteboard);
  EXPECT_TRUE(services.preferences);
  EXPECT_FALSE(services.folderChooser) << "the window brings its own";
  EXPECT_TRUE(services.urlOpener);
  EXPECT_TRUE(services.httpsPoster);
  EXPECT_TRUE(services.input);
  ASSERT_TRUE(services.privacySettings);
#if defined(__APPLE__)
  EXPECT_TRUE(services.privacySettings->fullDiskAccessApplies());
#else
  EXPECT_FALSE(services.privacySettings->fullDiskAccessApplies());
#endif
  EXPECT_EQ(services.configuration.usageEndpoint, "https://packager.test/ping");
  EXPECT_EQ(services.configuration.extraCaFile, "/nonexistent/ca.pem");
}

}  // namespace
}  // namespace volmira::platform

#include "ServicesTest.moc"
