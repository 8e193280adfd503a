/*
 * Computes the page's values from the model on each read, keeping no copy, and hands edits of the
 * reported figure back to it. The scanned total is the size of the trail's first entry and feeds
 * both the size text and the difference line. Without a model, values fall back to zero, empty or
 * false.
 */
#include "ui/analysis/CoverageView.h"

#include "model/ScanSession.h"
#include "ui/EntryValue.h"
#include "ui/analysis/DisplayFormats.h"

namespace volmira::ui {
bool CoverageView::hasTree() const { return model() && !model()->trail().empty(); }

int64_t CoverageView::scannedByteCount() const { return hasTree() ? model()->trail().front().bytes() : 0; }

QString CoverageView::scannedText() const { return sizeTextOf(scannedByteCount()); }

QString CoverageView::unclassifiedAssetsText() const {
  return sizeTextOf(model() ? model()->scanSession().systemRootBytes(kUnclassifiedAssetsRoot) : 0);
}

QString CoverageView::reportedGB() const { return model() ? model()->reportedGB() : QString(); }

void CoverageView::setReportedGB(const QString& text) {
  if (model()) model()->editReportedGB(text);
}

QString CoverageView::differenceText() const { return reconciliationText(reportedGB(), scannedByteCount()); }

QStringList CoverageView::unreadablePaths() const {
  QStringList paths;
  if (!model()) return paths;
  paths.reserve(static_cast<qsizetype>(model()->unreadablePaths().size()));
  for (const std::string& path : model()->unreadablePaths()) paths.append(QString::fromStdString(path));
  return paths;
}

int CoverageView::unreadableCount() const { return model() ? static_cast<int>(model()->unreadablePaths().size()) : 0; }

bool CoverageView::fullDiskAccessGuidance() const {
  // Unreadable locations come first: with none there is nothing to guide the user about, whatever
  // the platform offers.
  if (!model() || model()->unreadablePaths().empty()) return false;
  const auto& privacy = model()->services().privacySettings;
  return privacy && privacy->fullDiskAccessApplies();
}

void CoverageView::openPrivacySettings() {
  // Repeats the condition that shows the guidance, which also ensures there is a model before its
  // services are used below.
  if (!fullDiskAccessGuidance()) return;
  if (const auto& opener = model()->services().urlOpener) opener->open(platform::kFullDiskAccessSettingsUrl);
}

void CoverageView::connectModel(BrowserModel& model) {
  // The difference line depends on both the scan and the typed figure, so a change of either one
  // must announce it.
  connect(&model, &BrowserModel::trailChanged, this, [this] {
    emit treeChanged();
    emit differenceChanged();
  });
  connect(&model, &BrowserModel::reportedGBChanged, this, [this] {
    emit reportedGBChanged();
    emit differenceChanged();
  });
  connect(&model, &BrowserModel::unreadablePathsChanged, this, &CoverageView::unreadableChanged);
}

}  // namespace volmira::ui
