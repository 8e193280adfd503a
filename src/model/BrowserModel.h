#pragma once
// The one observable object that holds the application's state. It lives on
// the main thread: every property is read and written there and every change
// signal fires on each assignment, also when the value is equal. Long work runs
// on workers that get copies and hand results back through queued calls.
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "analysis/AppStorage.h"
#include "model/ModelTypes.h"
#include "platform/Services.h"
#include "policy/RiskLevel.h"
#include "scan/ScanState.h"

namespace volmira {

class OperationJournal;
class FileBatch;

class BrowserModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(EntryList trail READ trail WRITE setTrail NOTIFY trailChanged)
  Q_PROPERTY(bool scanning READ scanning WRITE setScanning NOTIFY scanningChanged)
  Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
  Q_PROPERTY(qint64 denied READ denied WRITE setDenied NOTIFY deniedChanged)
  Q_PROPERTY(StringList unreadablePaths READ unreadablePaths WRITE setUnreadablePaths NOTIFY unreadablePathsChanged)
  Q_PROPERTY(qint64 scanned READ scanned WRITE setScanned NOTIFY scannedChanged)
  Q_PROPERTY(OptionalEntry pending READ pending WRITE setPending NOTIFY pendingChanged)
  Q_PROPERTY(OptionalEntry selected READ selected WRITE setSelected NOTIFY selectedChanged)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  Q_PROPERTY(EntryList searchResults READ searchResults WRITE setSearchResults NOTIFY searchResultsChanged)
  Q_PROPERTY(EntryList suggestions READ suggestions WRITE setSuggestions NOTIFY suggestionsChanged)
  Q_PROPERTY(OptionalTransfer transfer READ transfer WRITE setTransfer NOTIFY transferChanged)
  Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)
  Q_PROPERTY(LensPage page READ page WRITE setPage NOTIFY pageChanged)
  Q_PROPERTY(CheckedMap checked READ checked WRITE setCheckedMap NOTIFY checkedChanged)
  Q_PROPERTY(bool showCleanupPreview READ showCleanupPreview WRITE setShowCleanupPreview NOTIFY showCleanupPreviewChanged)
  Q_PROPERTY(DuplicateGroupList duplicateGroups READ duplicateGroups WRITE setDuplicateGroups NOTIFY duplicateGroupsChanged)
  Q_PROPERTY(bool duplicateScanning READ duplicateScanning WRITE setDuplicateScanning NOTIFY duplicateScanningChanged)
  Q_PROPERTY(QString duplicateProgress READ duplicateProgress WRITE setDuplicateProgress NOTIFY duplicateProgressChanged)
  Q_PROPERTY(SnapshotList snapshots READ snapshots WRITE setSnapshots NOTIFY snapshotsChanged)
  Q_PROPERTY(OperationList operations READ operations WRITE setOperations NOTIFY operationsChanged)
  Q_PROPERTY(OptionalOperation undoPending READ undoPending WRITE setUndoPending NOTIFY undoPendingChanged)
  Q_PROPERTY(OptionalUuid selectedSnapshot READ selectedSnapshot WRITE setSelectedSnapshot NOTIFY selectedSnapshotChanged)
  Q_PROPERTY(AdvancedSection advancedSection READ advancedSection WRITE setAdvancedSection NOTIFY advancedSectionChanged)
  Q_PROPERTY(bool showInspector READ showInspector WRITE setShowInspector NOTIFY showInspectorChanged)
  Q_PROPERTY(OptionalText expandedApp READ expandedApp WRITE setExpandedApp NOTIFY expandedAppChanged)
  Q_PROPERTY(GrowthAlertList growthAlerts READ growthAlerts WRITE setGrowthAlerts NOTIFY growthAlertsChanged)
  Q_PROPERTY(CleanupReportList cleanupReports READ cleanupReports WRITE setCleanupReports NOTIFY cleanupReportsChanged)
  Q_PROPERTY(QString reportedGB READ reportedGB WRITE setReportedGB NOTIFY reportedGBChanged)
  Q_PROPERTY(bool showAbout READ showAbout WRITE setShowAbout NOTIFY showAboutChanged)
  Q_PROPERTY(QString notice READ notice WRITE setNotice NOTIFY noticeChanged)
  Q_PROPERTY(bool showNotice READ showNotice WRITE setShowNotice NOTIFY showNoticeChanged)
  Q_PROPERTY(bool analyticsConsent READ analyticsConsent WRITE setAnalyticsConsent NOTIFY analyticsConsentChanged)
  Q_PROPERTY(bool showPrivacy READ showPrivacy WRITE setShowPrivacy NOTIFY showPrivacyChanged)
  Q_PROPERTY(bool atRoot READ atRoot NOTIFY trailChanged)
  Q_PROPERTY(bool searching READ searching NOTIFY queryChanged)

 public:
  explicit BrowserModel(platform::Services services, QObject* parent = nullptr);
  ~BrowserModel() override;

  const EntryList& trail() const { return trail_; }
  bool scanning() const { return scanning_; }
  const QString& status() const { return status_; }
  qint64 denied() const { return denied_; }
  const StringList& unreadablePaths() const { return unreadablePaths_; }
  qint64 scanned() const { return scanned_; }
  const OptionalEntry& pending() const { return pending_; }
  const OptionalEntry& selected() const { return selected_; }
  const QString& query() const { return query_; }
  const EntryList& searchResults() const { return searchResults_; }
  const EntryList& suggestions() const { return suggestions_; }
  const OptionalTransfer& transfer() const { return transfer_; }
  bool busy() const { return busy_; }
  LensPage page() const { return page_; }
  const CheckedMap& checked() const { return checked_; }
  bool showCleanupPreview() const { return showCleanupPreview_; }
  const DuplicateGroupList& duplicateGroups() const { return duplicateGroups_; }
  bool duplicateScanning() const { return duplicateScanning_; }
  const QString& duplicateProgress() const { return duplicateProgress_; }
  const SnapshotList& snapshots() const { return snapshots_; }
  const OperationList& operations() const { return operations_; }
  const OptionalOperation& undoPending() const { return undoPending_; }
  const OptionalUuid& selectedSnapshot() const { return selectedSnapshot_; }
  AdvancedSection advancedSection() const { return advancedSection_; }
  bool showInspector() const { return showInspector_; }
  const OptionalText& expandedApp() const { return expandedApp_; }
  const GrowthAlertList& growthAlerts() const { return growthAlerts_; }
  const CleanupReportList& cleanupReports() const { return cleanupReports_; }
  const QString& reportedGB() const { return reportedGB_; }
  bool showAbout() const { return showAbout_; }
  const QString& notice() const { return notice_; }
  bool showNotice() const { return showNotice_; }
  bool analyticsConsent() const { return analyticsConsent_; }
  bool showPrivacy() const { return showPrivacy_; }

  void setTrail(EntryList value);
  void setScanning(bool value);
  void setStatus(QString value);
  void setDenied(qint64 value);
  void setUnreadablePaths(StringList value);
  void setScanned(qint64 value);
  void setPending(OptionalEntry value);
  void setSelected(OptionalEntry value);
  void setQuery(QString value);
  void setSearchResults(EntryList value);
  void setSuggestions(EntryList value);
  void setTransfer(OptionalTransfer value);
  void setBusy(bool value);
  void setPage(LensPage value);
  void setCheckedMap(CheckedMap value);
  void setShowCleanupPreview(bool value);
  void setDuplicateGroups(DuplicateGroupList value);
  void setDuplicateScanning(bool value);
  void setDuplicateProgress(QString value);
  void setSnapshots(SnapshotList value);
  void setOperations(OperationList value);
  void setUndoPending(OptionalOperation value);
  void setSelectedSnapshot(OptionalUuid value);
  void setAdvancedSection(AdvancedSection value);
  void setShowInspector(bool value);
  void setExpandedApp(OptionalText value);
  void setGrowthAlerts(GrowthAlertList value);
  void setCleanupReports(CleanupReportList value);
  void setReportedGB(QString value);
  void setShowAbout(bool value);
  void setNotice(QString value);
  void setShowNotice(bool value);
  void setAnalyticsConsent(bool value);
  void setShowPrivacy(bool value);

  // Derived values, computed on every read.
  OptionalEntry current() const;
  bool atRoot() const { return trail_.size() < 2; }
  bool searching() const;
  EntryList cleanupItems() const;
  EntryList selection() const { return cleanupItems(); }
  std::optional<std::string> pasteDestination() const;
  std::vector<AppStorageGroup> appStorageGroups() const;
  QString likelyOwner(const Entry& entry) const;
  RiskLevel risk(const Entry& entry) const;
  bool leavesDuplicateCopies(const EntryList& items) const;
  const std::optional<GrowthBaseline>& growthBaseline() const { return growthBaseline_; }
  const platform::Services& services() const { return services_; }
  // The clock that dates snapshots, baselines, alerts and reports; tests set their own.
  void setClock(std::function<Date()> clock);

  // Navigation and selection.
  void notify(const QString& message);
  void back();
  void navigateTo(const Entry& entry);
  void select(const Entry& entry);
  void setChecked(const Entry& entry, bool on);
  void clearSelection();

  // Scans and search.
  void scan(bool manualSnapshot = false);
  void cancel();
  void updateSearch();

  // Duplicates, history and reports.
  void startDuplicates();
  void cancelDuplicates();
  void dismissGrowth(const GrowthAlert& alert);
  void remeasure(const CleanupReport& report);
  void loadSavedState();
  // Writes the history; on failure notifies the user and returns false.
  bool saveState();

  // Move to Trash, restore.
  void reviewSelection();
  void trash(const Entry& entry);
  void trashItems(const EntryList& items);
  void addOperations(const OperationList& records);
  void undo(const OperationRecord& record);

  // Cut, copy, paste and moves.
  void editCommand(const QString& command);
  void copyItems(const EntryList& items, bool cut);
  void copyItem(const Entry& item, bool cut) { copyItems({item}, cut); }
  void paste();
  void prepareTransfer(const StringList& sources, const std::string& destination, bool move);
  void moveItems(const EntryList& items);
  void moveTo(const Entry& item) { moveItems({item}); }
  void executeTransfer(const FileTransfer& transfer);

  // Inspection of one location.
  void chooseInspectionFolder();
  void inspect(const std::string& path);

  // Usage reporting and the update check.
  void startUsageReporting();
  void sendUsageHeartbeat();
  void setUsageConsent(bool on);
  void checkForUpdates();

 signals:
  void trailChanged();
  void scanningChanged();
  void statusChanged();
  void deniedChanged();
  void unreadablePathsChanged();
  void scannedChanged();
  void pendingChanged();
  void selectedChanged();
  void queryChanged();
  void searchResultsChanged();
  void suggestionsChanged();
  void transferChanged();
  void busyChanged();
  void pageChanged();
  void checkedChanged();
  void showCleanupPreviewChanged();
  void duplicateGroupsChanged();
  void duplicateScanningChanged();
  void duplicateProgressChanged();
  void snapshotsChanged();
  void operationsChanged();
  void undoPendingChanged();
  void selectedSnapshotChanged();
  void advancedSectionChanged();
  void showInspectorChanged();
  void expandedAppChanged();
  void growthAlertsChanged();
  void cleanupReportsChanged();
  void reportedGBChanged();
  void showAboutChanged();
  void noticeChanged();
  void showNoticeChanged();
  void analyticsConsentChanged();
  void showPrivacyChanged();

 private:
  void assertMainThread() const;
  void recordSnapshot(const Entry& root, bool manual);
  void trackGrowth(const Entry& root);
  void addCleanupReport(const EntryList& items, const std::vector<std::pair<std::string, std::string>>& moved,
                        std::optional<int64_t> before);
  // The journal beside the state file, made on first use.
  const std::shared_ptr<OperationJournal>& journal();
  // Starts tracking a file operation's worker (see FileBatch).
  std::shared_ptr<FileBatch> beginFileBatch();
  // Adds the journal's records that the state lacks, removes temporary
  // copies of killed transfers, and saves when anything changed.
  void foldJournal();
  // At destruction: stops the running file operation, waits for it and saves its records.
  void finishFileBatch();

  platform::Services services_;
  EntryList trail_;
  bool scanning_{false};
  QString status_{QStringLiteral("Ready")};
  qint64 denied_{0};
  StringList unreadablePaths_;
  qint64 scanned_{0};
  OptionalEntry pending_;
  OptionalEntry selected_;
  QString query_;
  EntryList searchResults_;
  EntryList suggestions_;
  OptionalTransfer transfer_;
  bool busy_{false};
  LensPage page_{LensPage::browse};
  CheckedMap checked_;
  bool showCleanupPreview_{false};
  DuplicateGroupList duplicateGroups_;
  bool duplicateScanning_{false};
  QString duplicateProgress_;
  SnapshotList snapshots_;
  OperationList operations_;
  OptionalOperation undoPending_;
  OptionalUuid selectedSnapshot_;
  AdvancedSection advancedSection_{AdvancedSection::apps};
  bool showInspector_{false};
  OptionalText expandedApp_;
  GrowthAlertList growthAlerts_;
  CleanupReportList cleanupReports_;
  QString reportedGB_;
  bool showAbout_{false};
  QString notice_;
  bool showNotice_{false};
  bool analyticsConsent_{false};
  bool showPrivacy_{false};

  // Plain internal state.
  std::optional<GrowthBaseline> growthBaseline_;
  ScanStateRef duplicateControl_;
  bool clipboardMove_ = false;
  int64_t clipboardChange_ = -1;
  ScanStateRef searchTask_;
  ScanStateRef state_;
  Uuid generation_;
  QTimer* heartbeatTimer_ = nullptr;
  bool usageReportingStarted_ = false;
  std::function<Date()> clock_ = [] { return now(); };
  std::shared_ptr<OperationJournal> journal_;
  std::shared_ptr<FileBatch> fileBatch_;
};

}  // namespace volmira
