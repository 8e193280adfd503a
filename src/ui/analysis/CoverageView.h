#pragma once
// The Scan Coverage page and the Advanced page's reconciliation rows: the
// scanned total, the System Settings value (kept in the preferences as typed)
// with its difference line, and the locations that could not be read.
#include <QStringList>

#include "ui/analysis/ModelAdaptor.h"

namespace volmira::ui {

class CoverageView : public volmira::ui::ModelAdaptor {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool hasTree READ hasTree NOTIFY treeChanged)
  Q_PROPERTY(double scannedBytes READ scannedBytes NOTIFY treeChanged)
  Q_PROPERTY(QString scannedText READ scannedText NOTIFY treeChanged)
  Q_PROPERTY(QString unclassifiedAssetsText READ unclassifiedAssetsText NOTIFY treeChanged)
  // Written on every keystroke, into the model and the preferences.
  Q_PROPERTY(QString reportedGB READ reportedGB WRITE setReportedGB NOTIFY reportedGBChanged)
  // "macOS minus scan: … GB", or empty when there is nothing to compare.
  Q_PROPERTY(QString differenceText READ differenceText NOTIFY differenceChanged)
  Q_PROPERTY(QStringList unreadablePaths READ unreadablePaths NOTIFY unreadableChanged)
  Q_PROPERTY(int unreadableCount READ unreadableCount NOTIFY unreadableChanged)
  // Where the platform has a Full Disk Access setting and locations were unreadable.
  Q_PROPERTY(bool fullDiskAccessGuidance READ fullDiskAccessGuidance NOTIFY unreadableChanged)

 public:
  using ModelAdaptor::ModelAdaptor;

  bool hasTree() const;
  double scannedBytes() const { return static_cast<double>(scannedByteCount()); }
  QString scannedText() const;
  QString unclassifiedAssetsText() const;
  QString reportedGB() const;
  void setReportedGB(const QString& text);
  QString differenceText() const;
  QStringList unreadablePaths() const;
  int unreadableCount() const;
  bool fullDiskAccessGuidance() const;
  // Opens the platform's Full Disk Access setting.
  Q_INVOKABLE void openPrivacySettings();

 signals:
  void treeChanged();
  void reportedGBChanged();
  void differenceChanged();
  void unreadableChanged();

 protected:
  void connectModel(BrowserModel& model) override;

 private:
  int64_t scannedByteCount() const;
};

}  // namespace volmira::ui
