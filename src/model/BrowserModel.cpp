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

VOLMIRA_MODEL_PROPERTIES(VOLMIRA_MODEL_SETTER_DEFINITION)

}  // namespace volmira
