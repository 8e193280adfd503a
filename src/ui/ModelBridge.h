#pragma once
// The QML face of the one BrowserModel: its properties in QML-friendly types,
// its operations as invokables, and list models over its entry lists. It
// keeps no state of its own beyond the model it wraps.
#include <QFont>
#include <QObject>
#include <QQmlEngine>
#include <QUrl>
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
  Q_PROPERTY(QStringList unreadablePaths READ unreadablePaths NOTIFY unreadablePathsChanged)
  Q_PROPERTY(QStringList leftOutFolders READ leftOutFolders NOTIFY leftOutFoldersChanged)
  Q_PROPERTY(QString scannedText READ scannedText NOTIFY scannedChanged)
  Q_PROPERTY(QString version READ version CONSTANT)
  Q_PROPERTY(bool hasTree READ hasTree NOTIFY trailChanged)
  Q_PROPERTY(bool darkAppearance READ darkAppearance NOTIFY darkAppearanceChanged)

  // Navigation.
  Q_PROPERTY(QString page READ page WRITE setPage NOTIFY pageChanged)
  Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY pageChanged)
  // The page table: the sidebar's rows ({page, title, icon}), the shown page's view, and whether it waits for a tree.
  Q_PROPERTY(QVariantList sidebarPages READ sidebarPages CONSTANT)
  Q_PROPERTY(QString pageFile READ pageFile NOTIFY pageChanged)
  Q_PROPERTY(bool pageNeedsTree READ pageNeedsTree NOTIFY pageChanged)
  Q_PROPERTY(volmira::ui::EntryValue current READ current NOTIFY trailChanged)
  Q_PROPERTY(QVariantList trail READ trail NOTIFY trailChanged)
  Q_PROPERTY(QString advancedSection READ advancedSection WRITE setAdvancedSection NOTIFY advancedSectionChanged)
  // The Advanced page's segments ({value, title}), from the model's section table.
  Q_PROPERTY(QVariantList advancedSections READ advancedSections CONSTANT)

  // Selection.
  Q_PROPERTY(volmira::ui::EntryValue selected READ selected NOTIFY selectedChanged)
  Q_PROPERTY(int checkedCount READ checkedCount NOTIFY checkedChanged)
  Q_PROPERTY(int checkedVersion READ checkedVersion NOTIFY checkedChanged)
  Q_PROPERTY(QVariantList selection READ selection NOTIFY checkedChanged)
  Q_PROPERTY(int selectionCount READ selectionCount NOTIFY checkedChanged)
  Q_PROPERTY(QString selectionBytesText READ selectionBytesText NOTIFY checkedChanged)
  // ", frees at least …" beside the selection's size when it frees less; "" otherwise or while checking.
  Q_PROPERTY(QString selectionFreedText READ selectionFreedText NOTIFY figuresChanged)
  // "Snapshots may keep … of what was scanned." once the sharing check is done and they keep anything.
  Q_PROPERTY(QString snapshotShareText READ snapshotShareText NOTIFY figuresChanged)
  // Some snapshot that may hold scanned blocks could not be listed.
  Q_PROPERTY(bool snapshotsHidden READ snapshotsHidden NOTIFY figuresChanged)
  // Bumped when the sharing check's figures arrive or are dropped: bindings that show them depend on it.
  Q_PROPERTY(int figuresVersion READ figuresVersion NOTIFY figuresChanged)
  Q_PROPERTY(bool canChange READ canChange NOTIFY checkedChanged)
  // Something is ticked and the removal review refuses every item of it.
  Q_PROPERTY(bool allProtected READ allProtected NOTIFY checkedChanged)
  Q_PROPERTY(QString pasteDestination READ pasteDestination NOTIFY pasteDestinationChanged)
  Q_PROPERTY(bool pasteboardHasItems READ pasteboardHasItems NOTIFY pasteboardChanged)

  // Sheets and alerts.
  Q_PROPERTY(volmira::ui::EntryValue pending READ pending NOTIFY pendingChanged)
  Q_PROPERTY(bool hasTransfer READ hasTransfer NOTIFY transferChanged)
  Q_PROPERTY(bool transferMove READ transferMove NOTIFY transferChanged)
  Q_PROPERTY(QString transferSourceNames READ transferSourceNames NOTIFY transferChanged)
  Q_PROPERTY(QString transferDestination READ transferDestination NOTIFY transferChanged)
  Q_PROPERTY(QVariant undoPending READ undoPending NOTIFY undoPendingChanged)

  // Other model values.
  Q_PROPERTY(int suggestionsVersion READ suggestionsVersion NOTIFY suggestionsChanged)
  Q_PROPERTY(int growthAlertCount READ growthAlertCount NOTIFY growthAlertsChanged)
  Q_PROPERTY(QString expandedApp READ expandedApp WRITE setExpandedApp NOTIFY expandedAppChanged)
  Q_PROPERTY(QString selectedSnapshot READ selectedSnapshot WRITE setSelectedSnapshot NOTIFY selectedSnapshotChanged)
  // "bar" or "treemap", kept in the preferences.
  Q_PROPERTY(QString mapStyle READ mapStyle WRITE setMapStyle NOTIFY mapStyleChanged)
  // The treemap's height as the user left it (points, kept in the preferences); 0: not chosen.
  Q_PROPERTY(double mapHeight READ mapHeight WRITE setMapHeight NOTIFY mapHeightChanged)

  // Lists.
  Q_PROPERTY(volmira::ui::EntryListModel* rows READ rows CONSTANT)
  Q_PROPERTY(volmira::ui::EntryListModel* suggestions READ suggestions CONSTANT)
  Q_PROPERTY(volmira::ui::OperationListModel* operations READ operations CONSTANT)
  Q_PROPERTY(volmira::ui::QmlFolderChooser* folderChooser READ folderChooser CONSTANT)
  // The local snapshots the last scan found.
  Q_PROPERTY(bool snapshotsKnown READ snapshotsKnown NOTIFY localSnapshotsChanged)
  Q_PROPERTY(int snapshotCount READ snapshotCount NOTIFY localSnapshotsChanged)
  Q_PROPERTY(QString oldestSnapshotText READ oldestSnapshotText NOTIFY localSnapshotsChanged)
  Q_PROPERTY(QString newestSnapshotText READ newestSnapshotText NOTIFY localSnapshotsChanged)
  Q_PROPERTY(QString snapshotRemovalCommand READ snapshotRemovalCommand NOTIFY localSnapshotsChanged)
  Q_PROPERTY(bool onMacOS READ onMacOS CONSTANT)

 public:
  // `chooser` may be null (tests bring their own chooser in the services).
  ModelBridge(BrowserModel& model, QmlFolderChooser* chooser, QObject* parent = nullptr);
  ~ModelBridge() override;

  // The bridge of `engine`, as installed by install(); the engine's singleton.
  static ModelBridge* create(QQmlEngine* engine, QJSEngine* scriptEngine);
  // Makes `bridge` the AppModel singleton of `engine`, and its model the BrowserModel singleton.
  static void install(QQmlEngine& engine, ModelBridge& bridge);
  // The model behind the engine that owns `qmlObject`, or null.
  static BrowserModel* modelFor(QObject* qmlObject);
  static BrowserModel* modelFor(QQmlEngine* engine);

  BrowserModel& core() { return model_; }

  QStringList unreadablePaths() const;
  QStringList leftOutFolders() const;
  QString scannedText() const;
  QString version() const;
  bool hasTree() const { return !model_.trail().empty(); }
  bool darkAppearance() const;

  QString page() const;
  void setPage(const QString& name);
  QString pageTitle() const { return lensPageTitle(model_.page()); }
  QVariantList sidebarPages() const;
  QString pageFile() const;
  bool pageNeedsTree() const;
  EntryValue current() const;
  QVariantList trail() const { return entryVariants(model_.trail()); }
  QString advancedSection() const;
  void setAdvancedSection(const QString& name);
  QVariantList advancedSections() const;

  EntryValue selected() const;
  int checkedCount() const { return static_cast<int>(model_.checked().size()); }
  int checkedVersion() const { return checkedVersion_; }
  QVariantList selection() const;
  int selectionCount() const;
  QString selectionBytesText() const;
  QString selectionFreedText() const;
  int figuresVersion() const { return figuresVersion_; }
  QString snapshotShareText() const;
  bool snapshotsHidden() const {
    return model_.freeable() && model_.freeable()->complete() && model_.freeable()->snapshotsHidden();
  }
  bool canChange() const;
  bool allProtected() const;
  QString pasteDestination() const;
  // True when the pasteboard holds file URLs (something was cut or copied).
  bool pasteboardHasItems() const;

  EntryValue pending() const;
  bool hasTransfer() const { return model_.transfer().has_value(); }
  bool transferMove() const { return hasTransfer() && model_.transfer()->move; }
  QString transferSourceNames() const;
  QString transferDestination() const;
  QVariant undoPending() const;

  int suggestionsVersion() const { return suggestionsVersion_; }
  int growthAlertCount() const { return static_cast<int>(model_.growthAlerts().size()); }
  QString expandedApp() const { return model_.expandedApp().value_or(QString()); }
  void setExpandedApp(const QString& name);
  QString selectedSnapshot() const;
  void setSelectedSnapshot(const QString& id);
  QString mapStyle() const;
  void setMapStyle(const QString& style);
  double mapHeight() const;
  void setMapHeight(double height);

  EntryListModel* rows() { return &rows_; }
  EntryListModel* suggestions() { return &suggestions_; }
  OperationListModel* operations() { return &operations_; }
  QmlFolderChooser* folderChooser() { return chooser_; }

  bool snapshotsKnown() const { return model_.localSnapshots().available; }
  int snapshotCount() const { return static_cast<int>(model_.localSnapshots().snapshots.size()); }
  QString oldestSnapshotText() const;
  QString newestSnapshotText() const;
  QString snapshotRemovalCommand() const;
  static constexpr bool onMacOS() {
#if defined(__APPLE__)
    return true;
#else
    return false;
#endif
  }

  // Navigation and selection.
  Q_INVOKABLE void navigateTo(const volmira::ui::EntryValue& entry);
  // Opens a block of the map: as navigateTo, and Back returns here after a jump of two levels or more.
  Q_INVOKABLE void jumpTo(const volmira::ui::EntryValue& entry);
  Q_INVOKABLE void select(const volmira::ui::EntryValue& entry);
  Q_INVOKABLE void setChecked(const volmira::ui::EntryValue& entry, bool on);
  Q_INVOKABLE bool isChecked(const QString& path) const;
  // One change of the ticks: `off` unticked, `on` ticked (a keyboard range).
  Q_INVOKABLE void setTicks(const QVariantList& on, const QVariantList& off);
  // What a sidebar row does: the page, then no ticks.
  Q_INVOKABLE void openPage(const QString& name);

  // File operations.
  Q_INVOKABLE void clearPending() { model_.setPending(std::nullopt); }
  Q_INVOKABLE void trash(const volmira::ui::EntryValue& entry);
  Q_INVOKABLE void trashSelection();
  Q_INVOKABLE void copySelection(bool cut);
  Q_INVOKABLE void moveSelection();
  Q_INVOKABLE void editCommand(const QString& command);
  Q_INVOKABLE void executeTransfer();
  // The context menu of a row or block: the item shown in the file manager,
  // its path as text on the pasteboard, and the Trash review of just it.
  Q_INVOKABLE bool reveal(const volmira::ui::EntryValue& entry);
  Q_INVOKABLE bool copyPath(const volmira::ui::EntryValue& entry);
  Q_INVOKABLE void reviewTrash(const volmira::ui::EntryValue& entry);
  Q_INVOKABLE void cancelTransfer() { model_.setTransfer(std::nullopt); }
  Q_INVOKABLE void requestUndo(const QString& recordId);
  Q_INVOKABLE void confirmUndo();
  // Opens the restore sheet of the newest record, when there is one and no file operation runs.
  Q_INVOKABLE void requestNewestUndo();
  // Ticks every child of the current folder that may be changed; the number ticked.
  Q_INVOKABLE int checkAllChangeable();
  // The row of the shown list whose entry has `path`, or -1.
  Q_INVOKABLE int rowOf(const QString& path) const;
  Q_INVOKABLE void cancelUndo() { model_.setUndoPending(std::nullopt); }
  Q_INVOKABLE void inspect(const QString& path);
  // Scan files: the save chooser's and the open chooser's answers (file URLs).
  Q_INVOKABLE void exportScan(const QUrl& file);
  Q_INVOKABLE void openScanFile(const QUrl& file);
  Q_INVOKABLE void removeLeftOut(const QString& path);

  // Values of one entry.
  Q_INVOKABLE QString sizeText(double bytes) const;
  Q_INVOKABLE QVariantMap riskOf(const volmira::ui::EntryValue& entry) const;
  Q_INVOKABLE QVariantMap reviewOf(const volmira::ui::EntryValue& entry) const;
  Q_INVOKABLE QString likelyOwner(const volmira::ui::EntryValue& entry) const;
  Q_INVOKABLE bool leavesDuplicateCopies(const QVariantList& entries) const;
  // The review's sentence of what emptying the Trash frees of the entries together.
  Q_INVOKABLE QString freedSentence(const QVariantList& entries) const;
  // Whether the sharing check has the figures of all the entries yet.
  Q_INVOKABLE bool freedKnown(const QVariantList& entries) const;
  // Known, and they free nothing known: a review's default is then Cancel.
  Q_INVOKABLE bool freesNothingKnown(const QVariantList& entries) const;
  // A suggestion's second line: what it frees where less than its size, or why nothing; else "".
  Q_INVOKABLE QString suggestionFreedText(const volmira::ui::EntryValue& entry) const;
  // Opens the system's Time Machine settings, where local snapshots can be removed.
  Q_INVOKABLE bool openTimeMachineSettings() const;
  Q_INVOKABLE QString dateText(const QDateTime& dateTime) const { return dateTimeText(dateTime); }
  // `text` shortened in the middle to fit `width` in `font`.
  Q_INVOKABLE QString elidedMiddle(const QString& text, const QFont& font, qreal width) const;
  // A menu shortcut (a StandardKey or a sequence text) as the platform writes
  // it, "Ctrl+X" here and "⌘X" on macOS; the first binding of a standard key.
  Q_INVOKABLE QString shortcutText(const QVariant& shortcut) const;
  // True when the module holds the file, e.g. "qml/pages/HelpPage.qml".
  Q_INVOKABLE bool hasResource(const QString& modulePath) const;

 signals:
  // The model's change signals of the values shown here in another form, passed on.
  void trailChanged();
  void scannedChanged();
  void unreadablePathsChanged();
  void leftOutFoldersChanged();
  void pageChanged();
  void advancedSectionChanged();
  void selectedChanged();
  void expandedAppChanged();
  void selectedSnapshotChanged();
  void pendingChanged();
  void transferChanged();
  void undoPendingChanged();
  void growthAlertsChanged();
  void darkAppearanceChanged();
  void checkedChanged();
  void figuresChanged();
  void pasteDestinationChanged();
  void pasteboardChanged();
  void suggestionsChanged();
  void mapStyleChanged();
  void mapHeightChanged();
  void localSnapshotsChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  BrowserModel& model_;
  QmlFolderChooser* chooser_;
  EntryListModel rows_;
  EntryListModel suggestions_;
  OperationListModel operations_;
  int checkedVersion_ = 0;
  int figuresVersion_ = 0;
  int suggestionsVersion_ = 0;
  mutable QString mapStyle_;                 // read from the preferences on first use
  mutable std::optional<double> mapHeight_;  // likewise
};

// The stored treemap height: a whole number of points from 1 to
// kMaximumMapHeight; anything else (a word, a fraction, a bool) gives 0, the default.
inline constexpr int kMaximumMapHeight = 4000;
double mapHeightFromText(const std::string& text);

// Page and section names as QML spells them ("browse", …, "apps", …).
QString lensPageName(LensPage page);
std::optional<LensPage> lensPageNamed(const QString& name);

}  // namespace volmira::ui
