#include "model/BrowserModel.h"

#include <QThread>

#include <cassert>

#include "analysis/FreeSpace.h"
#include "platform/Locations.h"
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
    : QObject(parent), services_(std::move(services)) {
  if (services_.preferences) {
    if (auto text = services_.preferences->text(kReportedSystemDataKey)) reportedGB_ = QString::fromStdString(*text);
    analyticsConsent_ = services_.preferences->boolean(kUsageConsentKey).value_or(false);
  }
  // Every change of the query, from the search field or from the model, starts a search.
  connect(this, &BrowserModel::queryChanged, this, &BrowserModel::updateSearch);
  loadSavedState();
}

// The families stop their own background jobs as they go.
BrowserModel::~BrowserModel() { trashOperations_.finishFileBatch(); }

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

// The operations of the families, entered on the main thread.

void BrowserModel::setClock(std::function<Date()> clock) {
  assertMainThread();
  history_.setClock(std::move(clock));
}

void BrowserModel::setLocalSnapshots(platform::SnapshotListing listing) {
  assertMainThread();
  localSnapshots_ = std::move(listing);
  emit localSnapshotsChanged();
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
  measureFreeSpace();
}

void BrowserModel::measureFreeSpace() {
  assertMainThread();
  const std::string home = platform::homeDirectory();
  const platform::VolumeCapacity capacity =
      services_.capacity ? services_.capacity(home) : platform::readVolumeCapacity(home);
  purgeableBytes_ = volmira::purgeableBytes(capacity);
  emit purgeableBytesChanged();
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

void BrowserModel::updateSearch() {
  assertMainThread();
  search_.update();
}

void BrowserModel::startDuplicates() {
  assertMainThread();
  duplicates_.start();
}

void BrowserModel::cancelDuplicates() {
  assertMainThread();
  duplicates_.cancel();
}

void BrowserModel::reviewSelection() {
  assertMainThread();
  trashOperations_.reviewSelection();
}

void BrowserModel::trash(const Entry& entry) {
  assertMainThread();
  trashOperations_.trash(entry);
}

void BrowserModel::trashItems(const EntryList& items) {
  assertMainThread();
  trashOperations_.trashItems(items);
}

void BrowserModel::addOperations(const OperationList& records) {
  assertMainThread();
  trashOperations_.addOperations(records);
}

void BrowserModel::undo(const OperationRecord& record) {
  assertMainThread();
  trashOperations_.undo(record);
}

void BrowserModel::editCommand(const QString& command) {
  assertMainThread();
  transfers_.editCommand(command);
}

void BrowserModel::copyItems(const EntryList& items, bool cut) {
  assertMainThread();
  transfers_.copyItems(items, cut);
}

void BrowserModel::paste() {
  assertMainThread();
  transfers_.paste();
}

void BrowserModel::prepareTransfer(const StringList& sources, const std::string& destination, bool move) {
  assertMainThread();
  transfers_.prepareTransfer(sources, destination, move);
}

void BrowserModel::moveItems(const EntryList& items) {
  assertMainThread();
  transfers_.moveItems(items);
}

void BrowserModel::executeTransfer(const FileTransfer& transfer) {
  assertMainThread();
  transfers_.executeTransfer(transfer);
}

VOLMIRA_MODEL_PROPERTIES(VOLMIRA_MODEL_SETTER_DEFINITION)

}  // namespace volmira
