// Exporting the shown scan, opening scan files read only, and the left-out folders.
#include "model/ScanFiles.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <variant>

#include "model/Duplicates.h"
#include "model/MainThread.h"
#include "model/ModelInternals.h"
#include "model/Navigation.h"
#include "model/ScanSession.h"
#include "platform/Locations.h"
#include "platform/Paths.h"
#include "platform/WorkerPool.h"
#include "store/LeftOutFolders.h"
#include "store/PreferenceKeys.h"
#include "store/ScanFile.h"
#include "store/StateCodec.h"

namespace volmira {

namespace {

// Swaps a scan read from a file in for the live tree and back again, writes the shown tree to a
// file, and edits the folders the next scan skips. open and exportScan do their file work on a
// worker and post the result back to the model, while openNow reads in place; both ways of opening
// end in show. live_ holds the live view exactly while an opened scan is shown, and backToThisMac
// publishes it again. opening_ numbers the requests, so a read that ends late cannot replace a
// newer choice.
QString dateText(const std::optional<int64_t>& timestamp) {
  // Beyond any plausible date (the year 36812) is no date at all.
  if (!timestamp || *timestamp < 0 || *timestamp > (int64_t(1) << 40)) return QStringLiteral("an unknown date");
  // This is local time, so the same scan file can show another date in another time zone.
  const QDateTime date = QDateTime::fromSecsSinceEpoch(*timestamp);
  if (!date.isValid()) return QStringLiteral("an unknown date");
  return QLocale().toString(date, QLocale::ShortFormat);
}

// The version is added only after a name; a file that gives a version without a name still reads
// "an unnamed program".
QString programText(const OpenedScan& scan) {
  if (scan.program.empty()) return QStringLiteral("an unnamed program");
  QString text = QString::fromStdString(scan.program);
  if (!scan.programVersion.empty()) text += QLatin1Char(' ') + QString::fromStdString(scan.programVersion);
  return text;
}

// std::unique drops only neighbours that are equal, so the sort has to come first: b, a, b becomes
// a, b, b and then a, b.
StringList sortedUnique(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

// The preferences are written first because the last line moves the list away. Without a
// preferences service the change reaches the model alone.
void storeLeftOut(BrowserModel& model, StringList folders) {
  if (const auto& preferences = model.services().preferences)
    preferences->setText(kLeftOutFoldersKey, encodeLeftOutFolders(folders));
  model.setLeftOutFolders(std::move(folders));
}

}  // namespace

void ScanFiles::chooseScanFile() {
  assertMainThread();
  const auto& chooser = model_.services().folderChooser;
  if (!chooser) return;
  QPointer<BrowserModel> model(&model_);
  chooser->choose(platform::homeDirectory(), "Open", true, [model](std::optional<std::string> chosen) {
    if (!chosen) return;
    // open() must run on the main thread, so the chosen path is posted to the model instead of
    // being used inside the chooser's callback.
    postToModel(model, [chosen](BrowserModel& m) { m.scanFiles().open(*chosen); });
  });
}

void ScanFiles::open(const std::string& path) {
  assertMainThread();
  if (model_.busy()) {
    model_.notify(QStringLiteral("Wait until the running file operation ends, then open the scan again."));
    return;
  }
  // Each request takes the next number. If a second file is opened while the first is still read,
  // opening_ is 2 when the result numbered 1 arrives, and that result is dropped.
  const uint64_t opening = ++opening_;
  model_.setStatus(QStringLiteral("Opening scan…"));
  QPointer<BrowserModel> model(&model_);
  // Used only in the callback that is handed the model, so it relies on this object living as long
  // as the model.
  ScanFiles* files = this;
  const std::string file = platform::absolutePath(path);
  runUserInitiated(
      [model, files, opening, file] {
        auto result = std::make_shared<std::variant<OpenedScan, ScanFileRefusal>>(readScanFile(file));
        postToModel(model, [files, opening, result](BrowserModel&) {
          // An outdated result is dropped whole: even its refusal makes no notice.
          if (files->opening_ == opening) files->show(*result);
        });
      },
      [model] {
        if (!model) return;
        model->notify(QString::fromUtf8(kBackgroundFailureNotice));
      });
}

void ScanFiles::openNow(const std::string& path) {
  assertMainThread();
  // Outdates a read that a worker still has under way, which would otherwise replace this scan
  // when it ends.
  ++opening_;
  auto result = readScanFile(platform::absolutePath(path));
  show(result);
}

// Both ways of opening end here. Parts of the result are moved out, so the caller must not use it
// afterwards. A refusal and a running file operation are handled before anything is replaced, so
// in both cases the shown tree stays.
void ScanFiles::show(std::variant<OpenedScan, ScanFileRefusal>& result) {
  BrowserModel& m = model_;
  if (auto* refusal = std::get_if<ScanFileRefusal>(&result)) {
    m.setStatus(QStringLiteral("Scan not opened"));
    m.notify(QString::fromStdString(scanFileNotice(*refusal)));
    return;
  }
  // open() checked this too, but a file operation can have started while the worker was reading.
  if (m.busy()) {
    m.notify(QStringLiteral("Wait until the running file operation ends, then open the scan again."));
    return;
  }
  // A live scan that still runs would replace the opened one when it ends.
  m.scanSession().abandon();
  // The live tree's sharing check too: it starts again for that tree on the way back.
  m.scanSession().stopSharing();
  OpenedScan& scan = std::get<OpenedScan>(result);
  // exportScan uses this when the opened scan is exported again, so the copy keeps the date of the
  // scan and not that of the export.
  openedTimestamp_ = scan.timestamp.value_or(0);
  // Only the first opened file saves the view. With a second file opened on top, the model holds
  // the first file's tree, which must not be taken for the live one. This has to run before the
  // setters below overwrite the model.
  if (!live_) live_ = Live{m.trail(), m.unreadablePaths(), m.denied(), m.freeable()};
  m.duplicates().reset();
  StringList unreadable = sortedUnique(std::move(scan.unreadablePaths));
  // Counted after duplicates are gone and before the list is moved away.
  m.setDenied(static_cast<qint64>(unreadable.size()));
  m.setUnreadablePaths(std::move(unreadable));
  // One call fills all three places at once, so a path that itself contains "%2" is not filled in
  // by a later argument.
  m.setOpenedScan(QStringLiteral("Scan of %1 from %2, made by %3 — read only")
                      .arg(QString::fromStdString(scan.root.path()), dateText(scan.timestamp), programText(scan)));
  m.navigation().publishTree(scan.root);
  // The figures come from the file itself; no sharing check is started for an opened tree.
  m.setFreeable(std::make_shared<const FreeableFigures>(std::move(scan.figures)));
  // Suggestions are for files on this Mac.
  m.setSuggestions({});
  m.setPage(LensPage::browse);
  m.setStatus(QStringLiteral("Opened %1 entries").arg(scan.entries));
}

void ScanFiles::backToThisMac() {
  assertMainThread();
  // Done even when no opened scan is shown, so that a file still being read does not appear after
  // the user asked for the live view.
  ++opening_;
  if (!live_) return;
  Live live = std::move(*live_);
  // A moved-from optional still holds a value, so it is reset here. showingFile() must be false
  // before scan() is called below, or scan() would call this method again without end.
  live_.reset();
  model_.setOpenedScan(QString());
  model_.setDenied(live.denied);
  model_.setUnreadablePaths(std::move(live.unreadablePaths));
  // The file was opened before any live scan had published a tree, so there is nothing to return
  // to and a first scan starts.
  if (live.trail.empty()) {
    model_.navigation().clearTree();
    model_.scanSession().scan(false);
    return;
  }
  // Only the root of the saved trail is published; the deeper levels that were open are not.
  model_.navigation().publishTree(live.trail.front());
  model_.setStatus(QStringLiteral("Showing this Mac"));
  ScanSession& session = model_.scanSession();
  // show() stopped the sharing check, so the saved figures may be partial. They are reused only
  // when complete and made for this very root; otherwise the check starts over with the
  // hard-linked names the session still keeps.
  if (live.freeable && live.freeable->complete() && live.freeable->root().sameNode(live.trail.front()))
    model_.setFreeable(std::move(live.freeable));
  else
    session.checkSharing(live.trail.front(), session.linkedNames());
}

void ScanFiles::exportScan(const std::string& path) {
  assertMainThread();
  if (model_.trail().empty()) return;
  if (!storableText(path)) {
    model_.notify(QStringLiteral("Export failed: choose a file name of plain text."));
    return;
  }
  ExportOptions options;
  options.timestamp = showingFile() ? openedTimestamp_ : lastScanTimestamp_;
  // lastLeftOut_ describes the live scan, so it must not be written beside an opened tree.
  if (!showingFile()) {
    for (const DiskScanner::LeftOut& item : lastLeftOut_)
      options.excluded.push_back(
          {item.path, item.otherDevice ? ExcludedItem::Why::otherDevice : ExcludedItem::Why::rule});
  }
  options.helpers = platform::WorkerPool::shared().threadCount();
  // The worker gets its own root and options, so it does not read the model while the user moves
  // on.
  const Entry root = model_.trail().front();
  // Only whole figures of this tree; without them the file promises nothing.
  if (const auto& figures = model_.freeable(); figures && figures->complete() && figures->root().sameNode(root))
    options.figures = figures;
  const std::string target = platform::absolutePath(path);
  model_.setStatus(QStringLiteral("Exporting scan…"));
  QPointer<BrowserModel> model(&model_);
  runUserInitiated(
      [model, root, target, options] {
        // The namespace is spelled out because the plain name would find this class's own
        // exportScan.
        auto written = std::make_shared<platform::Result<int64_t>>(volmira::exportScan(root, target, options));
        postToModel(model, [written, target](BrowserModel& m) {
          if (!written->ok()) {
            m.setStatus(QStringLiteral("Export failed"));
            m.notify(QStringLiteral("Export failed: ") + QString::fromStdString(written->error().text));
            return;
          }
          // The path goes in last, so a percent sign followed by a digit in a file name is not
          // taken for a place to fill.
          m.setStatus(QStringLiteral("Exported %1 entries to %2")
                          .arg(written->value())
                          .arg(QString::fromStdString(std::string(platform::lastPathComponent(target)))));
        });
      },
      [model] {
        if (!model) return;
        model->notify(QString::fromUtf8(kBackgroundFailureNotice));
      });
}

void ScanFiles::chooseLeftOutFolder() {
  assertMainThread();
  const auto& chooser = model_.services().folderChooser;
  if (!chooser) return;
  QPointer<BrowserModel> model(&model_);
  chooser->choose(platform::homeDirectory(), "Leave Out", false, [model](std::optional<std::string> chosen) {
    if (!chosen) return;
    postToModel(model, [chosen](BrowserModel& m) { m.scanFiles().leaveOut(*chosen); });
  });
}

void ScanFiles::leaveOut(const std::string& path) {
  assertMainThread();
  // Brought to one spelling first, because the duplicate check below compares plain text.
  std::string folder = platform::standardizedPath(platform::absolutePath(path));
  // "/" has one character and is refused, as is an empty path; "/a" is the shortest that passes.
  if (folder.size() < 2 || folder[0] != '/') {
    model_.notify(QStringLiteral("Choose a folder other than the whole disk to leave out."));
    return;
  }
  if (!storableText(folder)) {
    model_.notify(QStringLiteral("This folder’s name cannot be kept in the preferences."));
    return;
  }
  StringList folders = model_.leftOutFolders();
  // A folder already listed ends here, with no write and no status.
  if (std::find(folders.begin(), folders.end(), folder) != folders.end()) return;
  folders.push_back(std::move(folder));
  std::sort(folders.begin(), folders.end());
  storeLeftOut(model_, std::move(folders));
  model_.setStatus(QStringLiteral("Left out from the next scan"));
}

// The path is compared exactly as given, without the standardizing that leaveOut does, so callers
// pass the text as leftOutFolders holds it. An unknown path changes nothing.
void ScanFiles::removeLeftOut(const std::string& path) {
  assertMainThread();
  StringList folders = model_.leftOutFolders();
  auto found = std::find(folders.begin(), folders.end(), path);
  if (found == folders.end()) return;
  folders.erase(found);
  storeLeftOut(model_, std::move(folders));
  model_.setStatus(QStringLiteral("Included again from the next scan"));
}

}  // namespace volmira
