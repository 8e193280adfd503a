#pragma once
// The main window over a fixture model, with helpers to find and drive its items.
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <memory>

#include "ModelFixture.h"
#include "ui/VolmiraApp.h"

namespace volmira::testing {

// Collects every QML warning that names a qrc: file while it lives.
class QmlWarningRecorder {
 public:
  QmlWarningRecorder();
  ~QmlWarningRecorder();
  static QStringList warnings();
};

// The in-window menu bar's item titled `title` at or below `item`, or null.
QQuickItem* menuBarItem(QQuickItem* item, const QString& title);

class UiFixture {
 public:
  UiFixture();
  ~UiFixture();

  // Creates the model and loads the window; false when the window failed.
  // With `systemInput` the model asks Qt for the keyboard modifiers and the
  // focused text field, as the application does, instead of the scripted input.
  bool open(bool systemInput = false);
  BrowserModel& model() { return ownModel_ ? *ownModel_ : fixture.model(); }
  QQuickWindow& window() { return *host_->window(); }

  // The first object named `name` anywhere in the window, popups included.
  QObject* find(const QString& name);
  QQuickItem* item(const QString& name);
  // Runs events for a while so that layouts and bindings settle.
  void settle(int milliseconds = 60);
  bool waitUntil(const std::function<bool()>& done, int milliseconds = 20000);
  bool waitForScan();

  void click(QQuickItem* target, Qt::KeyboardModifiers modifiers = {});
  void doubleClick(QQuickItem* target);
  void key(int key, Qt::KeyboardModifiers modifiers = {});

  void saveGeometry() { host_->saveGeometry(); }
  void restoreGeometry() { host_->restoreGeometry(); }

  // The scanned entry at `path` (an empty handle, and a failed expectation, when there is none).
  Entry entryAt(const std::string& path);

  // The delegate of the browse list whose entry has `name`, or null.
  QQuickItem* rowNamed(const QString& name);

  TempDir runtime;
  ScopedEnv runtimeDirectory{"XDG_RUNTIME_DIR", runtime.path()};
  ScopedEnv quickBackend{"QT_QUICK_BACKEND", "software"};
  ModelFixture fixture;

 private:
  QmlWarningRecorder recorder_;
  std::unique_ptr<BrowserModel> ownModel_;
  std::unique_ptr<ui::MainWindowHost> host_;
};

}  // namespace volmira::testing
