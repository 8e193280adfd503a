// Writes PNGs of every page, sheet and alert of the window on a given home.
// Usage: volmira_screenshots <output folder> [light|dark] [--size=ideal|min|both]
// HOME and VOLMIRA_SYSTEM_ROOT pick the data; the Trash, clipboard and settings
// are not used. Files are <shot>[-<appearance>][-min].png; "-min" marks the
// window's minimum size, the others are at the ideal size.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "model/BrowserModel.h"
#include "model/ModelAccess.h"
#include "platform/Locations.h"
#include "platform/Paths.h"
#include "platform/qt/ScriptedFolderChooser.h"
#include "scan/Date.h"
#include "store/Uuid.h"
#include "ui/ModelBridge.h"
#include "ui/VolmiraApp.h"

namespace {

using volmira::BrowserModel;
using volmira::Entry;

constexpr int kIdealWidth = 1120;
constexpr int kIdealHeight = 760;
constexpr int kMinimumWidth = 940;
constexpr int kMinimumHeight = 600;

void waitFor(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
}

void settle(int milliseconds = 250) {
  waitFor([] { return false; }, milliseconds);
}

// The entry with `path` below `root`, descending into synthetic nodes.
std::optional<Entry> findEntry(const Entry& root, const std::string& path) {
  if (root.path() == path) return root;
  for (const Entry& child : root.children()) {
    if (child.isSynthetic() || volmira::platform::isSameOrInside(path, child.path()))
      if (auto found = findEntry(child, path)) return found;
  }
  return std::nullopt;
}

// The first child of `folder` for which `wanted` holds.
std::optional<Entry> childWhere(const Entry& folder, const std::function<bool(const Entry&)>& wanted) {
  for (const Entry& child : folder.children())
    if (wanted(child)) return child;
  return std::nullopt;
}

class Camera {
 public:
  Camera(QQuickWindow& window, QString folder, QString suffix, bool ideal, bool minimum)
      : window_(window), folder_(std::move(folder)), suffix_(std::move(suffix)) {
    // The menu bar sits above the content's own minimum and ideal sizes.
    const int menuBar = window.minimumHeight() - kMinimumHeight;
    if (ideal) sizes_.push_back({QSize(kIdealWidth, kIdealHeight + menuBar), QString()});
    if (minimum) sizes_.push_back({QSize(kMinimumWidth, kMinimumHeight + menuBar), QStringLiteral("-min")});
  }

  // One picture of the window as it stands, at each size.
  void shoot(const QString& name) {
    for (const auto& [size, tag] : sizes_) {
      window_.resize(size);
      settle();
      const QString path = QDir(folder_).filePath(name + suffix_ + tag + QStringLiteral(".png"));
      const bool saved = window_.grabWindow().save(path);
      std::printf("%s %s\n", saved ? "wrote" : "failed", qPrintable(path));
      failures_ += saved ? 0 : 1;
    }
  }
  int failures() const { return failures_; }

