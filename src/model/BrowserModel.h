#pragma once
// The one observable object that holds the application's state. It lives on
// the main thread: every property is read and written there and every change
// signal fires on each assignment, also when the value is equal. Long work runs
// on workers that get copies and hand results back through queued calls.
// The operations live in one class per family (ScanSession, Navigation, …),
// which the model owns and forwards to.
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "analysis/AppStorage.h"
#include "model/AccessCheck.h"
#include "model/Duplicates.h"
#include "model/History.h"
#include "model/Inspection.h"
#include "model/ModelTypes.h"
#include "model/Navigation.h"
#include "model/OperationLog.h"
#include "model/ScanFiles.h"
#include "model/ScanSession.h"
#include "model/Search.h"
#include "model/Transfers.h"
#include "model/TrashOperations.h"
#include "model/UsageReporting.h"
#include "platform/Services.h"
#include "policy/RiskLevel.h"
#include "scan/StopFlag.h"
#include "scan/sharing/Freeable.h"

namespace volmira {

namespace testing {
struct ModelAccess;
}
struct ModelInternals;

class BrowserModel : public QObject {
  Q_OBJECT
  // The scan and the status line.
  Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
  Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
  Q_PROPERTY(StatusKind statusKind READ statusKind NOTIFY statusChanged)
  // Counters reach QML as double (exact below 2^53, as entry bytes do): qmllint 6.4 cannot type a qint64.
  Q_PROPERTY(double scanned READ scanned WRITE setScanned NOTIFY scannedChanged)
  Q_PROPERTY(double denied READ denied WRITE setDenied NOTIFY deniedChanged)
  Q_PROPERTY(StringList unreadablePaths READ unreadablePaths WRITE setUnreadablePaths NOTIFY unreadablePathsChanged)
  Q_PROPERTY(EntryList trail READ trail WRITE setTrail NOTIFY trailChanged)
  // Where the window is.
  Q_PROPERTY(LensPage page READ page WRITE setPage NOTIFY pageChanged)
  Q_PROPERTY(
      AdvancedSection advancedSection READ advancedSection WRITE setAdvancedSection NOTIFY advancedSectionChanged)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  Q_PROPERTY(EntryList searchResults READ searchResults WRITE setSearchResults NOTIFY searchResultsChanged)
  Q_PROPERTY(OptionalEntry selected READ selected WRITE setSelected NOTIFY selectedChanged)
  Q_PROPERTY(bool showInspector READ showInspector WRITE setShowInspector NOTIFY showInspectorChanged)
  Q_PROPERTY(OptionalText expandedApp READ expandedApp WRITE setExpandedApp NOTIFY expandedAppChanged)
  Q_PROPERTY(
      OptionalUuid selectedSnapshot READ selectedSnapshot WRITE setSelectedSnapshot NOTIFY selectedSnapshotChanged)
  // Ticks, sheets and file operations.
  Q_PROPERTY(CheckedMap checked READ checked WRITE setCheckedMap NOTIFY checkedChanged)
  Q_PROPERTY(OptionalEntry pending READ pending WRITE setPending NOTIFY pendingChanged)
  Q_PROPERTY(
      bool showCleanupPreview READ showCleanupPreview WRITE setShowCleanupPreview NOTIFY showCleanupPreviewChanged)
  Q_PROPERTY(OptionalTransfer transfer READ transfer WRITE setTransfer NOTIFY transferChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(OperationList operations READ operations NOTIFY operationsChanged)
  Q_PROPERTY(OptionalOperation undoPending READ undoPending WRITE setUndoPending NOTIFY undoPendingChanged)
  // Analyses.
  Q_PROPERTY(EntryList suggestions READ suggestions WRITE setSuggestions NOTIFY suggestionsChanged)
  Q_PROPERTY(
      DuplicateGroupList duplicateGroups READ duplicateGroups WRITE setDuplicateGroups NOTIFY duplicateGroupsChanged)
  Q_PROPERTY(bool duplicateScanning READ duplicateScanning WRITE setDuplicateScanning NOTIFY duplicateScanningChanged)
  Q_PROPERTY(
      QString duplicateProgress READ duplicateProgress WRITE setDuplicateProgress NOTIFY duplicateProgressChanged)
  Q_PROPERTY(SnapshotList snapshots READ snapshots WRITE setSnapshots NOTIFY snapshotsChanged)
  Q_PROPERTY(GrowthAlertList growthAlerts READ growthAlerts WRITE setGrowthAlerts NOTIFY growthAlertsChanged)
  Q_PROPERTY(CleanupReportList cleanupReports READ cleanupReports WRITE setCleanupReports NOTIFY cleanupReportsChanged)
  // Notices, dialogs and preferences.
  Q_PROPERTY(QString notice READ notice WRITE setNotice NOTIFY noticeChanged)
  Q_PROPERTY(bool showNotice READ showNotice WRITE setShowNotice NOTIFY showNoticeChanged)
  Q_PROPERTY(bool showAbout READ showAbout WRITE setShowAbout NOTIFY showAboutChanged)
  Q_PROPERTY(bool showPrivacy READ showPrivacy WRITE setShowPrivacy NOTIFY showPrivacyChanged)
  Q_PROPERTY(bool analyticsConsent READ analyticsConsent WRITE setAnalyticsConsent NOTIFY analyticsConsentChanged)
  Q_PROPERTY(QString reportedGB READ reportedGB WRITE setReportedGB NOTIFY reportedGBChanged)
  // The sheet asking for Full Disk Access before the first scan; whether its
  // Privacy Settings were opened; whether Scan Again still found no access.
  Q_PROPERTY(
      bool showFullDiskAccess READ showFullDiskAccess WRITE setShowFullDiskAccess NOTIFY showFullDiskAccessChanged)
  Q_PROPERTY(bool fullDiskAccessSettingsOpened READ fullDiskAccessSettingsOpened WRITE setFullDiskAccessSettingsOpened
                 NOTIFY fullDiskAccessSettingsOpenedChanged)
  Q_PROPERTY(bool fullDiskAccessStillRefused READ fullDiskAccessStillRefused WRITE setFullDiskAccessStillRefused NOTIFY
                 fullDiskAccessStillRefusedChanged)
  // Space macOS frees on its own when it is needed (0 where none is reported).
  Q_PROPERTY(double purgeableBytes READ purgeableBytes NOTIFY purgeableBytesChanged)
  // Folders every scan leaves out (kept in the preferences).
  Q_PROPERTY(StringList leftOutFolders READ leftOutFolders WRITE setLeftOutFolders NOTIFY leftOutFoldersChanged)
  // What the window shows instead of this Mac's scan: "Scan of <root> from <date>, made by <program> — read only";
  // empty for the live scan.
  Q_PROPERTY(QString openedScan READ openedScan WRITE setOpenedScan NOTIFY openedScanChanged)
  // Derived.
  Q_PROPERTY(bool atRoot READ atRoot NOTIFY trailChanged)
  Q_PROPERTY(bool searching READ searching NOTIFY queryChanged)
  // An opened scan file is shown: nothing that changes files is offered.
  Q_PROPERTY(bool readOnly READ readOnly NOTIFY openedScanChanged)

 public:
  // What a status text is, set with it: the status line lets a passing one go after a while, so that the
  // report of a finished small action (a copy, a refreshed location) does not seem to describe what comes later.
  enum class StatusKind { Lasting, Passing };
  Q_ENUM(StatusKind)

  explicit BrowserModel(platform::Services services, QObject* parent = nullptr);
  ~BrowserModel() override;

  // The scan and the status line.
  bool scanning() const { return scanning_; }
  const QString& status() const { return status_; }
  StatusKind statusKind() const { return statusKind_; }
  qint64 scanned() const { return scanned_; }
  qint64 denied() const { return denied_; }
  const StringList& unreadablePaths() const { return unreadablePaths_; }
  const EntryList& trail() const { return trail_; }
  // Where the window is.
  const LensPage& page() const { return page_; }
  const AdvancedSection& advancedSection() const { return advancedSection_; }
  const QString& query() const { return query_; }
  const EntryList& searchResults() const { return searchResults_; }
  const OptionalEntry& selected() const { return selected_; }
  bool showInspector() const { return showInspector_; }
  const OptionalText& expandedApp() const { return expandedApp_; }
  const OptionalUuid& selectedSnapshot() const { return selectedSnapshot_; }
  // Ticks, sheets and file operations.
  const CheckedMap& checked() const { return checked_; }
  const OptionalEntry& pending() const { return pending_; }
  bool showCleanupPreview() const { return showCleanupPreview_; }
  const OptionalTransfer& transfer() const { return transfer_; }
  bool busy() const { return busy_; }
  const OperationList& operations() const { return operations_; }
  const OptionalOperation& undoPending() const { return undoPending_; }
  // Analyses.
  const EntryList& suggestions() const { return suggestions_; }
  const DuplicateGroupList& duplicateGroups() const { return duplicateGroups_; }
  bool duplicateScanning() const { return duplicateScanning_; }
  const QString& duplicateProgress() const { return duplicateProgress_; }
  const SnapshotList& snapshots() const { return snapshots_; }
  const GrowthAlertList& growthAlerts() const { return growthAlerts_; }
  const CleanupReportList& cleanupReports() const { return cleanupReports_; }
  // Notices, dialogs and preferences.
  const QString& notice() const { return notice_; }
  bool showNotice() const { return showNotice_; }
  bool showAbout() const { return showAbout_; }
  bool showPrivacy() const { return showPrivacy_; }
  bool analyticsConsent() const { return analyticsConsent_; }
  const QString& reportedGB() const { return reportedGB_; }
  bool showFullDiskAccess() const { return showFullDiskAccess_; }
  bool fullDiskAccessSettingsOpened() const { return fullDiskAccessSettingsOpened_; }
  bool fullDiskAccessStillRefused() const { return fullDiskAccessStillRefused_; }
  const StringList& leftOutFolders() const { return leftOutFolders_; }
  const QString& openedScan() const { return openedScan_; }

  // Each assignment notifies, also of an equal value: views refresh on each.
  // The scan and the status line.
  void setStatus(QString value, StatusKind kind = StatusKind::Lasting);
  void setScanned(qint64 value);
  void setDenied(qint64 value);
  void setUnreadablePaths(StringList value);
  // In the application only Navigation assigns the tree (publishTree, back, navigateTo).
  void setTrail(EntryList value);
  // Where the window is.
  void setPage(LensPage value);
  void setAdvancedSection(AdvancedSection value);
  void setQuery(QString value);
  void setSearchResults(EntryList value);
  void setSelected(OptionalEntry value);
  void setShowInspector(bool value);
  void setExpandedApp(OptionalText value);
  void setSelectedSnapshot(OptionalUuid value);
  // Ticks, sheets and file operations.
  void setCheckedMap(CheckedMap value);
  void setPending(OptionalEntry value);
  void setShowCleanupPreview(bool value);
  void setTransfer(OptionalTransfer value);
  void setUndoPending(OptionalOperation value);
  // Analyses.
  void setSuggestions(EntryList value);
  void setDuplicateGroups(DuplicateGroupList value);
  void setDuplicateScanning(bool value);
  void setDuplicateProgress(QString value);
  void setSnapshots(SnapshotList value);
  void setGrowthAlerts(GrowthAlertList value);
  void setCleanupReports(CleanupReportList value);
  // Notices, dialogs and preferences.
  void setNotice(QString value);
  void setShowNotice(bool value);
  void setShowAbout(bool value);
  void setShowPrivacy(bool value);
  void setAnalyticsConsent(bool value);
  void setReportedGB(QString value);
  void setShowFullDiskAccess(bool value);
  void setFullDiskAccessSettingsOpened(bool value);
  void setFullDiskAccessStillRefused(bool value);
  void setLeftOutFolders(StringList value);
  void setOpenedScan(QString value);

  // Derived values, computed on every read.
  OptionalEntry current() const { return navigation_.current(); }
  bool atRoot() const { return trail_.size() < 2; }
  bool searching() const { return search_.searching(); }
  bool readOnly() const { return scanFiles_.showingFile(); }
  // While an opened scan is shown: tells the user that files cannot be changed from it and returns true.
  bool refusedWhileReadOnly();
  // No file operation and no scan runs: what every operation that changes files or the tree waits for.
  bool idle() const { return !busy_ && !scanning_; }
  // The ticked items without those inside other ticked items, shortest path first (Navigation.h).
  EntryList cleanupItems() const { return navigation_.cleanupItems(); }
  EntryList selection() const { return cleanupItems(); }
  // Where a paste would go: the one ticked folder, else the shown one, when editable (Transfers.h).
  std::optional<std::string> pasteDestination() const { return transfers_.pasteDestination(); }
  // The queries below are History's, Navigation's and Duplicates' (see their headers).
  std::vector<AppStorageGroup> appStorageGroups() const { return history_.appStorageGroups(); }
  QString likelyOwner(const Entry& entry) const { return history_.likelyOwner(entry); }
  RiskLevel risk(const Entry& entry) const { return navigation_.risk(entry); }
  bool leavesDuplicateCopies(const EntryList& items) const { return duplicates_.leavesCopies(items); }
  const std::optional<GrowthBaseline>& growthBaseline() const { return history_.growthBaseline(); }
  // The local snapshots of the scanned volumes, as the last scan found them.
  const platform::SnapshotListing& localSnapshots() const { return localSnapshots_; }
  void setLocalSnapshots(platform::SnapshotListing listing);
  // What removing each entry frees, as the sharing check after the scan found
  // it (null until it finishes; it names the tree it was made for).
  const std::shared_ptr<const FreeableFigures>& freeable() const { return freeable_; }
  void setFreeable(std::shared_ptr<const FreeableFigures> figures);
  // The figures of `entry` of the shown tree once the check is done; nothing before
  // (the rows show what `freeable()` already knows of finished subtrees).
  std::optional<Freeable> freeableOf(const Entry& entry) const;
  // Of the selection, summed; nothing until every item's figures are known.
  std::optional<Freeable> freeableOf(const EntryList& entries) const;
  // The capacity for important use beyond the available bytes, as last measured.
  qint64 purgeableBytes() const { return purgeableBytes_; }
  // The allocated bytes of the unclassified macOS assets in the last scan.
  int64_t unclassifiedAssetsBytes() const { return scanSession_.systemRootBytes(kUnclassifiedAssetsRoot); }
  const platform::Services& services() const { return services_; }

  // The operations, by family, each on the main thread. Each line says what
  // it needs (most ignore the call unless idle()), what it changes, and
  // whether it ends in a scan; every change notifies through its property.
  // QML calls those without entries or records directly (Q_INVOKABLE); the
  // others through AppModel, which converts their arguments.

  // Navigation: the tree, the page and the two selections (ticks, selected).
  // Any time: sets notice and shows it (showNotice); while one is shown, the message waits behind it instead.
  void notify(const QString& message);
  // Any time: the alert's dismissal. The next waiting notice replaces the text and shows again; else showNotice false.
  Q_INVOKABLE void dismissNotice();
  // Any time: another page returns to browse; else a query is cleared; else, after a jump, back where it
  // started (trail); else one folder up (trail), no ticks.
  Q_INVOKABLE void back() {
    assertMainThread();
    navigation_.back();
  }
  // Needs a tree holding `entry`; unreadable: a notice only. Trail to it (a file: its folder, selected), no ticks, no
  // query, page browse.
  void navigateTo(const Entry& entry) {
    assertMainThread();
    navigation_.navigateTo(entry);
  }
  // As navigateTo; when that opens a folder two or more levels below the shown one (a nested block of the
  // map), the next back() returns to the shown one.
  void jumpTo(const Entry& entry) {
    assertMainThread();
    navigation_.jumpTo(entry);
  }
  // Real paths only: ticks just `entry` (with the command key held: toggles it) and sets selected.
  void select(const Entry& entry) {
    assertMainThread();
    navigation_.select(entry);
  }
  // Real paths only: ticks or unticks `entry`; selected becomes it, or the first tick left.
  void setChecked(const Entry& entry, bool on) {
    assertMainThread();
    navigation_.setChecked(entry, on);
  }
  // Real paths only, in one change: unticks `off`, then ticks `on`; selected becomes the last of `on`, or
  // the first tick left.
  void setCheckedMany(const EntryList& on, const EntryList& off) {
    assertMainThread();
    navigation_.setCheckedMany(on, off);
  }
  // Any time: no ticks, nothing selected.
  Q_INVOKABLE void clearSelection() {
    assertMainThread();
    navigation_.clearSelection();
  }

  // ScanSession.
  // Ignored while busy; replaces a running scan. Resets the duplicates, sets scanning, scanned and status; its
  // end publishes the tree (no ticks, no query), suggestions, denied, unreadablePaths, growth alerts and a saved
  // snapshot.
  // While an opened scan is shown, the live scan is shown again first (backToThisMac).
  Q_INVOKABLE void scan(bool manualSnapshot = false) {
    assertMainThread();
    if (readOnly()) scanFiles_.backToThisMac();
    scanSession_.scan(manualSnapshot);
  }
  // AccessCheck: Full Disk Access before the first scan.
  // Once per launch, where Full Disk Access applies and its preference does not say no: probes one protected
  // location; refused (EPERM): showFullDiskAccess and no scan; else, and on every later call, scan().
  Q_INVOKABLE void firstScan() {
    assertMainThread();
    accessCheck_.firstScan();
  }
  // Any time: opens the Full Disk Access pane of Privacy Settings; sets fullDiskAccessSettingsOpened.
  Q_INVOKABLE void openFullDiskAccessSettings() {
    assertMainThread();
    accessCheck_.openSettings();
  }
  // Probes again: still refused sets fullDiskAccessStillRefused; else hides the sheet and scan().
  Q_INVOKABLE void scanAgainWithFullDiskAccess() {
    assertMainThread();
    accessCheck_.scanAgain();
  }
  // Hides the sheet and scan().
  Q_INVOKABLE void scanWithoutFullDiskAccess() {
    assertMainThread();
    accessCheck_.scanAnyway();
  }
  // Any time: stores whether the sheet may come again (a preference).
  Q_INVOKABLE void setFullDiskAccessDontAsk(bool on) {
    assertMainThread();
    accessCheck_.setDontAsk(on);
  }
  // Any time: stops the running scan, whose end keeps the tree and says "Scan cancelled".
  Q_INVOKABLE void cancel() {
    assertMainThread();
    scanSession_.cancel();
  }

  // Search; runs on every change of `query`: stops the running search and clears searchResults; with a query
  // and a tree, searches 250 ms later on a worker and sets searchResults.
  void updateSearch() {
    assertMainThread();
    search_.update();
  }

  // Duplicates.
  // Needs a tree and idle(); ignored while a comparison runs. Sets duplicateScanning and duplicateProgress; its end
  // duplicateGroups.
  Q_INVOKABLE void startDuplicates() {
    assertMainThread();
    if (refusedWhileReadOnly()) return;
    duplicates_.start();
  }
  // Any time: stops the comparison, whose end says so in duplicateProgress.
  Q_INVOKABLE void cancelDuplicates() {
    assertMainThread();
    duplicates_.cancel();
  }

  // History: the state file, snapshots, growth alerts and cleanup reports.
  // Any time: drops the alert from growthAlerts and saves.
  void dismissGrowth(const GrowthAlert& alert) {
    assertMainThread();
    history_.dismissGrowth(alert);
  }
  // Any time: measures the free space for the report again; updates cleanupReports and saves when it changed.
  void remeasure(const CleanupReport& report) {
    assertMainThread();
    history_.remeasure(report);
    measureFreeSpace();
  }
  // Any time: measures the home volume's free space again for purgeableBytes.
  void measureFreeSpace();
  // Runs at construction: reads snapshots, operations, growth alerts and reports, folds in the journal; notifies when
  // unreadable.
  void loadSavedState() {
    assertMainThread();
    history_.loadSavedState();
  }
  // Any time: writes the state file; on failure notifies and returns false.
  bool saveState() {
    assertMainThread();
    return history_.saveState();
  }
  // The clock that dates snapshots, baselines, alerts and reports; tests set their own.
  void setClock(std::function<Date()> clock) {
    assertMainThread();
    history_.setClock(std::move(clock));
  }

  // TrashOperations: move to Trash, restore.
  // Needs idle(): one cleanup item becomes pending (the review sheet), several show the cleanup preview.
  Q_INVOKABLE void reviewSelection() {
    assertMainThread();
    if (refusedWhileReadOnly()) return;
    trashOperations_.reviewSelection();
  }
  // Clears pending; an item the review refuses stays; else trashItems({entry}).
  void trash(const Entry& entry) {
    assertMainThread();
    if (refusedWhileReadOnly()) return;
    trashOperations_.trash(entry);
  }
  // Needs idle(); refuses the whole list with a notice (protected, path not recordable, last copy of a duplicate).
  // Busy while a worker moves each item once its journal line is on disk (a line that cannot be written stops the
  // batch there); its end records operations (saved), a cleanup report, no ticks, a notice, a scan.
  void trashItems(const EntryList& items) {
    assertMainThread();
    if (refusedWhileReadOnly()) return;
    trashOperations_.trashItems(items);
  }
  // Any time: puts the records in front of operations (capped) and saves.
  void addOperations(const OperationList& records) {
    assertMainThread();
    trashOperations_.addOperations(records);
  }
  // Clears undoPending; needs idle() and a known record; checks with a notice, then busy while a worker journals
  // the restore and moves the item back; its end drops the record (saved), notifies and starts a scan.
  void undo(const OperationRecord& record) {
    assertMainThread();
    if (refusedWhileReadOnly()) return;
    trashOperations_.undo(record);
  }

  // Transfers: cut, copy, paste and moves.
  // A text field with focus takes the command; else "cut"/"copy" the selection or "paste".
  void editCommand(const QString& command) {
    assertMainThread();
    transfers_.editCommand(command);
  }
  // Refuses (notice) items without a real path, or protected ones when cutting; writes the pasteboard and status.
  void copyItems(const EntryList& items, bool cut) {
    assertMainThread();
    if (refusedWhileReadOnly()) return;
    transfers_.copyItems(items, cut);
  }
  // Needs a paste destination and files on the pasteboard (else a notice); prepareTransfer, moving what was cut here.
  Q_INVOKABLE void paste() {
    assertMainThread();
    if (refusedWhileReadOnly()) return;
    transfers_.paste();
  }
  // Needs idle(); checks each source and the destination, a notice on the first refusal; sets transfer (the sheet).
  void prepareTransfer(const StringList& sources, const std::string& destination, bool move) {
    assertMainThread();
    if (refusedWhileReadOnly()) return;
    transfers_.prepareTransfer(sources, destination, move);
  }
  // Needs idle(); refuses protected items; asks for a destination folder, then prepareTransfer(…, true).
  void moveItems(const EntryList& items) {
    assertMainThread();
    if (refusedWhileReadOnly()) return;
    transfers_.moveItems(items);
  }
  // Clears transfer; needs idle(). Busy while a worker copies or moves, each item once its journal line is on disk
  // (a line that cannot be written stops the batch there); its end records moves (saved), no ticks, a notice, a scan.
  void executeTransfer(const FileTransfer& transfer) {
    assertMainThread();
    if (refusedWhileReadOnly()) return;
    transfers_.executeTransfer(transfer);
  }

  // Inspection of one location.
  // Any time: asks the folder chooser; the chosen folder goes to inspect().
  Q_INVOKABLE void chooseInspectionFolder() {
    assertMainThread();
    if (refusedWhileReadOnly()) return;
    inspection_.chooseFolder();
  }
  // Needs idle() and a tree; outside the scanned folders: a notice; the home Library: scan(). Else busy while a
  // worker rescans it; its end publishes the spliced tree (no ticks, no query), unreadablePaths, denied, status.
  void inspect(const std::string& path) {
    assertMainThread();
    if (refusedWhileReadOnly()) return;
    inspection_.inspect(path);
  }

  // UsageReporting: the heartbeat and the update check.
  // Once: a heartbeat now and then at every interval.
  Q_INVOKABLE void startUsageReporting() {
    assertMainThread();
    usageReporting_.start();
  }
  // Sends one heartbeat, only with consent, preferences, a poster and an https endpoint.
  void sendUsageHeartbeat() {
    assertMainThread();
    usageReporting_.sendHeartbeat();
  }
  // Sets analyticsConsent and its preference; on: a heartbeat; off: forgets the installation id.
  Q_INVOKABLE void setUsageConsent(bool on) {
    assertMainThread();
    usageReporting_.setConsent(on);
  }
  // Opens the download page; failing that, no ticks, page help and a notice.
  Q_INVOKABLE void checkForUpdates() {
    assertMainThread();
    usageReporting_.checkForUpdates();
  }

  // ScanFiles: scans kept as files, and the folders every scan leaves out.
  // Any time: asks the chooser for a scan file; the chosen file goes to openScanFile().
  Q_INVOKABLE void chooseScanFile() {
    assertMainThread();
    scanFiles_.chooseScanFile();
  }
  // Refused while busy; stops a running scan. A worker reads the file; a refused file: a notice only. Else keeps
  // the live scan aside and publishes the opened tree read only (openedScan, readOnly, no suggestions, no
  // duplicates, its unreadable folders in unreadablePaths and denied), page browse.
  void openScanFile(const std::string& path) {
    assertMainThread();
    scanFiles_.open(path);
  }
  // The same, reading the file on the main thread: for a file named at launch, shown in the first window.
  void openScanFileNow(const std::string& path) {
    assertMainThread();
    scanFiles_.openNow(path);
  }
  // Any time: an opened scan gives way to the live one (its trail root, unreadablePaths, denied); without a live
  // scan, no tree and a scan.
  Q_INVOKABLE void backToThisMac() {
    assertMainThread();
    scanFiles_.backToThisMac();
  }
  // Needs a tree: a worker writes the shown scan to `path` (a new file renamed into place); status says how many
  // entries, a failure is a notice.
  void exportScan(const std::string& path) {
    assertMainThread();
    scanFiles_.exportScan(path);
  }
  // Any time: asks the folder chooser; the chosen folder goes to leaveOut().
  Q_INVOKABLE void chooseLeftOutFolder() {
    assertMainThread();
    scanFiles_.chooseLeftOutFolder();
  }
  // Any time: adds the folder to leftOutFolders (sorted) and the preferences; the next scan skips it.
  void leaveOut(const std::string& path) {
    assertMainThread();
    scanFiles_.leaveOut(path);
  }
  // Any time: drops the folder from leftOutFolders and the preferences.
  void removeLeftOut(const std::string& path) {
    assertMainThread();
    scanFiles_.removeLeftOut(path);
  }

  // Any time: what the System Settings value field does; stores the text as a preference and sets reportedGB.
  void editReportedGB(const QString& text);

 signals:
  // The scan and the status line.
  void scanningChanged();
  void statusChanged();
  void scannedChanged();
  void deniedChanged();
  void unreadablePathsChanged();
  void trailChanged();
  // Where the window is.
  void pageChanged();
  void advancedSectionChanged();
  void queryChanged();
  void searchResultsChanged();
  void selectedChanged();
  void showInspectorChanged();
  void expandedAppChanged();
  void selectedSnapshotChanged();
  // Ticks, sheets and file operations.
  void checkedChanged();
  void pendingChanged();
  void showCleanupPreviewChanged();
  void transferChanged();
  void busyChanged();
  void operationsChanged();
  void undoPendingChanged();
  // Analyses.
  void suggestionsChanged();
  void duplicateGroupsChanged();
  void duplicateScanningChanged();
  void duplicateProgressChanged();
  void snapshotsChanged();
  void growthAlertsChanged();
  void cleanupReportsChanged();
  // Notices, dialogs and preferences.
  void noticeChanged();
  void showNoticeChanged();
  void showAboutChanged();
  void showPrivacyChanged();
  void analyticsConsentChanged();
  void reportedGBChanged();
  void showFullDiskAccessChanged();
  void fullDiskAccessSettingsOpenedChanged();
  void fullDiskAccessStillRefusedChanged();
  void purgeableBytesChanged();
  void leftOutFoldersChanged();
  void openedScanChanged();
  // What the last scan found of local snapshots.
  void localSnapshotsChanged();
  // The sharing check finished, or its figures were dropped with their tree.
  void freeableChanged();

 private:
  friend struct testing::ModelAccess;
  friend struct ModelInternals;

  void assertMainThread() const;
  template <typename T>
  void assign(T& member, T value, void (BrowserModel::*changed)()) {
    assertMainThread();
    member = std::move(value);
    emit(this->*changed)();
  }

  // Only the model's own operations set these, as each keeps an invariant
  // with work in flight (ModelInternals; tests use testing::ModelAccess).
  void setScanning(bool value);
  void setBusy(bool value);
  void setOperations(OperationList value);

  platform::Services services_;
  // The scan and the status line.
  bool scanning_ = false;
  QString status_ = QStringLiteral("Ready");
  StatusKind statusKind_ = StatusKind::Lasting;
  qint64 scanned_ = 0;
  qint64 denied_ = 0;
  StringList unreadablePaths_;
  EntryList trail_;
  // Where the window is.
  LensPage page_ = LensPage::browse;
  AdvancedSection advancedSection_ = AdvancedSection::apps;
  QString query_;
  EntryList searchResults_;
  OptionalEntry selected_;
  bool showInspector_ = false;
  OptionalText expandedApp_;
  OptionalUuid selectedSnapshot_;
  // Ticks, sheets and file operations.
  CheckedMap checked_;
  OptionalEntry pending_;
  bool showCleanupPreview_ = false;
  OptionalTransfer transfer_;
  bool busy_ = false;
  OperationList operations_;
  OptionalOperation undoPending_;
  // Analyses.
  EntryList suggestions_;
  DuplicateGroupList duplicateGroups_;
  bool duplicateScanning_ = false;
  QString duplicateProgress_;
  SnapshotList snapshots_;
  GrowthAlertList growthAlerts_;
  CleanupReportList cleanupReports_;
  // Notices, dialogs and preferences.
  QString notice_;
  bool showNotice_ = false;
  std::deque<QString> waitingNotices_;  // behind the shown notice, oldest first
  bool showAbout_ = false;
  bool showPrivacy_ = false;
  bool analyticsConsent_ = false;
  QString reportedGB_;
  bool showFullDiskAccess_ = false;
  bool fullDiskAccessSettingsOpened_ = false;
  bool fullDiskAccessStillRefused_ = false;
  qint64 purgeableBytes_ = 0;
  StringList leftOutFolders_;
  QString openedScan_;
  platform::SnapshotListing localSnapshots_;
  std::shared_ptr<const FreeableFigures> freeable_;

  // The journal and running file operation the Trash, transfers and history share.
  OperationLog operationLog_;
  // The operation families, each holding its own state.
  ScanSession scanSession_{*this};
  Navigation navigation_{*this};
  Inspection inspection_{*this};
  History history_{*this};
  UsageReporting usageReporting_{*this};
  TrashOperations trashOperations_{*this};
  Transfers transfers_{*this};
  Search search_{*this};
  Duplicates duplicates_{*this};
  AccessCheck accessCheck_{*this};
  ScanFiles scanFiles_{*this};
};

}  // namespace volmira
