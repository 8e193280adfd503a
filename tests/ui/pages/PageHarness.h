#pragma once
// One page or sheet of the window, loaded on its own into an offscreen window
// over a given model, with every QML and Qt warning recorded.
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <memory>

#include "model/BrowserModel.h"
#include "ui/ModelBridge.h"

namespace volmira::testing {

class PageHarness {
 public:
  explicit PageHarness(BrowserModel& model);
  ~PageHarness();

  // Loads qrc:/Volmira/qml/<file> ("pages/HistoryPage.qml") inside the page
  // area (20-point margins on the window background); sheets get their own
  // size. False, with the errors in warnings(), when it does not load.
  bool load(const QString& file, QSize windowSize = QSize(1000, 720));

  QQuickWindow& window() { return window_; }
  QQuickItem* page() const { return page_; }
  BrowserModel& model() { return model_; }
  ui::ModelBridge& bridge() { return *bridge_; }

  // Items with this objectName anywhere below the page (delegates included);
  // `visibleOnly` drops those that are not effectively visible.
  QList<QQuickItem*> findAll(const QString& objectName, bool visibleOnly = true) const;
  // The first visible one, or null.
  QQuickItem* find(const QString& objectName) const;
  // The `text` of every visible item with this name, in tree order.
  QStringList texts(const QString& objectName) const;
  QString text(const QString& objectName) const;

  // Lets bindings, layouts and queued calls settle, and renders a frame.
  void settle(int milliseconds = 30);
  // A left click in the middle of the item.
  void click(QQuickItem* item);
  // Gives the item focus and types the text one key at a time; `afterEach`
  // runs after every keystroke.
  void type(QQuickItem* item, const QString& text, const std::function<void()>& afterEach = {});

  const QStringList& warnings() const { return warnings_; }
  // Writes the window to $VOLMIRA_PAGE_SCREENSHOTS/<name>.png when that is set.
  void screenshot(const QString& name);

 private:
  static void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);

  BrowserModel& model_;
  QQmlEngine engine_;
  std::unique_ptr<ui::ModelBridge> bridge_;
  QQuickWindow window_;
  std::unique_ptr<QQuickItem> frame_;
  QQuickItem* page_ = nullptr;
  QStringList warnings_;
  QtMessageHandler previousHandler_ = nullptr;
};

}  // namespace volmira::testing
