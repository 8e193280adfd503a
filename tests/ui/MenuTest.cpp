// The window's menus on this platform: the in-window bar with every shortcut
// written beside its command and unavailable commands dimmed.
#include <QColor>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "model/ModelAccess.h"
#include "model/Navigation.h"

namespace volmira::testing {
namespace {

QString childText(QObject* item, const char* child) {
  QObject* found = item ? item->findChild<QObject*>(QString::fromLatin1(child)) : nullptr;
  return found ? found->property("text").toString() : QStringLiteral("<missing>");
}

QColor titleColor(QObject* item) {
  QObject* title = item ? item->findChild<QObject*>(QStringLiteral("menuCommandTitle")) : nullptr;
  return title ? title->property("color").value<QColor>() : QColor();
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(ui.fixture.library() + "/Caches/com.example.Tool/cache.db", std::string(40000, 'c'));
    ASSERT_TRUE(ui.open());
    ASSERT_TRUE(ui.waitForScan());
  }
  UiFixture ui;
};

TEST_F(MenuTest, InWindowItemsShowTheirShortcutsAndDimWhileUnavailable) {
  // Not macOS: the commands are in the window, the system menu bar file is not loaded.
  ASSERT_NE(ui.find(QStringLiteral("menuBar")), nullptr);
  EXPECT_EQ(ui.find(QStringLiteral("nativeCutItem")), nullptr);

  struct Row {
    const char* item;
    const char* title;
    const char* shortcut;
  };
  const Row rows[] = {
      {"checkForUpdatesActionItem", "Check for Updates…", ""},
      {"cutActionItem", "Cut", "Ctrl+X"},
      {"copyActionItem", "Copy", "Ctrl+C"},
      {"pasteActionItem", "Paste", "Ctrl+V"},
      {"moveToActionItem", "Move to…", ""},
      {"deleteActionItem", "Delete…", "Ctrl+Backspace"},
      {"backActionItem", "Back", "Ctrl+["},
  };
  for (const Row& row : rows) {
    QObject* item = ui.find(QString::fromLatin1(row.item));
    ASSERT_NE(item, nullptr) << row.item;
    EXPECT_EQ(childText(item, "menuCommandTitle"), QString::fromUtf8(row.title)) << row.item;
    EXPECT_EQ(childText(item, "menuCommandShortcut"), QString::fromUtf8(row.shortcut)) << row.item;
  }

  // Nothing ticked: Move to… and Delete… are disabled and drawn so.
  QObject* moveTo = ui.find(QStringLiteral("moveToActionItem"));
  QObject* remove = ui.find(QStringLiteral("deleteActionItem"));
  const QColor enabled = titleColor(ui.find(QStringLiteral("backActionItem")));
  EXPECT_FALSE(moveTo->property("enabled").toBool());
  EXPECT_FALSE(remove->property("enabled").toBool());
  EXPECT_NE(titleColor(moveTo), enabled);
  EXPECT_NE(titleColor(remove), enabled);
  EXPECT_LT(titleColor(remove).alphaF(), enabled.alphaF() / 2);

  // The Storage menu as the user sees it, nothing ticked.
  QQuickItem* storage = menuBarItem(qobject_cast<QQuickItem*>(ui.find(QStringLiteral("menuBar"))), "Storage");
  ASSERT_NE(storage, nullptr);
  ui.click(storage);
  ui.settle(150);
  EXPECT_TRUE(qobject_cast<QQuickItem*>(moveTo)->isVisible());
  if (const QByteArray path = qgetenv("VOLMIRA_MENU_SCREENSHOT"); !path.isEmpty())
    ui.window().grabWindow().save(QString::fromLocal8Bit(path));
  ui.key(Qt::Key_Escape);

  // One ticked item makes both available, and they look like the others.
  ui.model().navigation().setChecked(ui.model().trail().front().children().front(), true);
  ui.settle();
  ASSERT_TRUE(moveTo->property("enabled").toBool());
  EXPECT_EQ(titleColor(moveTo), enabled);
  EXPECT_EQ(titleColor(remove), enabled);

  // While files change they dim again.
  ModelAccess::setBusy(ui.model(), true);
  ui.settle();
  EXPECT_NE(titleColor(moveTo), enabled);
  ModelAccess::setBusy(ui.model(), false);
}

}  // namespace
}  // namespace volmira::testing
