#include "ui/VolmiraApp.h"

#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>

#include <cstdio>
#include <cstdlib>

#include "model/BrowserModel.h"
#include "model/ScanFiles.h"
#include "platform/qt/Settings.h"
#include "platform/qt/SystemServices.h"
#include "store/StateStore.h"
#include "ui/AccessibleControls.h"
#include "ui/ModelBridge.h"
#include "ui/QmlFolderChooser.h"
#include "ui/SingleWindow.h"

namespace volmira::ui {

namespace {

constexpr int kMinimumWidth = 940;
constexpr int kMinimumHeight = 600;

[[maybe_unused]] bool environmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Files opened from the desktop while the application runs.
class ScanFileOpener : public QObject {
 public:
  explicit ScanFileOpener(BrowserModel& model) : model_(model) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::FileOpen) return QObject::eventFilter(watched, event);
    const QString file = static_cast<QFileOpenEvent*>(event)->file();
    if (!file.isEmpty()) model_.scanFiles().open(file.toStdString());
    return true;
  }

 private:
  BrowserModel& model_;
};

}  // namespace

const char* missingDisplayMessage() {
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
  const bool display = environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY");
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const bool wantsDisplay = !platform || !*platform || std::string_view(platform).starts_with("xcb") ||
                            std::string_view(platform).starts_with("wayland");
  if (!display && wantsDisplay)
    return "Volmira needs a display. Run it under a desktop session, or try: xvfb-run -a volmira";
#endif
  return "";
}

MainWindowHost::MainWindowHost(BrowserModel& model, QmlFolderChooser* chooser)
    : bridge_(std::make_unique<ModelBridge>(model, chooser)), engine_(std::make_unique<QQmlApplicationEngine>()) {
  // Without it the module's types are unknown once the binary leaves the build folder.
  engine_->addImportPath(QStringLiteral("qrc:/"));
  ModelBridge::install(*engine_, *bridge_);
  installAccessibleControls();
}

MainWindowHost::~MainWindowHost() {
  engine_.reset();
  bridge_.reset();
}

bool MainWindowHost::load() {
  engine_->load(QUrl(QStringLiteral("qrc:/Volmira/qml/Main.qml")));
  return window() != nullptr;
}

QQuickWindow* MainWindowHost::window() const {
  const QList<QObject*> roots = engine_->rootObjects();
  return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.front());
}

QQmlApplicationEngine& MainWindowHost::engine() { return *engine_; }

ModelBridge& MainWindowHost::bridge() { return *bridge_; }

void MainWindowHost::restoreGeometry() {
  QQuickWindow* shown = window();
  if (!shown) return;
  std::unique_ptr<QSettings> settings = platform::openApplicationSettings();
  const QRect saved = settings->value(QStringLiteral("window/geometry")).toRect();
  if (!saved.isValid() || saved.width() < kMinimumWidth || saved.height() < kMinimumHeight) return;
  // Only where a screen still shows the window's top-left corner.
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->availableGeometry().contains(saved.topLeft())) {
      shown->setGeometry(saved);
      return;
    }
  }
  shown->resize(saved.size());
}

void MainWindowHost::saveGeometry() const {
  QQuickWindow* shown = window();
  if (!shown) return;
  std::unique_ptr<QSettings> settings = platform::openApplicationSettings();
  settings->setValue(QStringLiteral("window/geometry"), shown->geometry());
}

int runVolmiraApp(int& argc, char** argv) {
  if (const char* message = missingDisplayMessage(); *message) {
    std::puts(message);
    return 1;
  }
#if defined(__APPLE__)
  // The hardened runtime gives no writable code pages (no JIT entitlement): the
  // QML engine runs its ahead-of-time compiled bytecode in the interpreter.
  if (qEnvironmentVariableIsEmpty("QV4_FORCE_INTERPRETER")) qputenv("QV4_FORCE_INTERPRETER", "1");
#endif
  QGuiApplication::setOrganizationName(QStringLiteral("Volmira"));
  QGuiApplication::setApplicationName(QStringLiteral("Volmira"));
  QGuiApplication application(argc, argv);
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Volmira"));
  // Lets Wayland and X11 desktops match the window to its desktop entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral(VOLMIRA_APP_ID));

  // Before the model reads the journal: a second window hands over to the first.
  SingleWindow single;
  switch (single.start(stateFolderPath())) {
    case SingleWindow::Start::handedOver:
      return 0;
    case SingleWindow::Start::alreadyOpen:
      std::puts("Volmira is already open.");
      return 1;
    case SingleWindow::Start::first:
      break;
  }

  QmlFolderChooser chooser;
  platform::Services services = platform::makeSystemServices();
  // The shared_ptr must not delete the chooser, which lives on this stack frame.
  services.folderChooser = std::shared_ptr<platform::FolderChooser>(&chooser, [](platform::FolderChooser*) {});
  BrowserModel model(std::move(services));
  // `volmira <scan file>`, as the desktop entry opens a file: shown instead of a first scan.
  const QStringList arguments = QGuiApplication::arguments();
  if (arguments.size() == 2 && !arguments[1].startsWith(QLatin1Char('-')))
    model.scanFiles().openNow(arguments[1].toStdString());
  // macOS hands documents opened from the Finder to the running application.
  ScanFileOpener opener(model);
  application.installEventFilter(&opener);
  MainWindowHost host(model, &chooser);
  if (!host.load()) {
    std::puts("Volmira could not open its window.");
    return 1;
  }
  host.restoreGeometry();
  single.setWindow(host.window());
  QObject::connect(&application, &QGuiApplication::aboutToQuit, [&host] { host.saveGeometry(); });
  QObject::connect(host.window(), &QQuickWindow::visibleChanged, [&host](bool visible) {
    if (!visible) host.saveGeometry();
  });
  return application.exec();
}

}  // namespace volmira::ui
