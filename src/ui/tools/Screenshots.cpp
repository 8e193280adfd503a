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

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "model/AccessCheck.h"
#include "model/BrowserModel.h"
#include "model/Duplicates.h"
#include "model/History.h"
#include "model/ModelAccess.h"
#include "model/Navigation.h"
#include "model/ScanFiles.h"
#include "model/ScanSession.h"
#include "platform/FileStatus.h"
#include "platform/Locations.h"
#include "platform/Paths.h"
#include "platform/PrivacySettings.h"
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

// Up to `levels` folders down from `root`, each the first readable folder with children in its parent.
Entry folderBelow(const Entry& root, int levels) {
  Entry deep = root;
  for (int level = 0; level < levels; ++level) {
    const auto next =
        childWhere(deep, [](const Entry& e) { return e.directory() && !e.unreadable() && !e.children().empty(); });
    if (!next) break;
    deep = *next;
  }
  return deep;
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
  // One picture at `size` (the content's size; the menu bar comes on top).
  void shootAt(const QString& name, QSize size) {
    window_.resize(size.width(), size.height() + window_.minimumHeight() - kMinimumHeight);
    settle();
    const QString path = QDir(folder_).filePath(name + suffix_ + QStringLiteral(".png"));
    const bool saved = window_.grabWindow().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "failed", qPrintable(path));
    failures_ += saved ? 0 : 1;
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
  model.navigation().navigateTo(folderBelow(root, 3));
  waitFor(treemapReady, 5000);
  camera.shoot(QStringLiteral("treemap-deep"));
  while (!model.atRoot()) model.navigation().back();
  QMetaObject::invokeMethod(map, "styleChosen", Q_ARG(QString, QStringLiteral("bar")));
  settle();
}

// The treemap in a large window with the map at half its height: at the root, in
// a folder of 100,000 files (made in memory, sizes spread like thumbnails), with
// a block's context menu open, and deep down with the path bar.
void shootLargeTreemap(QQuickWindow& window, BrowserModel& model, Camera& camera, const Entry& root) {
  const QSize large(1440, 900);
  QObject* map = findNamed(window.contentItem(), QStringLiteral("storageMap"));
  if (!map) return;
  QObject* treemap = findNamed(map, QStringLiteral("treemap"));
  auto ready = [&] { return treemap && treemap->property("ready").toBool(); };
  QMetaObject::invokeMethod(map, "styleChosen", Q_ARG(QString, QStringLiteral("treemap")));
  window.resize(large.width(), large.height() + window.minimumHeight() - kMinimumHeight);
  waitFor(ready, 5000);
  camera.shootAt(QStringLiteral("treemap-large"), large);

  // The context menu of the largest block, opened over it.
  QVariantMap block;
  int first = -1;
  QMetaObject::invokeMethod(treemap, "topBlock", Q_RETURN_ARG(int, first), Q_ARG(int, 0));
  QMetaObject::invokeMethod(treemap, "block", Q_RETURN_ARG(QVariantMap, block), Q_ARG(int, first));
  QObject* view = findNamed(map, QStringLiteral("treemapView"));
  QObject* menu = view ? findNamed(view, QStringLiteral("entryContextMenu")) : nullptr;
  if (menu && !block.isEmpty()) {
    QMetaObject::invokeMethod(map, "selectBlock", Q_ARG(QVariant, first));
    QMetaObject::invokeMethod(menu, "openFor", Q_ARG(QVariant, block.value(QStringLiteral("entry"))),
                              Q_ARG(QVariant, true), Q_ARG(QVariant, block.value(QStringLiteral("x")).toDouble() + 60),
                              Q_ARG(QVariant, block.value(QStringLiteral("y")).toDouble() + 40));
    camera.shootAt(QStringLiteral("treemap-context-menu"), large);
    QMetaObject::invokeMethod(menu, "close");
    model.navigation().clearSelection();
    settle();
  }

  // A folder of 100,000 files between 1 KB and 200 KB.
  const std::string folderPath = volmira::platform::appendingComponent(volmira::platform::homeDirectory(),
                                                                       "Library/Caches/com.example.Thumbnails");
  std::vector<Entry> files;
  files.reserve(100'000);
  uint64_t state = 88172645463325252ull;
  for (int i = 0; i < 100'000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const double unit = static_cast<double>(state % 1'000'000) / 1'000'000.0;
    const int64_t bytes = 4096 * (1 + static_cast<int64_t>(std::pow(unit, 3.0) * 48));
    const std::string name = "thumb-" + std::to_string(i) + ".jpg";
    files.emplace_back(folderPath + "/" + name, name, bytes, false, std::vector<Entry>{}, false);
  }
  std::stable_sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) { return a.bytes() > b.bytes(); });
  int64_t total = 0;
  for (const Entry& file : files) total += file.bytes();
  const Entry wide(folderPath, "com.example.Thumbnails", total, true, std::move(files), false);
  model.setTrail({root, wide});
  waitFor(ready, 10000);
  camera.shootAt(QStringLiteral("treemap-100k"), large);
  model.setTrail({root});
  settle();

  // Four levels down: the path bar shows each enclosing folder.
  model.navigation().navigateTo(folderBelow(root, 4));
  waitFor(ready, 5000);
  camera.shootAt(QStringLiteral("path-bar"), large);
  while (!model.atRoot()) model.navigation().back();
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
  model.navigation().navigateTo(*cachesEntry);
  if (movable) {
    model.navigation().setChecked(*movable, true);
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
    model.navigation().setChecked(*system, true);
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
  model.navigation().clearSelection();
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
  const std::vector<volmira::AppStorageGroup> groups = model.history().appStorageGroups();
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
  // Two folders the user leaves out, shown only (the preferences are not written).
  const std::string library = volmira::platform::appendingComponent(volmira::platform::homeDirectory(), "Library");
  model.setLeftOutFolders({library + "/Application Support/Steam", library + "/Developer/Xcode/DerivedData"});
  model.setAdvancedSection(volmira::AdvancedSection::scan);
  camera.shoot(QStringLiteral("left-out"));
  model.setPage(volmira::LensPage::coverage);
  camera.shoot(QStringLiteral("coverage-left-out"));
  model.setLeftOutFolders({});
  model.setPage(volmira::LensPage::advanced);
  model.setAdvancedSection(volmira::AdvancedSection::apps);
}

