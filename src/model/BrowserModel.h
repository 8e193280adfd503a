#pragma once
// The one observable object that holds the application's state. It lives on
// the main thread: every property is read and written there and every change
// signal fires on each assignment, also when the value is equal. Long work runs
// on workers that get copies and hand results back through queued calls.
// The operations live in one class per family (ScanSession, Navigation, …),
// which the model owns and hands out; each family's header states them.
#include <QObject>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

#include "model/ModelTypes.h"
#include "platform/Services.h"
#include "scan/sharing/Freeable.h"

namespace volmira {

namespace testing {
struct ModelAccess;
}
struct ModelInternals;
class AccessCheck;
class Duplicates;
class History;
class Inspection;
class Navigation;
class OperationLog;
class ScanFiles;
class ScanSession;
class Search;
class Transfers;
class TrashOperations;
class UsageReporting;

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
  // In the application only Navigation assigns the trail (publishTree, back, navigateTo).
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
  bool atRoot() const { return trail_.size() < 2; }
  bool searching() const;
  bool readOnly() const;
  // While an opened scan is shown: tells the user that files cannot be changed from it and returns true.
  bool refusedWhileReadOnly();
  // No file operation and no scan runs: what every operation that changes files or the tree waits for.
  bool idle() const { return !busy_ && !scanning_; }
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
  const platform::Services& services() const { return services_; }

  // The model's own operations, on the main thread; the others live in the
  // families below, whose headers state their contracts (ModelFamily.h).
  // Any time: sets notice and shows it (showNotice); while one is shown, the message waits behind it instead.
  void notify(const QString& message);
  // Any time: the alert's dismissal. The next waiting notice replaces the text and shows again; else showNotice false.
  Q_INVOKABLE void dismissNotice();
  // Any time: measures the home volume's free space again for purgeableBytes.
  void measureFreeSpace();
  // Any time: what the System Settings value field does; stores the text as a preference and sets reportedGB.
  void editReportedGB(const QString& text);

  // The operation families, each holding its own state; the window reaches
  // them here (AppModel) or as QML singletons of the same names.
  ScanSession& scanSession() { return *scanSession_; }
  Navigation& navigation() { return *navigation_; }
  Inspection& inspection() { return *inspection_; }
  History& history() { return *history_; }
  UsageReporting& usageReporting() { return *usageReporting_; }
  TrashOperations& trashOperations() { return *trashOperations_; }
  Transfers& transfers() { return *transfers_; }
  Search& search() { return *search_; }
  Duplicates& duplicates() { return *duplicates_; }
  AccessCheck& accessCheck() { return *accessCheck_; }
  ScanFiles& scanFiles() { return *scanFiles_; }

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
  std::unique_ptr<OperationLog> operationLog_;
  // The operation families, made in this order and destroyed in the reverse.
  std::unique_ptr<ScanSession> scanSession_;
  std::unique_ptr<Navigation> navigation_;
  std::unique_ptr<Inspection> inspection_;
  std::unique_ptr<History> history_;
  std::unique_ptr<UsageReporting> usageReporting_;
  std::unique_ptr<TrashOperations> trashOperations_;
  std::unique_ptr<Transfers> transfers_;
  std::unique_ptr<Search> search_;
  std::unique_ptr<Duplicates> duplicates_;
  std::unique_ptr<AccessCheck> accessCheck_;
  std::unique_ptr<ScanFiles> scanFiles_;
};

}  // namespace volmira
