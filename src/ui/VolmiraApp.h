#pragma once
// The window application: one model, one engine, the main window.
#include <memory>

namespace volmira {
class BrowserModel;
}

class QQmlApplicationEngine;
class QQuickWindow;

namespace volmira::ui {

class ModelBridge;
class QmlFolderChooser;

// Runs the window application until it quits; its exit status. Prints a short
// message and returns 1 when no display is available.
int runVolmiraApp(int& argc, char** argv);

// The main window over `model`, for the application, the tests and the
// screenshot tool. Needs a QGuiApplication. The window starts the first scan
// when it is first shown.
class MainWindowHost {
 public:
  // `chooser` may be null when the model's services bring their own chooser.
  MainWindowHost(BrowserModel& model, QmlFolderChooser* chooser);
  ~MainWindowHost();
  MainWindowHost(const MainWindowHost&) = delete;
  MainWindowHost& operator=(const MainWindowHost&) = delete;

  // Loads the window; false when it could not be created.
  bool load();
  QQuickWindow* window() const;
  QQmlApplicationEngine& engine();
  ModelBridge& bridge();

  // Window geometry from and to the application settings.
  void restoreGeometry();
  void saveGeometry() const;

 private:
  std::unique_ptr<ModelBridge> bridge_;
  std::unique_ptr<QQmlApplicationEngine> engine_;
};

// The message printed when no display can be opened, or empty when one looks available.
const char* missingDisplayMessage();

}  // namespace volmira::ui
