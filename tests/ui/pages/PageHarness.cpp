/*
 * Shows one QML file in a real window and lets a test find its items, send them input and read the
 * warnings. The constructor sets up message recording, the engine and the bridge; load() then
 * wraps the file in a generated frame and keeps the loaded item, from which the lookups walk the
 * visual tree. Clicks and keys go through the window and settle before returning, so a test can
 * read results at once. One recorder pointer serves the process, so two harnesses must not be
 * alive together.
 */
#include "PageHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QTest>

#include <functional>

namespace volmira::testing {
namespace {

// Qt's message handler is a plain function with no context argument, so this pointer tells it
// which harness to record into. It is null when no harness is alive.
PageHarness* recording = nullptr;

QString frameSource(const QString& file) {
  const bool sheet = file.startsWith(QLatin1String("sheets/"));
  const QString source = QStringLiteral("qrc:/Volmira/qml/") + file;
  if (!sheet)
    return QStringLiteral(
               "import QtQuick\nimport Volmira\n"
               "Rectangle {\n"
               "  color: Theme.windowBackground\n"
               "  property alias content: loader.item\n"
               "  Loader { id: loader; anchors.fill: parent; anchors.margins: 20; source: \"%1\" }\n"
               "}\n")
        .arg(source);
  // A sheet sits on a card of its own size, as the shell presents it.
  return QStringLiteral(
             "import QtQuick\nimport Volmira\n"
             "Rectangle {\n"
             "  color: Theme.windowBackground\n"
             "  property alias content: loader.item\n"
             "  Rectangle {\n"
             "    anchors.centerIn: parent\n"
             "    width: loader.item ? loader.item.implicitWidth : 0\n"
             "    height: loader.item ? loader.item.implicitHeight : 0\n"
             "    radius: 10; color: Theme.sheetBackground; border.color: Theme.separator\n"
             "    Loader { id: loader; anchors.fill: parent; source: \"%1\" }\n"
             "  }\n"
             "}\n")
      .arg(source);
}

// Goes depth first, a parent before its children, which gives the lookups their order. With
// `visibleOnly`, a hidden item ends the walk for its whole subtree. A null item, as before load(),
// finds nothing.
void collect(QQuickItem* item, const QString& name, bool visibleOnly, QList<QQuickItem*>& found) {
  if (!item || (visibleOnly && !item->isVisible())) return;
  if (item->objectName() == name) found.append(item);
  for (QQuickItem* child : item->childItems()) collect(child, name, visibleOnly, found);
}

}  // namespace

PageHarness::PageHarness(BrowserModel& model) : model_(model) {
  recording = this;
  previousHandler_ = qInstallMessageHandler(&PageHarness::recordMessage);
  engine_.addImportPath(QStringLiteral("qrc:/"));
  // With this on, the engine would also print its warnings through the message handler, and each
  // would be recorded twice.
  engine_.setOutputWarningsToStandardError(false);
  QObject::connect(&engine_, &QQmlEngine::warnings, [this](const QList<QQmlError>& errors) {
    for (const QQmlError& error : errors) warnings_.append(error.toString());
  });
  bridge_ = std::make_unique<ui::ModelBridge>(model_, nullptr);
  ui::ModelBridge::install(engine_, *bridge_);
  window_.setTitle(QStringLiteral("Volmira page test"));
}

PageHarness::~PageHarness() {
  window_.hide();
  // The frame's bindings use the bridge and the engine, so it goes while both are alive. Events
  // still queued then run before the old handler returns.
  frame_.reset();
  QCoreApplication::processEvents();
  qInstallMessageHandler(previousHandler_);
  recording = nullptr;
}

void PageHarness::recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (recording && type != QtDebugMsg && type != QtInfoMsg) recording->warnings_.append(message);
  if (recording && recording->previousHandler_) recording->previousHandler_(type, context, message);
}

bool PageHarness::load(const QString& file, QSize windowSize) {
  window_.resize(windowSize);
  QQmlComponent component(&engine_);
  component.setData(frameSource(file).toUtf8(), QUrl(QStringLiteral("qrc:/pagetest/Frame.qml")));
  QObject* created = component.create();
  if (!created) {
    for (const QQmlError& error : component.errors()) warnings_.append(error.toString());
    return false;
  }
  frame_.reset(qobject_cast<QQuickItem*>(created));
  if (!frame_) return false;
  frame_->setParentItem(window_.contentItem());
  frame_->setSize(windowSize);
  window_.show();
  if (!QTest::qWaitForWindowExposed(&window_)) return false;
  window_.requestActivate();
  settle();
  // The frame can be created even when the file inside it fails to load; the loader's item is then
  // null and load() returns false.
  page_ = frame_->property("content").value<QQuickItem*>();
  return page_ != nullptr;
}

QList<QQuickItem*> PageHarness::findAll(const QString& objectName, bool visibleOnly) const {
  QList<QQuickItem*> found;
  collect(page_, objectName, visibleOnly, found);
  return found;
}

QQuickItem* PageHarness::find(const QString& objectName) const {
  QList<QQuickItem*> found = findAll(objectName);
  return found.isEmpty() ? nullptr : found.front();
}

QStringList PageHarness::texts(const QString& objectName) const {
  QStringList texts;
  for (QQuickItem* item : findAll(objectName)) texts.append(item->property("text").toString());
  return texts;
}

QString PageHarness::text(const QString& objectName) const {
  QQuickItem* item = find(objectName);
  // The placeholder makes a failed comparison name the missing item, and keeps it distinct from an
  // item whose text is empty.
  return item ? item->property("text").toString() : QStringLiteral("<no visible %1>").arg(objectName);
}

void PageHarness::settle(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(5);
  } while (timer.elapsed() < milliseconds);
  window_.grabWindow();  // forces polish and layout of everything shown
  QCoreApplication::processEvents();
}

void PageHarness::click(QQuickItem* item) {
  if (!item) return;
  // Mouse events take window coordinates: a 100 by 20 item at (40, 60) in the scene is clicked at
  // (90, 70).
  QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(&window_, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  settle();
}

void PageHarness::type(QQuickItem* item, const QString& text, const std::function<void()>& afterEach) {
  if (!item) return;
  item->forceActiveFocus();
  for (QChar character : text) {
    // Keys are sent as Latin-1, so the text must hold only such characters.
    QTest::keyClick(&window_, character.toLatin1());
    QCoreApplication::processEvents();
    if (afterEach) afterEach();
  }
  settle();
}

void PageHarness::screenshot(const QString& name) {
  const QString folder = qEnvironmentVariable("VOLMIRA_PAGE_SCREENSHOTS");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  settle(150);
  window_.grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace volmira::testing
