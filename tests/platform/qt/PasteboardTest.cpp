/*
 * Checks that file paths survive the clipboard byte for byte and that changeCount tells when its
 * content was replaced. Paths travel as percent-encoded file URLs in a text/uri-list, are written
 * by writeFilePaths and come back through readFilePaths. The clipboard belongs to the whole
 * application, so separate QtPasteboard objects see the same content and each other's writes, and
 * the fixture clears it before each test.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "platform/qt/FileUrls.h"
#include "platform/qt/QtPasteboard.h"

namespace volmira::platform {
namespace {

class PasteboardTest : public ::testing::Test {
 protected:
  void SetUp() override { QGuiApplication::clipboard()->clear(); }
  QtPasteboard pasteboard;
};

TEST_F(PasteboardTest, FilePathsRoundTripByteForByte) {
  // Each path breaks a careless conversion: "%20" must not come back as a space, "?" and "#" must
  // not start a query or fragment, and the bytes ff fe are not valid UTF-8, so passing through
  // ordinary text would lose them.
  const std::vector<std::string> paths = {
      "/Users/me/Library/Caches/plain",
      "/Users/me/Library/Caches/with space/a b.txt",
      "/Users/me/Library/Caches/100%/x%20y",
      "/Users/me/Library/Caches/Grüße/日本語.plist",
      "/Users/me/Library/Caches/bad\xff\xfe name",
      "/Users/me/Library/Caches/query?and#hash",
  };
  ASSERT_TRUE(pasteboard.writeFilePaths(paths));
  EXPECT_EQ(pasteboard.readFilePaths(), paths);
  // A second reader (a fresh instance, like another window) sees the same.
  QtPasteboard other;
  EXPECT_EQ(other.readFilePaths(), paths);
}

TEST_F(PasteboardTest, UriListCarriesTheRawBytesPercentEncoded) {
  ASSERT_TRUE(pasteboard.writeFilePaths({"/tmp/bad\xff name", "/tmp/100%"}));
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  QByteArray list = data->data(QStringLiteral("text/uri-list"));
  // The byte ff becomes %FF and the space %20; in the next check the percent sign itself becomes
  // %25.
  EXPECT_TRUE(list.contains("file:///tmp/bad%FF%20name")) << list.constData();
  EXPECT_TRUE(list.contains("file:///tmp/100%25")) << list.constData();
}

TEST_F(PasteboardTest, ReadsOnlyLocalFileUrls) {
  auto* data = new QMimeData;
  // Of these five, two are kept: the URL without a host and the one naming localhost. A web
  // address, a file on another host and a path with a zero byte, which no POSIX path can hold, are
  // left out.
  data->setUrls({QUrl("https://x.test/a"), QUrl("file:///tmp/kept"), QUrl("file://otherhost/share/b"),
                 QUrl("file://localhost/tmp/local"), QUrl("file:///tmp/nul%00byte")});
  // The clipboard takes ownership of data, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(data);
  EXPECT_EQ(pasteboard.readFilePaths(), (std::vector<std::string>{"/tmp/kept", "/tmp/local"}));
}

TEST_F(PasteboardTest, PlainTextReadsAsNoPathsAndCountsAsAChange) {
  ASSERT_TRUE(pasteboard.writeFilePaths({"/tmp/a"}));
  int64_t afterWrite = pasteboard.changeCount();
  QGuiApplication::clipboard()->setText(QStringLiteral("/tmp/a"));
  // Text that looks like a path is still not a file list; only URLs count.
  EXPECT_TRUE(pasteboard.readFilePaths().empty());
  EXPECT_GT(pasteboard.changeCount(), afterWrite);
}

TEST_F(PasteboardTest, CountReadAfterOurWriteStaysUntilSomeoneElseWrites) {
  int64_t before = pasteboard.changeCount();
  ASSERT_TRUE(pasteboard.writeFilePaths({"/tmp/a", "/tmp/b"}));
  int64_t afterWrite = pasteboard.changeCount();
  EXPECT_GT(afterWrite, before);
  // Lets clipboard notifications still in the queue arrive; a late one about our own write must
  // not raise the count again.
  QCoreApplication::processEvents();
  EXPECT_EQ(pasteboard.changeCount(), afterWrite);
  EXPECT_EQ(pasteboard.readFilePaths(), (std::vector<std::string>{"/tmp/a", "/tmp/b"}));
  // Reading leaves the count alone too.
  EXPECT_EQ(pasteboard.changeCount(), afterWrite);

  ASSERT_TRUE(pasteboard.writeFilePaths({"/tmp/c"}));
  EXPECT_GT(pasteboard.changeCount(), afterWrite);

  // Another writer in the same process (another pasteboard object) counts too.
  int64_t afterSecond = pasteboard.changeCount();
  QtPasteboard other;
  ASSERT_TRUE(other.writeFilePaths({"/tmp/d"}));
  EXPECT_GT(pasteboard.changeCount(), afterSecond);
}

TEST_F(PasteboardTest, RelativeOrEmptyPathsAreRefusedAndLeaveTheClipboardAlone) {
  QGuiApplication::clipboard()->setText(QStringLiteral("keep"));
  int64_t before = pasteboard.changeCount();
  // The explicit length 8 keeps the zero byte and the "b" after it; without it the string would
  // end at "/tmp/a", a valid path.
  for (const std::string& bad : {std::string("relative/x"), std::string(""), std::string("/tmp/a\0b", 8)}) {
    // A valid path comes first, so this also shows that one bad entry refuses the whole list
    // instead of writing part of it.
    EXPECT_FALSE(pasteboard.writeFilePaths({"/tmp/ok", bad})) << bad;
  }
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("keep"));
  EXPECT_EQ(pasteboard.changeCount(), before);
}

TEST(FileUrlsTest, ConvertsBothWaysWithoutLoss) {
  // Mixes a valid UTF-8 letter, two invalid bytes, a literal "%41" that must not turn into "A", a
  // folder named by a single space, and a "#".
  std::string path = "/a/\xc3\xa9\x80\xff/%41/ /#";
  QUrl url = fileUrlFromPath(path);
  ASSERT_TRUE(url.isValid());
  EXPECT_TRUE(url.isLocalFile());
  EXPECT_EQ(pathFromFileUrl(url), path);
  // The form another program would paste back.
  EXPECT_EQ(pathFromFileUrl(QUrl::fromEncoded(url.toEncoded())), path);
}

}  // namespace
}  // namespace volmira::platform
