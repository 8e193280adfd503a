// Writes PNGs of the window on a given home: the main page after the scan, and
// each sheet and alert. Usage: volmira_screenshots <output folder> [light|dark]
// (HOME and VOLMIRA_SYSTEM_ROOT pick the data; the Trash and clipboard are not used).
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <locale>

#include "model/BrowserModel.h"
#include "platform/qt/ScriptedFolderChooser.h"
#include "ui/ModelBridge.h"
#include "ui/VolmiraApp.h"

namespace {

using volmira::BrowserModel;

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

bool save(QQuickWindow& window, const QString& folder, const QString& name) {
  settle();
  const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
  const bool saved = window.grabWindow().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "failed", qPrintable(path));
  return saved;
}

// The first entry below `entry` that is a directory with children, depth first.
std::optional<volmira::Entry> deepFolder(const volmira::Entry& entry, int depth) {
  for (const volmira::Entry& child : entry.children()) {
    if (!child.directory() || child.unreadable() || child.children().empty()) continue;
    if (depth <= 1) return child;
    if (auto deeper = deepFolder(child, depth - 1)) return deeper;
    return child;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: volmira_screenshots <output folder> [light|dark]\n");
    return 2;
  }
  if (argc > 2) qputenv("VOLMIRA_APPEARANCE", argv[2]);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  try {
    std::locale::global(std::locale(""));
  } catch (const std::exception&) {
  }
  QGuiApplication application(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  const QString suffix = argc > 2 ? QStringLiteral("-") + QString::fromLocal8Bit(argv[2]) : QString();

  volmira::platform::Services services;
  services.folderChooser = std::make_shared<volmira::platform::ScriptedFolderChooser>();
  BrowserModel model(std::move(services));
  volmira::ui::MainWindowHost host(model, nullptr);
  if (!host.load()) return 1;
  QQuickWindow& window = *host.window();
  window.resize(1120, 760 + 30);
  waitFor([&] { return !model.scanning(); }, 60000);
  // The progress block, held still for the picture.
  model.setScanning(true);
  model.setScanned(123456);
  save(window, folder, QStringLiteral("scanning") + suffix);
  model.setScanning(false);
  save(window, folder, QStringLiteral("browse") + suffix);
  if (model.trail().empty()) return 1;
  const volmira::Entry root = model.trail().front();

  if (auto folderEntry = deepFolder(root, 2)) {
    model.navigateTo(*folderEntry);
    if (!folderEntry->children().empty()) model.setChecked(folderEntry->children().front(), true);
    model.setShowInspector(true);
    save(window, folder, QStringLiteral("folder-inspector") + suffix);
    model.setPending(folderEntry->children().front());
    save(window, folder, QStringLiteral("review-sheet") + suffix);
    model.setPending(std::nullopt);
    if (folderEntry->children().size() > 1) model.setChecked(folderEntry->children()[1], true);
    model.setShowCleanupPreview(true);
    save(window, folder, QStringLiteral("cleanup-preview") + suffix);
    model.setShowCleanupPreview(false);
    volmira::FileTransfer transfer;
    transfer.sources = {folderEntry->children().front().path()};
    transfer.destination = folderEntry->path();
    transfer.move = true;
    model.setTransfer(transfer);
    save(window, folder, QStringLiteral("transfer-sheet") + suffix);
    model.setTransfer(std::nullopt);
    model.clearSelection();
  }
  model.back();
  model.back();
  model.back();
  model.setQuery(QStringLiteral("cache"));
  model.updateSearch();
  settle(600);
  save(window, folder, QStringLiteral("search") + suffix);
  model.setQuery(QString());

  model.setPage(volmira::LensPage::undo);
  save(window, folder, QStringLiteral("undo") + suffix);
  volmira::OperationRecord record = volmira::OperationRecord::make(
      volmira::OperationRecord::Kind::trash, root.children().empty() ? "/tmp/x" : root.children().front().path() + "/Old",
      "/tmp/Trash/Old", 1000, std::nullopt);
  model.setOperations({record});
  save(window, folder, QStringLiteral("undo-list") + suffix);
  model.setUndoPending(record);
  save(window, folder, QStringLiteral("undo-review") + suffix);
  model.setUndoPending(std::nullopt);
  model.setOperations({});
  model.setPage(volmira::LensPage::browse);
  model.setShowAbout(true);
  save(window, folder, QStringLiteral("about-alert") + suffix);
  model.setShowAbout(false);
  model.notify(QStringLiteral("Moved 2 items to Trash. Restore them from Undo if needed."));
  save(window, folder, QStringLiteral("notice-alert") + suffix);
  model.setShowNotice(false);
  return 0;
}