// A scan file that ncdu wrote (its path in VOLMIRA_SCREENSHOT_SCAN), opened read only.
void shootOpenedScan(BrowserModel& model, Camera& camera) {
  const QString file = qEnvironmentVariable("VOLMIRA_SCREENSHOT_SCAN");
  if (file.isEmpty()) return;
  model.scanFiles().openNow(file.toStdString());
  if (!model.readOnly()) {
    model.setShowNotice(false);
    return;
  }
  settle(300);
  camera.shoot(QStringLiteral("opened-scan"));
  model.scanFiles().backToThisMac();
  settle();
}

// Duplicates (compared first), history, coverage, the Advanced sections and help.
void shootAnalysisPages(BrowserModel& model, Camera& camera) {
  model.setPage(volmira::LensPage::duplicates);
  model.duplicates().start();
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

// The first entry named `name` below `root` whose path holds `within`.
std::optional<Entry> entryNamed(const Entry& root, std::string_view name, std::string_view within) {
  std::vector<Entry> pending{root};
  while (!pending.empty()) {
    Entry next = std::move(pending.back());
    pending.pop_back();
    if (!next.directory() && next.name() == name && next.path().find(within) != std::string::npos) return next;
    for (const Entry& child : next.children()) pending.push_back(child);
  }
  return std::nullopt;
}

// A file of the sample evicted to iCloud and one macOS may purge, with the
// flags macOS would report set through the platform's stand-in, after a
// scan of their own (so that no other picture changes).
void shootStorageMarks(BrowserModel& model, Camera& camera) {
  const Entry before = model.trail().front();
  const std::optional<Entry> report = entryNamed(before, "Quarterly report.pdf", "/Containers/");
  const std::optional<Entry> thumbnails = entryNamed(before, "thumbnails.db", "/Containers/");
  if (!report || !thumbnails) return;
  // A dataless file keeps its length and no blocks: the same file made sparse.
  const std::string reportPath = report->path();
  volmira::platform::FileStatus status;
  if (!volmira::platform::statNoFollow(reportPath, status).ok()) return;
  if (::truncate(reportPath.c_str(), 0) != 0 || ::truncate(reportPath.c_str(), status.size) != 0) return;
  if (!volmira::platform::statNoFollow(reportPath, status).ok()) return;
  volmira::platform::testing::setFileFlags(status.device, status.inode, volmira::platform::kDatalessFlag, false);
  if (!volmira::platform::statNoFollow(thumbnails->path(), status).ok()) return;
  volmira::platform::testing::setFileFlags(status.device, status.inode, 0, true);
  model.scanSession().scan(false);
  waitFor([&] { return !model.scanning(); }, 120000);
  if (model.trail().empty()) return;
  const Entry root = model.trail().front();
  model.setShowInspector(true);
  if (const std::optional<Entry> cloud = findEntry(root, reportPath)) {
    model.navigation().navigateTo(*cloud);
    model.navigation().setChecked(*cloud, true);
    camera.shoot(QStringLiteral("row-in-icloud"));
    model.navigation().clearSelection();
  }
  if (const std::optional<Entry> purgeable = findEntry(root, thumbnails->path())) {
    model.navigation().navigateTo(*purgeable);
    model.navigation().setChecked(*purgeable, true);
    camera.shoot(QStringLiteral("row-purgeable"));
    model.navigation().clearSelection();
  }
  model.setShowInspector(false);
  model.navigation().clearSelection();
  while (!model.atRoot()) model.navigation().back();
}

// Full Disk Access as on a Mac that has not granted it, until the first
// scan starts; afterwards as on a system without it, so that no other
// picture changes.
class StandInPrivacy final : public volmira::platform::PrivacySettings {
 public:
  bool applies = true;
  bool fullDiskAccessApplies() override { return applies; }
  volmira::platform::FullDiskAccess probeFullDiskAccess() override {
    return applies ? volmira::platform::FullDiskAccess::refused : volmira::platform::FullDiskAccess::absent;
  }
};

// The sheet the first scan waits for, then as it stands once Privacy
// Settings were opened and access is still off; then the scan anyway.
void shootFullDiskAccess(BrowserModel& model, Camera& camera, StandInPrivacy& privacy) {
  if (model.showFullDiskAccess()) {
    camera.shoot(QStringLiteral("full-disk-access"));
    model.accessCheck().openSettings();
    model.accessCheck().scanAgain();
    camera.shoot(QStringLiteral("full-disk-access-again"));
  }
  privacy.applies = false;
  model.accessCheck().scanAnyway();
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
  auto privacy = std::make_shared<StandInPrivacy>();
  services.privacySettings = privacy;
  BrowserModel model(std::move(services));
  volmira::ui::MainWindowHost host(model, nullptr);
  if (!host.load()) return 1;
  QQuickWindow& window = *host.window();
  Camera camera(window, options->folder,
                options->appearance.isEmpty() ? QString() : QStringLiteral("-") + options->appearance,
                options->sizes != QStringLiteral("min"), options->sizes != QStringLiteral("ideal"));
  settle();
  shootFullDiskAccess(model, camera, *privacy);
  waitFor([&] { return !model.scanning(); }, 120000);
  if (model.trail().empty()) return 1;
  const Entry root = model.trail().front();

  shootProgress(model, camera);
  shootTreemap(window, model, camera, root);
  shootLargeTreemap(window, model, camera, root);
  const std::optional<Entry> cachesEntry = shootCachesFolder(model, camera, root);
  while (!model.atRoot()) model.navigation().back();
  shootSearch(model, camera);
  shootAnalysisPages(model, camera);
  shootUndo(model, camera, cachesEntry);
  model.setPage(volmira::LensPage::browse);
  shootOpenedScan(model, camera);
  shootFolderChooser(window, camera);
  shootDialogs(model, camera);
  shootStorageMarks(model, camera);
  return camera.failures() == 0 ? 0 : 1;
}
