// The macOS menu bar file, loaded here on its own: every command with its
// role, key and availability (Linux has no native menu bar to show it in).
#include <QKeySequence>

#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "PageHarness.h"
#include "PageTestData.h"
#include "model/ModelAccess.h"
#include "model/Navigation.h"

namespace volmira::testing {
namespace {

// The file's menu items by object name, in declaration order.
QList<QObject*> nativeItems(QQuickItem* page) {
  QList<QObject*> items;
  for (QObject* object : page->findChildren<QObject*>())
    if (object->objectName().startsWith(QStringLiteral("native"))) items.append(object);
  return items;
}

QKeySequence keyOf(QObject* item) {
  const QVariant shortcut = item->property("shortcut");
  if (shortcut.typeId() == QMetaType::QString) return QKeySequence(shortcut.toString());
  if (!shortcut.isValid() || shortcut.isNull()) return {};
  const auto bindings = QKeySequence::keyBindings(static_cast<QKeySequence::StandardKey>(shortcut.toInt()));
  return bindings.isEmpty() ? QKeySequence() : bindings.front();
}

TEST(NativeMenuBar, HoldsEveryCommandWithItsRoleKeyAndAvailability) {
  ModelFixture fixture;
  writeSampleLibrary(fixture);
  BrowserModel& model = fixture.makeModel();
  ASSERT_TRUE(fixture.scanAndWait());
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("NativeMenuBar.qml")));

  struct Row {
    const char* name;
    const char* text;
    int role;  // QPlatformMenuItem::MenuRole: 1 by its text (the default), 2 application-specific, 4 about, 6 quit
    QKeySequence key;
  };
  const Row rows[] = {
      {"nativeAboutItem", "About Volmira", 4, {}},
      {"nativeCheckForUpdatesItem", "Check for Updates…", 2, {}},
      {"nativeQuitItem", "Quit Volmira", 6, QKeySequence(QKeySequence::Quit)},
      {"nativeOpenScanItem", "Open Scan…", 1, QKeySequence(QKeySequence::Open)},
      {"nativeExportScanItem", "Export Scan…", 1, {}},
      {"nativeBackToThisMacItem", "Back to This Mac", 1, {}},
      {"nativeUndoItem", "Undo", 1, QKeySequence(QKeySequence::Undo)},
      {"nativeCutItem", "Cut", 1, QKeySequence(QKeySequence::Cut)},
      {"nativeCopyItem", "Copy", 1, QKeySequence(QKeySequence::Copy)},
      {"nativePasteItem", "Paste", 1, QKeySequence(QKeySequence::Paste)},
      {"nativeSelectAllItem", "Select All", 1, QKeySequence(QKeySequence::SelectAll)},
      {"nativeFindItem", "Find", 1, QKeySequence(QKeySequence::Find)},
      {"nativeMoveToItem", "Move to…", 1, {}},
      {"nativeDeleteItem", "Delete…", 1, QKeySequence(QStringLiteral("Ctrl+Backspace"))},
      {"nativeRefreshItem", "Refresh", 1, QKeySequence(QStringLiteral("Ctrl+R"))},
      {"nativeOpenItem", "Open", 1, QKeySequence(QStringLiteral("Ctrl+Down"))},
      {"nativeEnclosingFolderItem", "Enclosing Folder", 1, QKeySequence(QStringLiteral("Ctrl+Up"))},
      {"nativeBackItem", "Back", 1, QKeySequence(QStringLiteral("Ctrl+["))},
  };
  const QList<QObject*> items = nativeItems(harness.page());
  ASSERT_EQ(items.size(), static_cast<qsizetype>(std::size(rows)));
  for (size_t i = 0; i < std::size(rows); ++i) {
    QObject* item = items[static_cast<qsizetype>(i)];
    EXPECT_EQ(item->objectName(), QString::fromLatin1(rows[i].name));
    EXPECT_EQ(item->property("text").toString(), QString::fromUtf8(rows[i].text)) << rows[i].name;
    EXPECT_EQ(item->property("role").toInt(), rows[i].role) << rows[i].name;
    EXPECT_EQ(keyOf(item), rows[i].key) << rows[i].name;
  }

  // Move to… and Delete… follow the ticked items; the rest are always available.
  auto enabled = [&](const char* name) {
    return harness.page()->findChild<QObject*>(QString::fromLatin1(name))->property("enabled").toBool();
  };
  EXPECT_FALSE(enabled("nativeMoveToItem"));
  EXPECT_FALSE(enabled("nativeDeleteItem"));
  EXPECT_TRUE(enabled("nativeBackItem"));
  // Export needs a tree; the way back, an opened scan.
  EXPECT_TRUE(enabled("nativeExportScanItem"));
  EXPECT_FALSE(enabled("nativeBackToThisMacItem"));
  model.navigation().setChecked(model.trail().front().children().front(), true);
  harness.settle();
  EXPECT_TRUE(enabled("nativeMoveToItem"));
  EXPECT_TRUE(enabled("nativeDeleteItem"));
  ModelAccess::setBusy(model, true);
  harness.settle();
  EXPECT_FALSE(enabled("nativeDeleteItem"));
  ModelAccess::setBusy(model, false);
  // Only Qt's note that this system has no native menus to build.
  QStringList warnings = harness.warnings();
  warnings.removeIf([](const QString& text) { return text.contains(QStringLiteral("No native Menu implementation")); });
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

}  // namespace
}  // namespace volmira::testing
