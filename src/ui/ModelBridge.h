#pragma once
// The QML face of the one BrowserModel: its properties in QML-friendly types,
// its operations as invokables, and list models over its entry lists. It
// keeps no state of its own beyond the model it wraps.
#include <QFont>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>

#include "model/BrowserModel.h"
#include "ui/EntryListModel.h"
#include "ui/EntryValue.h"
#include "ui/QmlFolderChooser.h"

namespace volmira::ui {

class ModelBridge final : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(AppModel)
  QML_SINGLETON

  // Scan and status.
  Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(QString status READ status NOTIFY statusChanged)
  Q_PROPERTY(qint64 denied READ denied NOTIFY deniedChanged)
  Q_PROPERTY(QStringList unreadablePaths READ unreadablePaths NOTIFY unreadablePathsChanged)
  Q_PROPERTY(qint64 scanned READ scanned NOTIFY scannedChanged)
  Q_PROPERTY(QString scannedText READ scannedText NOTIFY scannedChanged)
  Q_PROPERTY(QString version READ version CONSTANT)
  Q_PROPERTY(bool hasTree READ hasTree NOTIFY trailChanged)
  Q_PROPERTY(bool darkAppearance READ darkAppearance NOTIFY darkAppearanceChanged)

  // Navigation.
  Q_PROPERTY(QString page READ page WRITE setPage NOTIFY pageChanged)
  Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY pageChanged)
  Q_PROPERTY(volmira::ui::EntryValue current READ current NOTIFY trailChanged)
  Q_PROPERTY(QVariantList trail READ trail NOTIFY trailChanged)
  Q_PROPERTY(bool atRoot READ atRoot NOTIFY trailChanged)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  Q_PROPERTY(bool searching READ searching NOTIFY queryChanged)
  Q_PROPERTY(QString advancedSection READ advancedSection WRITE setAdvancedSection NOTIFY advancedSectionChanged)

  // Selection.
  Q_PROPERTY(volmira::ui::EntryValue selected READ selected NOTIFY selectedChanged)
  Q_PROPERTY(int checkedCount READ checkedCount NOTIFY checkedChanged)
  Q_PROPERTY(int checkedVersion READ checkedVersion NOTIFY checkedChanged)
  Q_PROPERTY(QVariantList selection READ selection NOTIFY checkedChanged)
  Q_PROPERTY(int selectionCount READ selectionCount NOTIFY checkedChanged)
  Q_PROPERTY(QString selectionBytesText READ selectionBytesText NOTIFY checkedChanged)
  Q_PROPERTY(bool canChange READ canChange NOTIFY checkedChanged)
  Q_PROPERTY(QString pasteDestination READ pasteDestination NOTIFY pasteDestinationChanged)
  Q_PROPERTY(bool pasteboardHasItems READ pasteboardHasItems NOTIFY pasteboardChanged)
  Q_PROPERTY(bool showInspector READ showInspector WRITE setShowInspector NOTIFY showInspectorChanged)

  // Sheets and alerts.
  Q_PROPERTY(bool showCleanupPreview READ showCleanupPreview WRITE setShowCleanupPreview NOTIFY showCleanupPreviewChanged)
  Q_PROPERTY(bool showAbout READ showAbout WRITE setShowAbout NOTIFY showAboutChanged)
  Q_PROPERTY(bool showNotice READ showNotice WRITE setShowNotice NOTIFY showNoticeChanged)
  Q_PROPERTY(bool showPrivacy READ showPrivacy WRITE setShowPrivacy NOTIFY showPrivacyChanged)
  Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
  Q_PROPERTY(volmira::ui::EntryValue pending READ pending NOTIFY pendingChanged)
  Q_PROPERTY(bool hasTransfer READ hasTransfer NOTIFY transferChanged)
  Q_PROPERTY(bool transferMove READ transferMove NOTIFY transferChanged)
  Q_PROPERTY(QString transferSourceNames READ transferSourceNames NOTIFY transferChanged)
  Q_PROPERTY(QString transferDestination READ transferDestination NOTIFY transferChanged)
  Q_PROPERTY(QVariant undoPending READ undoPending NOTIFY undoPendingChanged)

  // Other model values.
  Q_PROPERTY(QString reportedGB READ reportedGB WRITE setReportedGB NOTIFY reportedGBChanged)
  Q_PROPERTY(bool analyticsConsent READ analyticsConsent NOTIFY analyticsConsentChanged)
  Q_PROPERTY(bool duplicateScanning READ duplicateScanning NOTIFY duplicateScanningChanged)
  Q_PROPERTY(QString duplicateProgress READ duplicateProgress NOTIFY duplicateProgressChanged)
  Q_PROPERTY(int suggestionsVersion READ suggestionsVersion NOTIFY suggestionsChanged)
  Q_PROPERTY(int growthAlertCount READ growthAlertCount NOTIFY growthAlertsChanged)
  Q_PROPERTY(QString expandedApp READ expandedApp WRITE setExpandedApp NOTIFY expandedAppChanged)
  Q_PROPERTY(QString selectedSnapshot READ selectedSnapshot WRITE setSelectedSnapshot NOTIFY selectedSnapshotChanged)

  // Lists.
  Q_PROPERTY(volmira::ui::EntryListModel* rows READ rows CONSTANT)
  Q_PROPERTY(volmira::ui::EntryListModel* suggestions READ suggestions CONSTANT)
  Q_PROPERTY(volmira::ui::OperationListModel* operations READ operations CONSTANT)
  Q_PROPERTY(volmira::ui::QmlFolderChooser* folderChooser READ folderChooser CONSTANT)

 public:
  // `chooser` may be null (tests bring their own chooser in the services).
  ModelBridge(BrowserModel& model, QmlFolderChooser* chooser, QObject* parent = nullptr);
  ~ModelBridge() override;

  // The bridge of `engine`, as installed by install(); the engine's singleton.
  static ModelBridge* create(QQmlEngine* engine, QJSEngine* scriptEngine);
  // Makes `bridge` the AppModel singleton and the context property `model` of `engine`.
  static void install(QQmlEngine& engine, ModelBridge& bridge);
  // The model behind the engine that owns `qmlObject`, or null.
  static BrowserModel* modelFor(QObject* qmlObject);

  BrowserModel& core() { return model_; }

  bool scanning() const { return model_.scanning(); }
  bool busy() const { return model_.busy(); }
  QString status() const { return model_.status(); }
  qint64 denied() const { return model_.denied(); }
  QStringList unreadablePaths() const;
  qint64 scanned() const { return model_.scanned(); }
  QString scannedText() const;
  QString version() const;
  bool hasTree() const { return !model_.trail().empty(); }
  bool darkAppearance() const;

  QString page() const;
  void setPage(const QString& name);
  QString pageTitle() const { return lensPageTitle(model_.page()); }
  EntryValue current() const;
  QVariantList trail() const { return entryVariants(model_.trail()); }
  bool atRoot() const { return model_.atRoot(); }
  QString query() const { return model_.query(); }
  void setQuery(const QString& text) { model_.setQuery(text); }
  bool searching() const { return model_.searching(); }
  QString advancedSection() const;
  void setAdvancedSection(const QString& name);

  EntryValue selected() const;
  int checkedCount() const { return static_cast<int>(model_.checked().size()); }
  int checkedVersion() const { return checkedVersion_; }
  QVariantList selection() const { return entryVariants(model_.selection()); }
  int selectionCount() const { return static_cast<int>(model_.selection().size()); }
  QString selectionBytesText() const;
  bool canChange() const;
  QString pasteDestination() const;
  // True when the pasteboard holds file URLs (something was cut or copied).
  bool pasteboardHasItems() const;
  bool showInspector() const { return model_.showInspector(); }
  void setShowInspector(bool on) { model_.setShowInspector(on); }

  bool showCleanupPreview() const { return model_.showCleanupPreview(); }
  void setShowCleanupPreview(bool on) { model_.setShowCleanupPreview(on); }
  bool showAbout() const { return model_.showAbout(); }
  void setShowAbout(bool on) { model_.setShowAbout(on); }
  bool showNotice() const { return model_.showNotice(); }
  void setShowNotice(bool on) { model_.setShowNotice(on); }
  bool showPrivacy() const { return model_.showPrivacy(); }
  void setShowPrivacy(bool on) { model_.setShowPrivacy(on); }
  QString notice() const { return model_.notice(); }
  EntryValue pending() const;
  bool hasTransfer() const { return model_.transfer().has_value(); }
  bool transferMove() const { return hasTransfer() && model_.transfer()->move; }
  QString transferSourceNames() const;
  QString transferDestination() const;
  QVariant undoPending() const;

  QString reportedGB() const { return model_.reportedGB(); }
  void setReportedGB(const QString& text) { model_.setReportedGB(text); }
  bool analyticsConsent() const { return model_.analyticsConsent(); }
  bool duplicateScanning() const { return model_.duplicateScanning(); }
  QString duplicateProgress() const { return model_.duplicateProgress(); }
  int suggestionsVersion() const { return suggestionsVersion_; }
  int growthAlertCount() const { return static_cast<int>(model_.growthAlerts().size()); }
  QString expandedApp() const { return model_.expandedApp().value_or(QString()); }
  void setExpandedApp(const QString& name);
  QString selectedSnapshot() const;
  void setSelectedSnapshot(const QString& id);

  EntryListModel* rows() { return &rows_; }
  EntryListModel* suggestions() { return &suggestions_; }
  OperationListModel* operations() { return &operations_; }
  QmlFolderChooser* folderChooser() { return chooser_; }

  // Navigation and selection.
  Q_INVOKABLE void back() { model_.back(); }
  Q_INVOKABLE void navigateTo(const volmira::ui::EntryValue& entry);
  Q_INVOKABLE void select(const volmira::ui::EntryValue& entry);
  Q_INVOKABLE void setChecked(const volmira::ui::EntryValue& entry, bool on);
  Q_INVOKABLE bool isChecked(const QString& path) const;
  Q_INVOKABLE void clearSelection() { model_.clearSelection(); }
  // What a sidebar row does: the page, then no ticks.
  Q_INVOKABLE void openPage(const QString& name);

  // Scans and search.
  Q_INVOKABLE void scan(bool manualSnapshot = false) { model_.scan(manualSnapshot); }
  Q_INVOKABLE void cancel() { model_.cancel(); }
  Q_INVOKABLE void updateSearch() { model_.updateSearch(); }

  // File operations.
  Q_INVOKABLE void reviewSelection() { model_.reviewSelection(); }
  Q_INVOKABLE void clearPending() { model_.setPending(std::nullopt); }
  Q_INVOKABLE void trash(const volmira::ui::EntryValue& entry);
  Q_INVOKABLE void trashSelection() { model_.trashItems(model_.cleanupItems()); }
  Q_INVOKABLE void copySelection(bool cut) {
    model_.copyItems(model_.selection(), cut);
    emit pasteboardChanged();
  }
  Q_INVOKABLE void moveSelection() { model_.moveItems(model_.cleanupItems()); }
  Q_INVOKABLE void paste() { model_.paste(); }
  Q_INVOKABLE void editCommand(const QString& command) {
    model_.editCommand(command);
    emit pasteboardChanged();
  }
  Q_INVOKABLE void executeTransfer();
  Q_INVOKABLE void cancelTransfer() { model_.setTransfer(std::nullopt); }
  Q_INVOKABLE void requestUndo(const QString& recordId);
  Q_INVOKABLE void confirmUndo();
  Q_INVOKABLE void cancelUndo() { model_.setUndoPending(std::nullopt); }
  Q_INVOKABLE void chooseInspectionFolder() { model_.chooseInspectionFolder(); }
  Q_INVOKABLE void inspect(const QString& path) { model_.inspect(path.toStdString()); }

  // Analyses and reporting.
  Q_INVOKABLE void startDuplicates() { model_.startDuplicates(); }
  Q_INVOKABLE void cancelDuplicates() { model_.cancelDuplicates(); }
  Q_INVOKABLE void startUsageReporting() { model_.startUsageReporting(); }
  Q_INVOKABLE void setUsageConsent(bool on) { model_.setUsageConsent(on); }
  Q_INVOKABLE void checkForUpdates() { model_.checkForUpdates(); }

  // Values of one entry.
  Q_INVOKABLE QString sizeText(double bytes) const;
  Q_INVOKABLE QVariantMap riskOf(const volmira::ui::EntryValue& entry) const;
  Q_INVOKABLE QVariantMap reviewOf(const volmira::ui::EntryValue& entry) const;
  Q_INVOKABLE QString likelyOwner(const volmira::ui::EntryValue& entry) const;
  Q_INVOKABLE bool leavesDuplicateCopies(const QVariantList& entries) const;
  Q_INVOKABLE QString dateText(const QDateTime& dateTime) const { return dateTimeText(dateTime); }
  // `text` shortened in the middle to fit `width` in `font`.
  Q_INVOKABLE QString elidedMiddle(const QString& text, const QFont& font, qreal width) const;
  // True when the module holds the file, e.g. "qml/pages/HelpPage.qml".
  Q_INVOKABLE bool hasResource(const QString& modulePath) const;

 signals:
  void scanningChanged();
  void busyChanged();
  void statusChanged();
  void deniedChanged();
  void unreadablePathsChanged();
  void scannedChanged();
  void darkAppearanceChanged();
  void pageChanged();
  void trailChanged();
  void queryChanged();
  void advancedSectionChanged();
  void selectedChanged();
  void checkedChanged();
  void pasteDestinationChanged();
  void pasteboardChanged();
  void showInspectorChanged();
  void showCleanupPreviewChanged();
  void showAboutChanged();
  void showNoticeChanged();
  void showPrivacyChanged();
  void noticeChanged();
  void pendingChanged();
  void transferChanged();
  void undoPendingChanged();
  void reportedGBChanged();
  void analyticsConsentChanged();
  void duplicateScanningChanged();
  void duplicateProgressChanged();
  void suggestionsChanged();
  void growthAlertsChanged();
  void expandedAppChanged();
  void selectedSnapshotChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  BrowserModel& model_;
  QmlFolderChooser* chooser_;
  EntryListModel rows_;
  EntryListModel suggestions_;
  OperationListModel operations_;
  int checkedVersion_ = 0;
  int suggestionsVersion_ = 0;
};

// Page and section names as QML spells them ("browse", …, "apps", …).
QString lensPageName(LensPage page);
std::optional<LensPage> lensPageNamed(const QString& name);

}  // namespace volmira::ui
