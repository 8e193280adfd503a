/*
 * Gives QML one object through which it reads the browser model and asks it to act. The
 * constructor relays the model's signals; for ticks, figures and suggestions it also raises a
 * version counter before it emits. Getters mostly read the model afresh and convert to Qt types,
 * while actions forward to its navigation, transfers, trash and scan-file parts. The map's style
 * and height are cached here and loaded from the preferences on first read. install() must run
 * before create() or modelFor() can find the bridge, since they read the engine property that it
 * sets.
 */
#include "ui/ModelBridge.h"

#include "ui/FreeableText.h"

#include "ui/BrowserModelType.h"

#include <QClipboard>
#include <QEvent>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLocale>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/Duplicates.h"
#include "model/History.h"
#include "model/Inspection.h"
#include "model/Navigation.h"
#include "model/ScanFiles.h"
#include "model/Transfers.h"
#include "model/TrashOperations.h"
#include "platform/Paths.h"
#include "policy/RemovalReview.h"
#include "reporting/Heartbeat.h"
#include "store/PreferenceKeys.h"

namespace volmira::ui {

namespace {

// The key under which install() stores the bridge and the lookups find it.
constexpr const char* kBridgeProperty = "volmiraModelBridge";

// Passes the length explicitly, because a string view need not end in a null character.
QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

QString lensPageName(LensPage page) { return fromView(lensPageInfo(page).name); }

// The match is exact, including case. Callers treat an unknown name as a request to ignore, so a
// wrong name from QML leaves the page as it is.
std::optional<LensPage> lensPageNamed(const QString& name) {
  for (const LensPageInfo& info : kLensPages)
    if (name == fromView(info.name)) return info.page;
  return std::nullopt;
}

// The list models are members and also children of the bridge. Members are destroyed before the
// QObject base deletes its children, and they leave their parent as they go, so none is deleted
// twice.
ModelBridge::ModelBridge(BrowserModel& model, QmlFolderChooser* chooser, QObject* parent)
    : QObject(parent),
      model_(model),
      chooser_(chooser),
      rows_(model, EntryListModel::Source::rows, this),
      suggestions_(model, EntryListModel::Source::suggestions, this),
      operations_(model, this) {
  BrowserModel* m = &model_;
  // Model signals the bridge passes on unchanged, under its own names.
  using ModelSignal = void (BrowserModel::*)();
  using BridgeSignal = void (ModelBridge::*)();
  // trailChanged is listed twice on purpose: moving to another folder also changes where a paste
  // would go.
  static constexpr std::pair<ModelSignal, BridgeSignal> kRelayed[] = {
      {&BrowserModel::trailChanged, &ModelBridge::trailChanged},
      {&BrowserModel::scannedChanged, &ModelBridge::scannedChanged},
      {&BrowserModel::unreadablePathsChanged, &ModelBridge::unreadablePathsChanged},
      {&BrowserModel::leftOutFoldersChanged, &ModelBridge::leftOutFoldersChanged},
      {&BrowserModel::pageChanged, &ModelBridge::pageChanged},
      {&BrowserModel::advancedSectionChanged, &ModelBridge::advancedSectionChanged},
      {&BrowserModel::selectedChanged, &ModelBridge::selectedChanged},
      {&BrowserModel::expandedAppChanged, &ModelBridge::expandedAppChanged},
      {&BrowserModel::selectedSnapshotChanged, &ModelBridge::selectedSnapshotChanged},
      {&BrowserModel::pendingChanged, &ModelBridge::pendingChanged},
      {&BrowserModel::transferChanged, &ModelBridge::transferChanged},
      {&BrowserModel::undoPendingChanged, &ModelBridge::undoPendingChanged},
      {&BrowserModel::growthAlertsChanged, &ModelBridge::growthAlertsChanged},
      {&BrowserModel::trailChanged, &ModelBridge::pasteDestinationChanged},
      {&BrowserModel::localSnapshotsChanged, &ModelBridge::localSnapshotsChanged},
  };
  for (const auto& [from, to] : kRelayed) connect(m, from, this, to);
  connect(m, &BrowserModel::checkedChanged, this, [this] {
    // Raised before the signal, so that whoever answers it already reads the new version.
    ++checkedVersion_;
    emit checkedChanged();
    emit pasteDestinationChanged();
  });
  // The rows, the inspector and the sheets read the figures of the shown tree.
  auto refreshFigures = [this] {
    const auto& figures = model_.freeable();
    // The figures are shown only if they were made for the tree on screen, that is, if their root
    // is the first node of the trail. Otherwise the table is set to null, and rows show no
    // freed-space text rather than numbers of another tree.
    const bool shown = figures && !model_.trail().empty() && figures->root().sameNode(model_.trail().front());
    setShownFigures(shown ? figures : nullptr);
    ++figuresVersion_;
    emit figuresChanged();
  };
  // Connected to both signals because the match depends on both sides: new figures can arrive for
  // the shown tree, and the trail can move to another tree while the figures stay.
  connect(m, &BrowserModel::freeableChanged, this, refreshFigures);
  connect(m, &BrowserModel::trailChanged, this, refreshFigures);
  connect(m, &BrowserModel::suggestionsChanged, this, [this] {
    ++suggestionsVersion_;
    emit suggestionsChanged();
  });
  // The filter catches palette changes sent to the application; the destructor takes it off again.
  if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
  // The clipboard belongs to a GUI application. Under a plain QCoreApplication, or none, the
  // pointer stays null and nothing is connected.
  if (QClipboard* clipboard =
          qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr)
    connect(clipboard, &QClipboard::dataChanged, this, &ModelBridge::pasteboardChanged);
  // A finished paste or scan may follow a change made elsewhere.
  connect(m, &BrowserModel::busyChanged, this, &ModelBridge::pasteboardChanged);
}

// Reads the pasteboard on each call and keeps no result, so QML has to ask again after
// pasteboardChanged.
bool ModelBridge::pasteboardHasItems() const {
  platform::Pasteboard* pasteboard = model_.services().pasteboard.get();
  return pasteboard && !pasteboard->readFilePaths().empty();
}

ModelBridge::~ModelBridge() {
  if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

// Returns null without an engine or before install(). C++ ownership is stated again so that the
// engine does not delete the bridge it is handed.
ModelBridge* ModelBridge::create(QQmlEngine* engine, QJSEngine*) {
  auto* bridge = engine ? engine->property(kBridgeProperty).value<ModelBridge*>() : nullptr;
  if (bridge) QJSEngine::setObjectOwnership(bridge, QJSEngine::CppOwnership);
  return bridge;
}

// The engine keeps a bare pointer, so the bridge has to outlive the engine's use of it.
void ModelBridge::install(QQmlEngine& engine, ModelBridge& bridge) {
  QJSEngine::setObjectOwnership(&bridge, QJSEngine::CppOwnership);
  engine.setProperty(kBridgeProperty, QVariant::fromValue(&bridge));
}

// Hands QML the model behind the installed bridge, so both types speak of the same model. As
// there, ownership stays with C++.
BrowserModel* BrowserModelType::create(QQmlEngine* engine, QJSEngine*) {
  BrowserModel* model = ModelBridge::modelFor(engine);
  if (model) QJSEngine::setObjectOwnership(model, QJSEngine::CppOwnership);
  return model;
}

BrowserModel* ModelBridge::modelFor(QQmlEngine* engine) {
  auto* bridge = engine ? engine->property(kBridgeProperty).value<ModelBridge*>() : nullptr;
  return bridge ? &bridge->model_ : nullptr;
}

BrowserModel* ModelBridge::modelFor(QObject* qmlObject) { return modelFor(qmlObject ? qmlEngine(qmlObject) : nullptr); }

bool ModelBridge::eventFilter(QObject* watched, QEvent* event) {
  // A filter on the application sees the events of other objects as well; comparing the receiver
  // keeps one palette change from being announced once per object. The event is passed on, not
  // consumed.
  if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
    emit darkAppearanceChanged();
  return QObject::eventFilter(watched, event);
}

QStringList ModelBridge::leftOutFolders() const {
  QStringList paths;
  for (const std::string& path : model_.leftOutFolders()) paths.push_back(QString::fromStdString(path));
  return paths;
}

QVariantList ModelBridge::selection() const { return entryVariants(model_.navigation().cleanupItems()); }

int ModelBridge::selectionCount() const { return static_cast<int>(model_.navigation().cleanupItems().size()); }

// Acts on the same cleanupItems() that selection() and selectionCount() report, so the action
// covers what QML shows as selected.
void ModelBridge::trashSelection() { model_.trashOperations().trashItems(model_.navigation().cleanupItems()); }

void ModelBridge::copySelection(bool cut) {
  model_.transfers().copyItems(model_.navigation().cleanupItems(), cut);
  // Announced here as well, so that paste controls refresh without depending on the clipboard's
  // own signal.
  emit pasteboardChanged();
}

void ModelBridge::moveSelection() { model_.transfers().moveItems(model_.navigation().cleanupItems()); }

void ModelBridge::editCommand(const QString& command) {
  model_.transfers().editCommand(command);
  emit pasteboardChanged();
}

void ModelBridge::inspect(const QString& path) { model_.inspection().inspect(path.toStdString()); }

void ModelBridge::removeLeftOut(const QString& path) { model_.scanFiles().removeLeftOut(path.toStdString()); }

void ModelBridge::exportScan(const QUrl& file) {
  // A URL that is not a local file is ignored without a message.
  if (file.isLocalFile()) model_.scanFiles().exportScan(file.toLocalFile().toStdString());
}

void ModelBridge::openScanFile(const QUrl& file) {
  if (file.isLocalFile()) model_.scanFiles().open(file.toLocalFile().toStdString());
}

QStringList ModelBridge::unreadablePaths() const {
  QStringList paths;
  for (const std::string& path : model_.unreadablePaths()) paths.push_back(QString::fromStdString(path));
  return paths;
}

QString ModelBridge::scannedText() const { return QLocale().toString(static_cast<qlonglong>(model_.scanned())); }

QString ModelBridge::version() const { return appReleaseVersion(); }

bool ModelBridge::darkAppearance() const {
  // Screenshots and tests pick an appearance; otherwise the platform palette decides.
  const QByteArray forced = qgetenv("VOLMIRA_APPEARANCE");
  // The value must be exactly "dark" or "light"; with anything else the palette decides, and a
  // window colour below half lightness counts as dark.
  if (forced == "dark") return true;
  if (forced == "light") return false;
  return QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

QString ModelBridge::page() const { return lensPageName(model_.page()); }

// Changes the page and keeps the ticks, unlike openPage().
void ModelBridge::setPage(const QString& name) {
  if (std::optional<LensPage> page = lensPageNamed(name)) model_.setPage(*page);
}

QVariantList ModelBridge::sidebarPages() const {
  QVariantList pages;
  for (const LensPageInfo& info : kLensPages) {
    if (info.listing != PageListing::sidebar) continue;
    pages.push_back(QVariantMap{{QStringLiteral("page"), fromView(info.name)},
                                {QStringLiteral("title"), fromView(info.title)},
                                {QStringLiteral("icon"), fromView(info.icon)}});
  }
  return pages;
}

QString ModelBridge::pageFile() const {
  // Each page's view is named for the page: "browse" is BrowsePage.qml.
  QString name = lensPageName(model_.page());
  // Guards the access to the first character below, which an empty name does not have.
  if (name.isEmpty()) return {};
  name[0] = name[0].toUpper();
  return name + QStringLiteral("Page.qml");
}

bool ModelBridge::pageNeedsTree() const { return lensPageInfo(model_.page()).content == PageContent::tree; }

// Switches the page, then clears the selection, so that items picked on the page before do not
// carry over. An unknown name returns first and leaves both as they were.
void ModelBridge::openPage(const QString& name) {
  std::optional<LensPage> page = lensPageNamed(name);
  if (!page) return;
  model_.setPage(*page);
  model_.navigation().clearSelection();
}

// The trail runs from the scanned root at its front to the current folder at its back. Before
// there is a trail, the value is invalid.
EntryValue ModelBridge::current() const {
  if (model_.trail().empty()) return {};
  return EntryValue(model_.trail().back());
}

QString ModelBridge::advancedSection() const {
  for (const AdvancedSectionInfo& info : kAdvancedSections)
    if (info.section == model_.advancedSection()) return fromView(info.name);
  return {};
}

void ModelBridge::setAdvancedSection(const QString& name) {
  for (const AdvancedSectionInfo& info : kAdvancedSections)
    if (name == fromView(info.name)) model_.setAdvancedSection(info.section);
}

QVariantList ModelBridge::advancedSections() const {
  QVariantList sections;
  for (const AdvancedSectionInfo& info : kAdvancedSections)
    sections.push_back(
        QVariantMap{{QStringLiteral("value"), fromView(info.name)}, {QStringLiteral("title"), fromView(info.title)}});
  return sections;
}

EntryValue ModelBridge::selected() const { return model_.selected() ? EntryValue(*model_.selected()) : EntryValue(); }

// Adds up the sizes of the items, not what removing them frees; selectionFreedText() words that
// difference.
QString ModelBridge::selectionBytesText() const {
  int64_t sum = 0;
  for (const Entry& entry : model_.navigation().cleanupItems()) sum += entry.bytes();
  return sizeTextOf(sum);
}

QString ModelBridge::snapshotShareText() const {
  if (model_.trail().empty()) return QString();
  // Asks for the figures of the scanned root, so the text speaks of the whole scan and not of the
  // current folder.
  const std::optional<Freeable> figures = model_.freeableOf(model_.trail().front());
  if (!figures || figures->snapshots <= 0) return QString();
  return QStringLiteral("Snapshots may keep ") + sizeTextOf(figures->snapshots) +
         QStringLiteral(" of what was scanned after its items are removed.");
}

// Starts with a comma because it continues other text. Items of 40 and 60 bytes with 100 proven
// give "", since nothing differs from the size; with 70 proven they give ", frees at least" and
// the size text of 70. It is empty, too, while the figures are missing.
QString ModelBridge::selectionFreedText() const {
  const EntryList items = model_.navigation().cleanupItems();
  const std::optional<Freeable> figures = model_.freeableOf(items);
  if (!figures) return QString();
  int64_t sum = 0;
  for (const Entry& entry : items) sum += entry.bytes();
  if (figures->atLeast == sum) return QString();
  // The ui:: prefix is needed: inside the class, the member of the same name hides the free
  // function that takes figures.
  if (ui::freesNothingKnown(figures) && figures->unknown > 0) return QStringLiteral(", what it frees is not known");
  return QStringLiteral(", frees at least ") + sizeTextOf(figures->atLeast);
}

bool ModelBridge::canChange() const {
  EntryList items = model_.navigation().cleanupItems();
  // The empty case is refused first, because all_of is true for an empty list. After that, a
  // single item that is not editable makes the answer false.
  if (items.empty() || model_.readOnly()) return false;
  return std::all_of(items.begin(), items.end(),
                     [](const Entry& entry) { return editable(entry.path(), CategoryFolder::excluded); });
}

// True if there are items and the removal review allows none of them; one allowed item is enough
// for false. The test for emptiness is needed because none_of, too, is true for an empty list.
bool ModelBridge::allProtected() const {
  EntryList items = model_.navigation().cleanupItems();
  return !items.empty() &&
         std::none_of(items.begin(), items.end(), [](const Entry& entry) { return removalReview(entry).allowed(); });
}

QString ModelBridge::pasteDestination() const {
  std::optional<std::string> destination = model_.transfers().pasteDestination();
  return destination ? QString::fromStdString(*destination) : QString();
}

EntryValue ModelBridge::pending() const { return model_.pending() ? EntryValue(*model_.pending()) : EntryValue(); }

QString ModelBridge::transferSourceNames() const {
  if (!model_.transfer()) return {};
  QStringList names;
  for (const std::string& source : model_.transfer()->sources)
    names.push_back(fromView(platform::lastPathComponent(source)));
  return names.join(QStringLiteral(", "));
}

QString ModelBridge::transferDestination() const {
  return model_.transfer() ? QString::fromStdString(model_.transfer()->destination) : QString();
}

// Without a pending undo this is an invalid QVariant, which QML sees as undefined, so a view can
// test for it before reading the fields.
QVariant ModelBridge::undoPending() const {
  if (!model_.undoPending()) return {};
  const OperationRecord& record = *model_.undoPending();
  return QVariantMap{{QStringLiteral("recordId"), QString::fromStdString(record.id.text())},
                     {QStringLiteral("original"), QString::fromStdString(record.original)},
                     {QStringLiteral("originalName"), fromView(platform::lastPathComponent(record.original))},
                     {QStringLiteral("destination"), QString::fromStdString(record.destination)},
                     {QStringLiteral("kindText"), operationKindText(record.kind)},
                     {QStringLiteral("dateText"), dateTimeText(dateTimeFrom(record.date))}};
}

// An empty name stands for no expanded app, as QML passes a string and not an optional.
void ModelBridge::setExpandedApp(const QString& name) {
  model_.setExpandedApp(name.isEmpty() ? OptionalText() : OptionalText(name));
}

QString ModelBridge::selectedSnapshot() const {
  return model_.selectedSnapshot() ? QString::fromStdString(model_.selectedSnapshot()->text()) : QString();
}

void ModelBridge::setSelectedSnapshot(const QString& id) {
  // An empty id clears the selection, and so does text that does not parse as an id, because
  // parse() then returns no value.
  model_.setSelectedSnapshot(id.isEmpty() ? OptionalUuid() : Uuid::parse(id.toStdString()));
}

// An empty mapStyle_ means "not read yet". The first call loads the stored text, and only an exact
// "treemap" selects that style; missing or other text gives "bar". The result is never empty, so
// later calls skip the preferences.
QString ModelBridge::mapStyle() const {
  if (mapStyle_.isEmpty()) {
    const auto& preferences = model_.services().preferences;
    const std::optional<std::string> stored = preferences ? preferences->text(kStorageMapStyleKey) : std::nullopt;
    mapStyle_ = stored && *stored == "treemap" ? QStringLiteral("treemap") : QStringLiteral("bar");
  }
  return mapStyle_;
}

// Reduces the argument to one of the two known styles before it is cached and stored, so an
// unknown style is saved as "bar".
void ModelBridge::setMapStyle(const QString& style) {
  mapStyle_ = style == QLatin1String("treemap") ? QStringLiteral("treemap") : QStringLiteral("bar");
  if (const auto& preferences = model_.services().preferences)
    preferences->setText(kStorageMapStyleKey, mapStyle_.toStdString());
  emit mapStyleChanged();
}

// Reads a stored height and returns 0 for text it does not accept. At most six digits keep the
// value below 1000000, so the sum cannot overflow. "240" grows as 2, 24, 240 and is returned if it
// is within the maximum; "-5", "24.5" and " 240" fail at the first character that is not a digit.
double mapHeightFromText(const std::string& text) {
  if (text.empty() || text.size() > 6) return 0;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= kMaximumMapHeight ? value : 0;
}

double ModelBridge::mapHeight() const {
  // An optional, since 0 is a proper result: once read, a missing height is remembered as 0 and
  // not looked up again.
  if (!mapHeight_) {
    const auto& preferences = model_.services().preferences;
    const std::optional<std::string> stored = preferences ? preferences->text(kStorageMapHeightKey) : std::nullopt;
    mapHeight_ = stored ? mapHeightFromText(*stored) : 0.0;
  }
  return *mapHeight_;
}

void ModelBridge::setMapHeight(double height) {
  // Clamped first and rounded after, so the stored text is plain digits, the form
  // mapHeightFromText() reads. A height of -5 is kept as 0, and 99.6 becomes 100 if the maximum
  // allows it.
  const long rounded = std::lround(std::clamp(height, 0.0, static_cast<double>(kMaximumMapHeight)));
  mapHeight_ = static_cast<double>(rounded);
  if (const auto& preferences = model_.services().preferences)
    preferences->setText(kStorageMapHeightKey, std::to_string(rounded));
  emit mapHeightChanged();
}

void ModelBridge::navigateTo(const EntryValue& entry) {
  if (entry.valid()) model_.navigation().navigateTo(entry.entry());
}

void ModelBridge::jumpTo(const EntryValue& entry) {
  if (entry.valid()) model_.navigation().jumpTo(entry.entry());
}

bool ModelBridge::reveal(const EntryValue& entry) {
  const auto& revealer = model_.services().revealer;
  // Invalid and synthetic entries are refused, as is the case where the services offer no
  // revealer; the caller sees false for all three.
  if (!entry.valid() || entry.synthetic() || !revealer) return false;
  return revealer->reveal(entry.entry().path());
}

bool ModelBridge::copyPath(const EntryValue& entry) {
  const auto& pasteboard = model_.services().pasteboard;
  if (!entry.valid() || entry.synthetic() || !pasteboard) return false;
  const bool written = pasteboard->writeText(entry.entry().path());
  // Sent whether or not the write succeeded; the return value tells which.
  emit pasteboardChanged();
  return written;
}

// The order matters: the selection is cleared, the one entry is ticked, and then the review opens
// on what is selected. Without the clearing, items ticked earlier would join the review.
void ModelBridge::reviewTrash(const EntryValue& entry) {
  if (!entry.valid() || entry.synthetic()) return;
  model_.navigation().clearSelection();
  model_.navigation().setChecked(entry.entry(), true);
  model_.trashOperations().reviewSelection();
}

void ModelBridge::select(const EntryValue& entry) {
  if (entry.valid()) model_.navigation().select(entry.entry());
}

void ModelBridge::setChecked(const EntryValue& entry, bool on) {
  if (entry.valid()) model_.navigation().setChecked(entry.entry(), on);
}

// Both lists go to the model in one call instead of one call per row. Values that are no valid
// entry are dropped on the way.
void ModelBridge::setTicks(const QVariantList& on, const QVariantList& off) {
  model_.navigation().setCheckedMany(entriesFromVariants(on), entriesFromVariants(off));
}

bool ModelBridge::isChecked(const QString& path) const { return model_.checked().count(path.toStdString()) > 0; }

// An invalid entry withdraws the pending one, so QML can cancel through the same call.
void ModelBridge::trash(const EntryValue& entry) {
  if (entry.valid())
    model_.trashOperations().trash(entry.entry());
  else
    model_.setPending(std::nullopt);
}

void ModelBridge::executeTransfer() {
  // Works on a copy, so the argument stays valid even if the model's own transfer is cleared
  // during the call.
  if (OptionalTransfer transfer = model_.transfer()) model_.transfers().executeTransfer(*transfer);
}

// Only marks the record as pending; confirmUndo() carries it out. Text that is no id, or an id
// without a record, changes nothing.
void ModelBridge::requestUndo(const QString& recordId) {
  std::optional<Uuid> id = Uuid::parse(recordId.toStdString());
  if (!id) return;
  for (const OperationRecord& record : model_.operations()) {
    if (record.id == *id) {
      model_.setUndoPending(record);
      return;
    }
  }
}

void ModelBridge::requestNewestUndo() {
  // Does nothing while the model is busy or has no operations; front() would be undefined on an
  // empty list.
  if (!model_.idle() || model_.operations().empty()) return;
  model_.setUndoPending(model_.operations().front());
}

// Ticks the changeable children of the current folder and returns how many there are, including
// those ticked before. Returns 0 without a change during a search, while the model is busy,
// without a folder, or when no child may be changed.
int ModelBridge::checkAllChangeable() {
  if (model_.searching() || !model_.idle()) return 0;
  const std::optional<Entry> folder = model_.navigation().current();
  if (!folder) return 0;
  // Starts from a copy of the present ticks, so those in other folders are kept.
  CheckedMap checked = model_.checked();
  std::optional<Entry> first;
  int count = 0;
  for (const Entry& child : folder->children()) {
    if (!editable(child.path(), CategoryFolder::excluded)) continue;
    // Replaces an entry already stored under this path, so the map holds the current node and no
    // duplicate.
    checked.insert_or_assign(child.path(), child);
    if (!first) first = child;
    ++count;
  }
  if (count == 0) return 0;
  // One assignment, so a folder of many rows is one change for the views.
  model_.setCheckedMap(std::move(checked));
  // An item already selected stays; otherwise the first child ticked here becomes the selected
  // one.
  if (!model_.selected()) model_.setSelected(first);
  return count;
}

int ModelBridge::rowOf(const QString& path) const { return rows_.rowOf(path.toStdString()); }

void ModelBridge::confirmUndo() {
  // Copied first for the same reason as in executeTransfer(): the pending record may be reset
  // while the undo runs.
  if (OptionalOperation record = model_.undoPending()) model_.trashOperations().undo(*record);
}

QString ModelBridge::shortcutText(const QVariant& shortcut) const {
  QKeySequence sequence;
  // Text is tested first because a QString variant also counts as convertible to int, and "Ctrl+S"
  // would then be taken for a standard key number.
  if (shortcut.typeId() == QMetaType::QString) {
    sequence = QKeySequence(shortcut.toString());
  } else if (shortcut.canConvert<int>()) {
    const QList<QKeySequence> bindings =
        QKeySequence::keyBindings(static_cast<QKeySequence::StandardKey>(shortcut.toInt()));
    // A standard key can have several bindings or none on a platform. The first is shown; with
    // none the sequence stays empty and so does the text.
    if (!bindings.isEmpty()) sequence = bindings.front();
  }
  return sequence.toString(QKeySequence::NativeText);
}

QString ModelBridge::sizeText(double bytes) const { return sizeTextOf(static_cast<int64_t>(bytes)); }

QVariantMap ModelBridge::riskOf(const EntryValue& entry) const {
  if (!entry.valid()) return {};
  const RiskLevel level = model_.navigation().risk(entry.entry());
  // A level that is neither low nor review is named "protected", the strictest of the three.
  const char* name = level == RiskLevel::low ? "low" : level == RiskLevel::review ? "review" : "protected";
  return {{QStringLiteral("level"), QString::fromLatin1(name)},
          {QStringLiteral("title"), fromView(riskTitle(level))},
          {QStringLiteral("color"), fromView(riskColorName(level))},
          {QStringLiteral("explanation"), fromView(riskExplanation(level))}};
}

QVariantMap ModelBridge::reviewOf(const EntryValue& entry) const {
  if (!entry.valid()) return {};
  RemovalReview review = removalReview(entry.entry());
  return {{QStringLiteral("allowed"), review.allowed()},
          {QStringLiteral("warning"), review.warning()},
          {QStringLiteral("message"), QString::fromStdString(review.message())}};
}

QString ModelBridge::likelyOwner(const EntryValue& entry) const {
  return entry.valid() ? model_.history().likelyOwner(entry.entry()) : QString();
}

bool ModelBridge::leavesDuplicateCopies(const QVariantList& entries) const {
  return model_.duplicates().leavesCopies(entriesFromVariants(entries));
}

QString ModelBridge::elidedMiddle(const QString& text, const QFont& font, qreal width) const {
  return QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, width);
}

bool ModelBridge::hasResource(const QString& modulePath) const {
  // The path is joined as it stands, so it must not begin with a slash: "a/b.png" is looked up as
  // ":/Volmira/a/b.png".
  return QFile::exists(QStringLiteral(":/Volmira/") + modulePath);
}

namespace {
QString snapshotDate(const platform::LocalSnapshot& snapshot) {
  // Zero stands for a creation time that is not known; formatted as a date it would show 1970.
  if (snapshot.createdSeconds == 0) return QStringLiteral("Unknown");
  return dateTimeText(QDateTime::fromSecsSinceEpoch(snapshot.createdSeconds));
}

// One argument for a POSIX shell, so that a copied command cannot run more than it shows.
QString shellArgument(const QString& text) {
  QString quoted = text;
  // Nothing is special between single quotes except the quote itself, so each one closes the
  // string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
  return QStringLiteral("'") + quoted + QStringLiteral("'");
}
}  // namespace

// Takes the front of the list and newestSnapshotText() the back, so both rely on the snapshots
// being ordered from oldest to newest.
QString ModelBridge::oldestSnapshotText() const {
  const auto& snapshots = model_.localSnapshots().snapshots;
  return snapshots.empty() ? QString() : snapshotDate(snapshots.front());
}

QString ModelBridge::newestSnapshotText() const {
  const auto& snapshots = model_.localSnapshots().snapshots;
  return snapshots.empty() ? QString() : snapshotDate(snapshots.back());
}

// Returns text for the user to copy and runs nothing. On macOS it names the volume; elsewhere it
// names the first snapshot, the one oldestSnapshotText() dates, and is empty when there is none.
QString ModelBridge::snapshotRemovalCommand() const {
  if (onMacOS()) return QStringLiteral("tmutil deletelocalsnapshots /");
  const auto& snapshots = model_.localSnapshots().snapshots;
  if (snapshots.empty()) return QString();
  return QStringLiteral("sudo btrfs subvolume delete ") + shellArgument(QString::fromStdString(snapshots.front().name));
}

bool ModelBridge::openTimeMachineSettings() const {
  platform::UrlOpener* opener = model_.services().urlOpener.get();
  return opener && opener->open(platform::kTimeMachineSettingsUrl);
}

QString ModelBridge::freedSentence(const QVariantList& entries) const {
  const EntryList items = entriesFromVariants(entries);
  int64_t bytes = 0;
  for (const Entry& entry : items) bytes += entry.bytes();
  const std::optional<Freeable> figures = model_.freeableOf(items);
  // While the check runs, the sheet shows how far it has come.
  const QString status = model_.status();
  // The prefix ends in a space, so it matches only a status that goes on to report progress. Other
  // statuses fall through to ui::freedSentence(), which has its own sentence for missing figures.
  if (!figures && status.startsWith(QStringLiteral("Checking shared blocks… ")))
    return status + QStringLiteral(". What this frees is shown when the check is done.");
  return ui::freedSentence(figures, bytes);
}

bool ModelBridge::freedKnown(const QVariantList& entries) const {
  // Entries that do not convert are left out before the model is asked, as in the other functions
  // that take a list.
  return model_.freeableOf(entriesFromVariants(entries)).has_value();
}

bool ModelBridge::freesNothingKnown(const QVariantList& entries) const {
  return ui::freesNothingKnown(model_.freeableOf(entriesFromVariants(entries)));
}

QString ModelBridge::suggestionFreedText(const volmira::ui::EntryValue& entry) const {
  // Asks the model for the figures, whereas EntryValue's own texts read the table of the shown
  // tree.
  return entry.valid() ? ui::suggestionFreedText(model_.freeableOf(entry.entry()), entry.entry().bytes()) : QString();
}

}  // namespace volmira::ui
