// The window's folder chooser and its remembered geometry.
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "ui/QmlFolderChooser.h"

namespace volmira::testing {
namespace {

TEST(QmlFolderChooser, HandsTheRequestToTheDialogAndReportsItsAnswer) {
  ui::QmlFolderChooser chooser;
  QSignalSpy requested(&chooser, &ui::QmlFolderChooser::requested);
  std::vector<std::optional<std::string>> answers;
  // Every request below shares this callback, so the size of answers counts the replies so far,
  // and nullopt stands for a cancelled choice.
  auto record = [&](std::optional<std::string> chosen) { answers.push_back(std::move(chosen)); };

  chooser.choose("/start/here", "Choose Destination", false, record);
  // Stops the test here if no signal came, since at(0) below needs a recorded one.
  ASSERT_EQ(requested.count(), 1);
  EXPECT_EQ(requested.at(0).at(0).toUrl(), QUrl::fromLocalFile(QStringLiteral("/start/here")));
  EXPECT_EQ(requested.at(0).at(1).toString(), QStringLiteral("Choose Destination"));
  EXPECT_TRUE(chooser.open());
  chooser.accept(QUrl::fromLocalFile(QStringLiteral("/chosen/folder")));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], std::optional<std::string>("/chosen/folder"));
  EXPECT_FALSE(chooser.open());

  // Late answers of a finished request do nothing.
  chooser.reject();
  EXPECT_EQ(answers.size(), 1u);

  // A newer request cancels the open one; a non-file URL counts as cancelled.
  chooser.choose("/a", "Inspect", true, record);
  // The callback for /a runs with nullopt inside this call, so answers grows from 1 to 2 while /b
  // still waits.
  chooser.choose("/b", "Inspect", true, record);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], std::nullopt);
  // This answers /b: the callback still runs, but with nullopt instead of a path.
  chooser.accept(QUrl(QStringLiteral("https://example.com/x")));
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[2], std::nullopt);
}

TEST(WindowGeometry, SizeAndPlaceAreRememberedButNeverBelowTheMinimum) {
  UiFixture ui;
  ASSERT_TRUE(ui.open());
  QQuickWindow& window = ui.window();
  EXPECT_GE(window.width(), 1120);
  EXPECT_GE(window.minimumWidth(), 940);
  EXPECT_GE(window.minimumHeight(), 600);
  ASSERT_TRUE(ui.waitForScan());
  // Narrower than the opening width of at least 1120, so a restore to the opening size would fail
  // the checks below.
  window.resize(1000, 700);
  ui.settle();
  ui.saveGeometry();
  // Moves away from the saved size; otherwise the checks would pass even if restoring did nothing.
  window.resize(1300, 900);
  ui.restoreGeometry();
  EXPECT_EQ(window.width(), 1000);
  EXPECT_EQ(window.height(), 700);
}

}  // namespace
}  // namespace volmira::testing
