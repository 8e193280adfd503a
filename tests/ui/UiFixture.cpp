/*
 * Drives the main window for tests: it builds the window over a model, finds objects by name in
 * its trees, sends mouse and key events, and runs the event loop until the effects show. open()
 * has to succeed first, because window() dereferences the host that open() creates. QML warnings
 * go from a message handler into file-level state behind a mutex, starting when the fixture is
 * built. The destructor takes the window down first and then fails the test if a warning was
 * recorded.
 */
#include "UiFixture.h"

#include <QMutex>
#include <QQmlProperty>
#include <QTest>
#include "model/MainThread.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/Trash.h"
#include "platform/qt/QtInputState.h"
#include "platform/qt/QtPasteboard.h"
#include "ui/EntryValue.h"

namespace volmira::testing {

namespace {

QMutex warningsLock;
QStringList recordedWarnings;
QtMessageHandler previousHandler = nullptr;

// Qt may call this from any thread, so the list is guarded. The qrc: path is looked for in the
// text and in the context's file, since a warning may carry it in either. The lock is released
// before the previous handler runs, so a handler that logs again cannot deadlock on it.
void recordWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg) {
    const QString file = context.file ? QString::fromUtf8(context.file) : QString();
    if (message.contains(QLatin1String("qrc:")) || file.startsWith(QLatin1String("qrc:"))) {
      QMutexLocker locker(&warningsLock);
      recordedWarnings.push_back(message);
    }
  }
  if (previousHandler) previousHandler(type, context, message);
}

// Depth-first search, QObject children before visual children. Both are needed because an item's
// visual parent can differ from its QObject parent, so either tree alone may miss it.
QObject* findIn(QObject* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QObject* child : root->children())
    if (QObject* found = findIn(child, name)) return found;
  if (auto* item = qobject_cast<QQuickItem*>(root)) {
    for (QQuickItem* child : item->childItems())
      if (QObject* found = findIn(child, name)) return found;
  }
  return nullptr;
}

}  // namespace

// Only one recorder may live at a time: a second one would store recordWarning as its own previous
// handler, and the first warning would then recurse without end.
QmlWarningRecorder::QmlWarningRecorder() {
  QMutexLocker locker(&warningsLock);
  recordedWarnings.clear();
  previousHandler = qInstallMessageHandler(recordWarning);
}

QmlWarningRecorder::~QmlWarningRecorder() { qInstallMessageHandler(previousHandler); }

QStringList QmlWarningRecorder::warnings() {
  QMutexLocker locker(&warningsLock);
  return recordedWarnings;
}

UiFixture::UiFixture() {
  // Qt wants its runtime folder private.
  std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
}

UiFixture::~UiFixture() {
  // The window uses the model, so it goes first. Results that background work posted to this
  // thread are then delivered by processEvents, and the warnings are read last so that those
  // raised during teardown count too.
  host_.reset();
  if (ownModel_) {
    ownModel_.reset();
    waitForBackgroundWork(10000);
    QCoreApplication::processEvents();
  }
  EXPECT_TRUE(QmlWarningRecorder::warnings().isEmpty()) << QmlWarningRecorder::warnings().join('\n').toStdString();
}

bool UiFixture::open(bool systemInput) {
  if (systemInput) {
    platform::Services services;
    services.trash = platform::makeSystemTrash();
    services.pasteboard = std::make_shared<platform::QtPasteboard>();
    services.preferences = fixture.preferences;
    services.folderChooser = fixture.chooser;
    services.urlOpener = fixture.opener;
    services.revealer = fixture.revealer;
    services.httpsPoster = fixture.poster;
    services.input = std::make_shared<platform::QtInputState>();
    services.configuration = fixture.configuration;
    ownModel_ = std::make_unique<BrowserModel>(std::move(services));
  }
  BrowserModel& model = ownModel_ ? *ownModel_ : fixture.makeModel();
  host_ = std::make_unique<ui::MainWindowHost>(model, nullptr);
  if (!host_->load()) return false;
  return QTest::qWaitForWindowExposed(host_->window());
}

// The type is matched by class name, which avoids including Qt's private header for it.
QQuickItem* menuBarItem(QQuickItem* item, const QString& title) {
  if (!item) return nullptr;
  if (item->inherits("QQuickMenuBarItem") && item->property("text").toString() == title) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = menuBarItem(child, title)) return found;
  return nullptr;
}

// Needs a trail that is not empty, so call it after a scan. It uses EXPECT because ASSERT cannot
// return from a function that yields a value.
Entry UiFixture::entryAt(const std::string& path) {
  std::optional<Entry> found = findEntry(model().trail().front(), path);
  EXPECT_TRUE(found.has_value()) << path;
  return found ? *found : Entry();
}

QObject* UiFixture::find(const QString& name) {
  QQuickWindow& shown = window();
  if (QObject* found = findIn(&shown, name)) return found;
  return findIn(shown.contentItem(), name);
}

QQuickItem* UiFixture::item(const QString& name) { return qobject_cast<QQuickItem*>(find(name)); }

void UiFixture::settle(int milliseconds) { QTest::qWait(milliseconds); }

bool UiFixture::waitUntil(const std::function<bool()>& done, int milliseconds) {
  return fixture.waitUntil(done, milliseconds);
}

bool UiFixture::waitForScan() {
  // The sharing check follows the scan; its figures are part of the result.
  const bool finished = waitUntil([&] { return !model().scanning() && sharingSettled(model()); });
  settle();
  return finished;
}

// A null target fails the test but returns only from this helper, so the caller carries on. The
// click goes to a scene point: an item of 40 by 20 at (100, 50) is hit at (120, 60), and whatever
// lies on top there receives it.
void UiFixture::click(QQuickItem* target, Qt::KeyboardModifiers modifiers) {
  ASSERT_NE(target, nullptr);
  const QPointF center = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
  QTest::mouseClick(&window(), Qt::LeftButton, modifiers, center.toPoint());
  settle(20);
}

void UiFixture::doubleClick(QQuickItem* target) {
  ASSERT_NE(target, nullptr);
  const QPoint center = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
  QTest::mouseDClick(&window(), Qt::LeftButton, {}, center);
  settle(20);
}

void UiFixture::key(int key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(&window(), static_cast<Qt::Key>(key), modifiers);
  settle(20);
}

// The list builds delegates only near its viewport, so each index is scrolled into view before its
// row is asked for. The list therefore stays scrolled to the match, or to the end when there is
// none. Don't keep the pointer for long: later scrolling may destroy the row.
QQuickItem* UiFixture::rowNamed(const QString& name) {
  QQuickItem* list = item(QStringLiteral("entryList"));
  if (!list) return nullptr;
  const int count = list->property("count").toInt();
  for (int index = 0; index < count; ++index) {
    QQuickItem* row = nullptr;
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 3 /* Contain */));
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
    if (!row) continue;
    const auto entry = row->property("entry").value<ui::EntryValue>();
    if (entry.name() == name) {
      settle(20);
      return row;
    }
  }
  return nullptr;
}

}  // namespace volmira::testing
