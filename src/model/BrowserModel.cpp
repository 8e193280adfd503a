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
    : QObject(parent), services_(std::move(services)), duplicateControl_(std::make_shared<ScanState>()) {
  if (services_.preferences) {
    if (auto text = services_.preferences->text(kReportedSystemDataKey)) reportedGB_ = QString::fromStdString(*text);
    analyticsConsent_ = services_.preferences->boolean(kUsageConsentKey).value_or(false);
  }
  loadSavedState();
}

BrowserModel::~BrowserModel() {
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

void BrowserModel::resetDuplicates() {
  duplicateControl_->stop();
  duplicateControl_ = std::make_shared<ScanState>();
  setDuplicateScanning(false);
  setDuplicateGroups({});
  setDuplicateProgress(QString());
}

// The operations of the families, entered on the main thread.

void BrowserModel::setClock(std::function<Date()> clock) {
  assertMainThread();
  history_.setClock(std::move(clock));
}

void BrowserModel::back() {
  assertMainThread();
  navigation_.back();
}

void BrowserModel::navigateTo(const Entry& entry) {
  assertMainThread();
  navigation_.navigateTo(entry);
}

void BrowserModel::select(const Entry& entry) {
  assertMainThread();
  navigation_.select(entry);
}

void BrowserModel::setChecked(const Entry& entry, bool on) {
  assertMainThread();
  navigation_.setChecked(entry, on);
}

void BrowserModel::clearSelection() {
  assertMainThread();
  navigation_.clearSelection();
}

void BrowserModel::scan(bool manualSnapshot) {
  assertMainThread();
  scanSession_.scan(manualSnapshot);
}

void BrowserModel::cancel() {
  assertMainThread();
  scanSession_.cancel();
}

void BrowserModel::dismissGrowth(const GrowthAlert& alert) {
  assertMainThread();
  history_.dismissGrowth(alert);
}

void BrowserModel::remeasure(const CleanupReport& report) {
  assertMainThread();
  history_.remeasure(report);
}

void BrowserModel::loadSavedState() {
  assertMainThread();
  history_.loadSavedState();
}

bool BrowserModel::saveState() {
  assertMainThread();
  return history_.saveState();
}

void BrowserModel::chooseInspectionFolder() {
  assertMainThread();
  inspection_.chooseFolder();
}

void BrowserModel::inspect(const std::string& path) {
  assertMainThread();
  inspection_.inspect(path);
}

void BrowserModel::startUsageReporting() {
  assertMainThread();
  usageReporting_.start();
}

void BrowserModel::sendUsageHeartbeat() {
  assertMainThread();
  usageReporting_.sendHeartbeat();
}

void BrowserModel::setUsageConsent(bool on) {
  assertMainThread();
  usageReporting_.setConsent(on);
}

void BrowserModel::checkForUpdates() {
  assertMainThread();
  usageReporting_.checkForUpdates();
}

VOLMIRA_MODEL_PROPERTIES(VOLMIRA_MODEL_SETTER_DEFINITION)

}  // namespace volmira
