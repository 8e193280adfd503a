#include "model/BrowserModel.h"

#include <QThread>

#include <cassert>

#include "store/PreferenceKeys.h"

namespace volmira {

QString lensPageTitle(LensPage page) {
  switch (page) {
    case LensPage::browse: return QStringLiteral("System Data");
    case LensPage::duplicates: return QStringLiteral("Duplicate Finder");
    case LensPage::history: return QStringLiteral("Storage History");
    case LensPage::undo: return QStringLiteral("Undo");
    case LensPage::coverage: return QStringLiteral("Scan Coverage");
    case LensPage::advanced: return QStringLiteral("Advanced");
    case LensPage::help: return QStringLiteral("Help & Support");
  }
  return {};
}

QString lensPageIcon(LensPage page) {
  switch (page) {
    case LensPage::browse: return QStringLiteral("internaldrive");
    case LensPage::duplicates: return QStringLiteral("doc.on.doc");
    case LensPage::history: return QStringLiteral("chart.line.uptrend.xyaxis");
    case LensPage::undo: return QStringLiteral("arrow.uturn.backward");
    case LensPage::coverage: return QStringLiteral("list.bullet.rectangle");
    case LensPage::advanced: return QStringLiteral("slider.horizontal.3");
    case LensPage::help: return QStringLiteral("questionmark.circle");
  }
  return {};
}

QString advancedSectionTitle(AdvancedSection section) {
  switch (section) {
    case AdvancedSection::apps: return QStringLiteral("App Storage");
    case AdvancedSection::reconciliation: return QStringLiteral("Reconciliation");
    case AdvancedSection::growth: return QStringLiteral("Growth Alerts");
    case AdvancedSection::reports: return QStringLiteral("Cleanup Reports");
  }
  return {};
}

BrowserModel::BrowserModel(platform::Services services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      duplicateControl_(std::make_shared<ScanState>()),
      generation_(Uuid::random()) {
  if (services_.preferences) {
    if (auto text = services_.preferences->text(kReportedSystemDataKey)) reportedGB_ = QString::fromStdString(*text);
    analyticsConsent_ = services_.preferences->boolean(kUsageConsentKey).value_or(false);
  }
  loadSavedState();
}

BrowserModel::~BrowserModel() {
  finishFileBatch();
  if (state_) state_->stop();
  if (searchTask_) searchTask_->stop();
  duplicateControl_->stop();
}

void BrowserModel::assertMainThread() const {
  Q_ASSERT_X(QThread::currentThread() == thread(), "BrowserModel", "used off the main thread");
}

void BrowserModel::notify(const QString& message) {
  setNotice(message);
  setShowNotice(true);
}

void BrowserModel::setTrail(EntryList value) {
  assertMainThread();
  trail_ = std::move(value);
  emit trailChanged();
}

void BrowserModel::setScanning(bool value) {
  assertMainThread();
  scanning_ = std::move(value);
  emit scanningChanged();
}

void BrowserModel::setStatus(QString value) {
  assertMainThread();
  status_ = std::move(value);
  emit statusChanged();
}

void BrowserModel::setDenied(qint64 value) {
  assertMainThread();
  denied_ = std::move(value);
  emit deniedChanged();
}

void BrowserModel::setUnreadablePaths(StringList value) {
  assertMainThread();
  unreadablePaths_ = std::move(value);
  emit unreadablePathsChanged();
}

void BrowserModel::setScanned(qint64 value) {
  assertMainThread();
  scanned_ = std::move(value);
  emit scannedChanged();
}

void BrowserModel::setPending(OptionalEntry value) {
  assertMainThread();
  pending_ = std::move(value);
  emit pendingChanged();
}

void BrowserModel::setSelected(OptionalEntry value) {
  assertMainThread();
  selected_ = std::move(value);
  emit selectedChanged();
}

void BrowserModel::setQuery(QString value) {
  assertMainThread();
  query_ = std::move(value);
  emit queryChanged();
}

void BrowserModel::setSearchResults(EntryList value) {
  assertMainThread();
  searchResults_ = std::move(value);
  emit searchResultsChanged();
}

void BrowserModel::setSuggestions(EntryList value) {
  assertMainThread();
  suggestions_ = std::move(value);
  emit suggestionsChanged();
}

void BrowserModel::setTransfer(OptionalTransfer value) {
  assertMainThread();
  transfer_ = std::move(value);
  emit transferChanged();
}

void BrowserModel::setBusy(bool value) {
  assertMainThread();
  busy_ = std::move(value);
  emit busyChanged();
}

void BrowserModel::setPage(LensPage value) {
  assertMainThread();
  page_ = std::move(value);
  emit pageChanged();
}

void BrowserModel::setCheckedMap(CheckedMap value) {
  assertMainThread();
  checked_ = std::move(value);
  emit checkedChanged();
}

void BrowserModel::setShowCleanupPreview(bool value) {
  assertMainThread();
  showCleanupPreview_ = std::move(value);
  emit showCleanupPreviewChanged();
}

void BrowserModel::setDuplicateGroups(DuplicateGroupList value) {
  assertMainThread();
  duplicateGroups_ = std::move(value);
  emit duplicateGroupsChanged();
}

void BrowserModel::setDuplicateScanning(bool value) {
  assertMainThread();
  duplicateScanning_ = std::move(value);
  emit duplicateScanningChanged();
}

void BrowserModel::setDuplicateProgress(QString value) {
  assertMainThread();
  duplicateProgress_ = std::move(value);
  emit duplicateProgressChanged();
}

void BrowserModel::setSnapshots(SnapshotList value) {
  assertMainThread();
  snapshots_ = std::move(value);
  emit snapshotsChanged();
}

void BrowserModel::setOperations(OperationList value) {
  assertMainThread();
  operations_ = std::move(value);
  emit operationsChanged();
}

void BrowserModel::setUndoPending(OptionalOperation value) {
  assertMainThread();
  undoPending_ = std::move(value);
  emit undoPendingChanged();
}

void BrowserModel::setSelectedSnapshot(OptionalUuid value) {
  assertMainThread();
  selectedSnapshot_ = std::move(value);
  emit selectedSnapshotChanged();
}

void BrowserModel::setAdvancedSection(AdvancedSection value) {
  assertMainThread();
  advancedSection_ = std::move(value);
  emit advancedSectionChanged();
}

void BrowserModel::setShowInspector(bool value) {
  assertMainThread();
  showInspector_ = std::move(value);
  emit showInspectorChanged();
}

void BrowserModel::setExpandedApp(OptionalText value) {
  assertMainThread();
  expandedApp_ = std::move(value);
  emit expandedAppChanged();
}

void BrowserModel::setGrowthAlerts(GrowthAlertList value) {
  assertMainThread();
  growthAlerts_ = std::move(value);
  emit growthAlertsChanged();
}

void BrowserModel::setCleanupReports(CleanupReportList value) {
  assertMainThread();
  cleanupReports_ = std::move(value);
  emit cleanupReportsChanged();
}

void BrowserModel::setReportedGB(QString value) {
  assertMainThread();
  reportedGB_ = std::move(value);
  emit reportedGBChanged();
}

void BrowserModel::setShowAbout(bool value) {
  assertMainThread();
  showAbout_ = std::move(value);
  emit showAboutChanged();
}

void BrowserModel::setNotice(QString value) {
  assertMainThread();
  notice_ = std::move(value);
  emit noticeChanged();
}

void BrowserModel::setShowNotice(bool value) {
  assertMainThread();
  showNotice_ = std::move(value);
  emit showNoticeChanged();
}

void BrowserModel::setAnalyticsConsent(bool value) {
  assertMainThread();
  analyticsConsent_ = std::move(value);
  emit analyticsConsentChanged();
}

void BrowserModel::setShowPrivacy(bool value) {
  assertMainThread();
  showPrivacy_ = std::move(value);
  emit showPrivacyChanged();
}

}  // namespace volmira