 private:
  QQuickWindow& window_;
  QString folder_;
  QString suffix_;
  std::vector<std::pair<QSize, QString>> sizes_;
  int failures_ = 0;
};

int usage() {
  std::fprintf(stderr, "usage: volmira_screenshots <output folder> [light|dark] [--size=ideal|min|both]\n");
  return 2;
}

struct Options {
  QString folder;
  QString appearance;  // empty: the platform's
  QString sizes = QStringLiteral("both");
};

std::optional<Options> parseArguments(int argc, char** argv) {
  Options options;
  for (int index = 1; index < argc; ++index) {
    const QString argument = QString::fromLocal8Bit(argv[index]);
    if (argument.startsWith(QStringLiteral("--size=")))
      options.sizes = argument.mid(7);
    else if (argument == QStringLiteral("light") || argument == QStringLiteral("dark"))
      options.appearance = argument;
    else if (options.folder.isEmpty() && !argument.startsWith(QLatin1Char('-')))
      options.folder = argument;
    else
      return std::nullopt;
  }
  const QString& sizes = options.sizes;
  if (options.folder.isEmpty() ||
      (sizes != QStringLiteral("ideal") && sizes != QStringLiteral("min") && sizes != QStringLiteral("both")))
    return std::nullopt;
  return options;
}

// The progress blocks, held still for the picture, then the scanned tree.
void shootProgress(BrowserModel& model, Camera& camera) {
  volmira::testing::ModelAccess::setScanning(model, true);
  model.setScanned(123456);
  camera.shoot(QStringLiteral("scanning"));
  volmira::testing::ModelAccess::setScanning(model, false);
  volmira::testing::ModelAccess::setBusy(model, true);
  camera.shoot(QStringLiteral("updating"));
  volmira::testing::ModelAccess::setBusy(model, false);
  camera.shoot(QStringLiteral("browse"));
}

// The first object named `name` at or below `root`, through visual and plain children.
QObject* findNamed(QObject* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  if (auto* item = qobject_cast<QQuickItem*>(root))
    for (QQuickItem* child : item->childItems())
      if (QObject* found = findNamed(child, name)) return found;
  for (QObject* child : root->children())
    if (QObject* found = findNamed(child, name)) return found;
  return nullptr;
}

// The treemap at the root and three levels down, along the largest folders.
void shootTreemap(QQuickWindow& window, BrowserModel& model, Camera& camera, const Entry& root) {
  QObject* map = findNamed(window.contentItem(), QStringLiteral("storageMap"));
  if (!map) return;
  auto treemapReady = [&] {
    QObject* treemap = findNamed(map, QStringLiteral("treemap"));
    return treemap && treemap->property("ready").toBool();
  };
  QMetaObject::invokeMethod(map, "styleChosen", Q_ARG(QString, QStringLiteral("treemap")));
  waitFor(treemapReady, 5000);
  camera.shoot(QStringLiteral("treemap-root"));
  Entry deep = root;
  for (int level = 0; level < 3; ++level) {
    const auto next =
        childWhere(deep, [](const Entry& e) { return e.directory() && !e.unreadable() && !e.children().empty(); });
    if (!next) break;
    deep = *next;
  }
  model.navigateTo(deep);
  waitFor(treemapReady, 5000);
  camera.shoot(QStringLiteral("treemap-deep"));
  while (!model.atRoot()) model.back();
  QMetaObject::invokeMethod(map, "styleChosen", Q_ARG(QString, QStringLiteral("bar")));
  settle();
}

// A Library folder with an app's cache (movable) and one of macOS (protected):
// the inspector and the sheets over them. Returns that folder, when the home has one.
std::optional<Entry> shootCachesFolder(BrowserModel& model, Camera& camera, const Entry& root) {
  const std::string caches =
      volmira::platform::appendingComponent(volmira::platform::homeDirectory(), "Library/Caches");
  const std::optional<Entry> cachesEntry = findEntry(root, caches);
  if (!cachesEntry) return std::nullopt;
  const auto movable =
      childWhere(*cachesEntry, [](const Entry& e) { return e.directory() && !e.name().starts_with("com.apple."); });
  const auto system = childWhere(*cachesEntry, [](const Entry& e) { return e.name().starts_with("com.apple."); });
  model.navigateTo(*cachesEntry);
  if (movable) {
    model.setChecked(*movable, true);
    model.setShowInspector(true);
    camera.shoot(QStringLiteral("folder-inspector"));
    model.setShowInspector(false);
    model.setPending(*movable);
    camera.shoot(QStringLiteral("review-sheet"));
    // As the sharing check reports a folder on a file system with clones, then one it could not read.
    const std::shared_ptr<const volmira::FreeableFigures> checked = model.freeable();
    const int64_t bytes = movable->bytes();
    auto figured = [&](volmira::Freeable figures) {
      model.setFreeable(std::make_shared<const volmira::FreeableFigures>(
          root, std::vector<std::pair<const void*, volmira::Freeable>>{{movable->key(), figures}}, false));
      model.setPending(*movable);
    };
    figured({bytes / 10, bytes * 9 / 10, 0, 0});
    camera.shoot(QStringLiteral("review-likely"));
    figured({0, 0, bytes, 0});
    camera.shoot(QStringLiteral("review-unknown"));
    model.setPending(std::nullopt);
    model.setFreeable(checked);
  }
  if (system) {
    model.setPending(*system);
    camera.shoot(QStringLiteral("review-protected"));
    model.setPending(std::nullopt);
    model.setChecked(*system, true);
  }
  if (movable && system) {
    model.setShowCleanupPreview(true);
    camera.shoot(QStringLiteral("cleanup-preview"));
    model.setShowCleanupPreview(false);
    camera.shoot(QStringLiteral("selection-bar"));
  }
  if (movable) {
    volmira::FileTransfer transfer;
    transfer.sources = {movable->path()};
    transfer.destination =
        volmira::platform::appendingComponent(volmira::platform::homeDirectory(), "Library/Application Support");
    transfer.move = true;
    model.setTransfer(transfer);
    camera.shoot(QStringLiteral("transfer-sheet"));
    model.setTransfer(std::nullopt);
  }
  model.clearSelection();
  return cachesEntry;
}

void shootSearch(BrowserModel& model, Camera& camera) {
  model.setQuery(QStringLiteral("cache"));
  waitFor([&] { return !model.searchResults().empty(); }, 5000);
  settle(300);
  camera.shoot(QStringLiteral("search"));
  model.setQuery(QString());
  settle();
}

// Each section of the Advanced page; a growth alert is made up when the sample has none.
void shootAdvancedSections(BrowserModel& model, Camera& camera) {
  model.setPage(volmira::LensPage::advanced);
  model.setAdvancedSection(volmira::AdvancedSection::apps);
  const std::vector<volmira::AppStorageGroup> groups = model.appStorageGroups();
  if (!groups.empty()) model.setExpandedApp(QString::fromStdString(groups.front().id));
  camera.shoot(QStringLiteral("app-storage"));
  model.setExpandedApp(std::nullopt);
  model.setAdvancedSection(volmira::AdvancedSection::reconciliation);
  camera.shoot(QStringLiteral("reconciliation"));
  model.setAdvancedSection(volmira::AdvancedSection::growth);
  if (model.growthAlerts().empty()) {
    // Shown only, never saved: the sample has no growth between its scans.
    volmira::GrowthAlert alert;
    alert.id = volmira::Uuid::random();
    alert.name = groups.empty() ? "Example App" : groups.front().name;
    alert.increase = 2'400'000'000;
    alert.date = volmira::now();
    model.setGrowthAlerts({alert});
  }
  camera.shoot(QStringLiteral("growth-alerts"));
  model.setAdvancedSection(volmira::AdvancedSection::reports);
  camera.shoot(QStringLiteral("cleanup-reports"));
  model.setAdvancedSection(volmira::AdvancedSection::apps);
}

// Duplicates (compared first), history, coverage, the Advanced sections and help.
void shootAnalysisPages(BrowserModel& model, Camera& camera) {
  model.setPage(volmira::LensPage::duplicates);
  model.startDuplicates();
  waitFor([&] { return !model.duplicateScanning(); }, 120000);
  camera.shoot(QStringLiteral("duplicates"));

  model.setPage(volmira::LensPage::history);
  camera.shoot(QStringLiteral("history"));

  model.setPage(volmira::LensPage::coverage);
  model.setReportedGB(QStringLiteral("1.2"));
  camera.shoot(QStringLiteral("coverage"));
  // Two read-only btrfs snapshots, as the lister reports them on Linux.
  model.setLocalSnapshots(
      {true,
       {{"/srv/data/.snapshots/daily-2026-12-29", 1798513200}, {"/srv/data/.snapshots/daily-2026-12-31", 1798686000}}});
  camera.shoot(QStringLiteral("coverage-snapshots"));
  model.setLocalSnapshots({});

  shootAdvancedSections(model, camera);

  model.setPage(volmira::LensPage::help);
  camera.shoot(QStringLiteral("help"));
}

// The Undo page empty, then with two made-up records (never saved) and the review of one.
void shootUndo(BrowserModel& model, Camera& camera, const std::optional<Entry>& cachesEntry) {
  model.setPage(volmira::LensPage::undo);
  camera.shoot(QStringLiteral("undo"));
  const std::string original = cachesEntry ? cachesEntry->path() + "/com.example.Old" : "/tmp/com.example.Old";
  const volmira::OperationRecord trashed = volmira::OperationRecord::make(
      volmira::OperationRecord::Kind::trash, original, "/tmp/Trash/com.example.Old", 1000, std::nullopt);
  const volmira::OperationRecord moved =
      volmira::OperationRecord::make(volmira::OperationRecord::Kind::move, original + " Logs",
                                     "/tmp/Archive/com.example.Old Logs", 1000, std::nullopt);
  const volmira::OperationList operations = model.operations();
  volmira::testing::ModelAccess::setOperations(model, {trashed, moved});
  camera.shoot(QStringLiteral("undo-list"));
  model.setUndoPending(trashed);
  camera.shoot(QStringLiteral("undo-review"));
  model.setUndoPending(std::nullopt);
  volmira::testing::ModelAccess::setOperations(model, operations);
}

// The window's own folder chooser, as "Move…" opens it off macOS.
void shootFolderChooser(QQuickWindow& window, Camera& camera) {
  QObject* content = window.findChild<QObject*>(QStringLiteral("contentView"));
  if (!content) return;
  QVariant made;
  QMetaObject::invokeMethod(content, "folderChooserSheet", Q_RETURN_ARG(QVariant, made));
  QObject* chooser = made.value<QObject*>();
  if (!chooser) return;
  const QString library =
      QString::fromStdString(volmira::platform::appendingComponent(volmira::platform::homeDirectory(), "Library"));
  QMetaObject::invokeMethod(chooser, "start", Q_ARG(QVariant, QUrl::fromLocalFile(library)),
                            Q_ARG(QVariant, QStringLiteral("Move")), Q_ARG(QVariant, false));
  settle(300);
  // A chosen row, to show that the selection reads well.
  if (auto* sheetContent = chooser->property("contentItem").value<QQuickItem*>())
    if (auto* list = sheetContent->findChild<QQuickItem*>(QStringLiteral("chooserList")))
      list->setProperty("currentIndex", 1);
  camera.shoot(QStringLiteral("folder-chooser"));
  chooser->setProperty("shown", false);
  settle();
}

void shootDialogs(BrowserModel& model, Camera& camera) {
  model.setShowPrivacy(true);
  camera.shoot(QStringLiteral("privacy-sheet"));
  model.setShowPrivacy(false);
  model.setShowAbout(true);
  camera.shoot(QStringLiteral("about-alert"));
  model.setShowAbout(false);
  model.notify(QStringLiteral("Moved 2 items to Trash. Restore them from Undo if needed."));
  camera.shoot(QStringLiteral("notice-alert"));
  model.setShowNotice(false);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parseArguments(argc, argv);
  if (!options) return usage();
  if (!options->appearance.isEmpty()) qputenv("VOLMIRA_APPEARANCE", options->appearance.toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  QDir().mkpath(options->folder);

  volmira::platform::Services services;
  services.folderChooser = std::make_shared<volmira::platform::ScriptedFolderChooser>();
  BrowserModel model(std::move(services));
  volmira::ui::MainWindowHost host(model, nullptr);
  if (!host.load()) return 1;
  QQuickWindow& window = *host.window();
  Camera camera(window, options->folder,
                options->appearance.isEmpty() ? QString() : QStringLiteral("-") + options->appearance,
                options->sizes != QStringLiteral("min"), options->sizes != QStringLiteral("ideal"));
  waitFor([&] { return !model.scanning(); }, 120000);
  if (model.trail().empty()) return 1;
  const Entry root = model.trail().front();

  shootProgress(model, camera);
  shootTreemap(window, model, camera, root);
  const std::optional<Entry> cachesEntry = shootCachesFolder(model, camera, root);
  while (!model.atRoot()) model.back();
  shootSearch(model, camera);
  shootAnalysisPages(model, camera);
  shootUndo(model, camera, cachesEntry);
  model.setPage(volmira::LensPage::browse);
  shootFolderChooser(window, camera);
  shootDialogs(model, camera);
  return camera.failures() == 0 ? 0 : 1;
}
