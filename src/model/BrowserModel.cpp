#include "model/BrowserModel.h"

#include <QThread>

#include <cassert>

#include "store/PreferenceKeys.h"

namespace volmira {

const LensPageInfo& lensPageInfo(LensPage page) {
  for (const LensPageInfo& info : kLensPages)
    if (info.page == page) return info;
  return kLensPages[0];
}

namespace {
QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

QString lensPageTitle(LensPage page) { return fromView(lensPageInfo(page).title); }

QString lensPageIcon(LensPage page) { return fromView(lensPageInfo(page).icon); }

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
  // Every change of the query, from the search field or from the model, starts a search.
  connect(this, &BrowserModel::queryChanged, this, &BrowserModel::updateSearch);
  loadSavedState();
}

BrowserModel::~BrowserModel() {
  finishFileBatch();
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

void BrowserModel::editReportedGB(const QString& text) {
  assertMainThread();
  // The model keeps the text for this run; the preference keeps it across launches.
  if (services_.preferences) services_.preferences->setText(kReportedSystemDataKey, text.toStdString());
  setReportedGB(text);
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
