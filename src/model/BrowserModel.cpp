/*
 * Builds the model with its operation families, fills it from the stored preferences and turns
 * property writes into change signals. The setters pass through assign, which checks the thread,
 * stores the value and then emits, so a directly connected slot runs before the setter returns and
 * already reads the new value. Notices form a queue that notify fills and dismissNotice empties
 * one at a time. The figures on freeable space are matched against the shown tree before
 * freeableOf answers from them.
 */
#include "model/BrowserModel.h"

#include <QThread>

#include <algorithm>
#include <cassert>

#include "analysis/FreeSpace.h"
#include "model/AccessCheck.h"
#include "model/Duplicates.h"
#include "model/History.h"
#include "model/Inspection.h"
#include "model/MainThread.h"
#include "model/Navigation.h"
#include "model/OperationLog.h"
#include "model/ScanFiles.h"
#include "model/ScanSession.h"
#include "model/Search.h"
#include "model/Transfers.h"
#include "model/TrashOperations.h"
#include "model/UsageReporting.h"
#include "platform/Locations.h"
#include "store/LeftOutFolders.h"
#include "store/PreferenceKeys.h"

namespace volmira {

// Searches the table in order and falls back to its first entry for a page it does not list, so
// the returned reference is valid for any value as long as the table is not empty.
const LensPageInfo& lensPageInfo(LensPage page) {
  for (const LensPageInfo& info : kLensPages)
    if (info.page == page) return info;
  return kLensPages[0];
}

namespace {
// The length is passed along because a string_view need not end in a null character.
QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

QString lensPageTitle(LensPage page) { return fromView(lensPageInfo(page).title); }

QString lensPageIcon(LensPage page) { return fromView(lensPageInfo(page).icon); }

// Members are initialised in the order the header declares them, so services_ is ready before the
// first family is made. Each family receives a model that is still being built: in its
// constructor, the pointers to families declared after it are not set yet, so it must not reach
// for them there.
BrowserModel::BrowserModel(platform::Services services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      operationLog_(std::make_unique<OperationLog>()),
      scanSession_(std::make_unique<ScanSession>(*this)),
      navigation_(std::make_unique<Navigation>(*this)),
      inspection_(std::make_unique<Inspection>(*this)),
      history_(std::make_unique<History>(*this)),
      usageReporting_(std::make_unique<UsageReporting>(*this)),
      trashOperations_(std::make_unique<TrashOperations>(*this)),
      transfers_(std::make_unique<Transfers>(*this)),
      search_(std::make_unique<Search>(*this)),
      duplicates_(std::make_unique<Duplicates>(*this)),
      accessCheck_(std::make_unique<AccessCheck>(*this)),
      scanFiles_(std::make_unique<ScanFiles>(*this)) {
  // The fields are written directly rather than through the setters, so loading emits no change
  // signals. Without a preferences service they keep their defaults, and consent stays off unless
  // a stored boolean says otherwise.
  if (services_.preferences) {
    if (auto text = services_.preferences->text(kReportedSystemDataKey)) reportedGB_ = QString::fromStdString(*text);
    analyticsConsent_ = services_.preferences->boolean(kUsageConsentKey).value_or(false);
    leftOutFolders_ = decodeLeftOutFolders(services_.preferences->text(kLeftOutFoldersKey));
  }
  // Every change of the query, from the search field or from the model, starts a search.
  connect(this, &BrowserModel::queryChanged, search_.get(), &Search::update);
  // Comes last, when every family exists and the preferences are in place.
  history_->loadSavedState();
}

// The families stop their own background jobs as they go, the last made first.
BrowserModel::~BrowserModel() { history_->finishFileOperations(); }

void BrowserModel::assertMainThread() const { assertOwnThread(*this, "BrowserModel"); }

bool BrowserModel::searching() const { return search_->searching(); }

bool BrowserModel::readOnly() const { return scanFiles_->showingFile(); }

// A notice stays until the user has dismissed it: one that arrives meanwhile
// (a failed save after a refused Trash) waits its turn, unless the same text
// is shown or waiting already (each save of one flow fails alike). What waits
// belongs to the alert shown; closed some other way, nothing waits behind it.
void BrowserModel::notify(const QString& message) {
  assertMainThread();
  if (showNotice_) {
    // With A shown, the arrivals B, A, B leave just B waiting: A matches the shown text and the
    // second B matches the queue.
    if (message != notice_ &&
        std::find(waitingNotices_.begin(), waitingNotices_.end(), message) == waitingNotices_.end())
      waitingNotices_.push_back(message);
    return;
  }
  // Messages can be left here when the alert was closed through setShowNotice instead of
  // dismissNotice; they must not follow an unrelated notice.
  waitingNotices_.clear();
  setNotice(message);
  setShowNotice(true);
}

void BrowserModel::dismissNotice() {
  assertMainThread();
  setShowNotice(false);
  if (waitingNotices_.empty()) return;
  // Lowered first, so the window closes the alert and opens it anew.
  setNotice(waitingNotices_.front());
  // Removing the element after the call is fine, since setNotice takes its text by value and holds
  // its own copy.
  waitingNotices_.pop_front();
  setShowNotice(true);
}

// Meant as a guard at the start of an operation: on true the user has already been told, and the
// caller just returns. For the live scan it has no side effect.
bool BrowserModel::refusedWhileReadOnly() {
  if (!readOnly()) return false;
  notify(QStringLiteral(
      "This scan was opened from a file and is read only: nothing in it can be changed from here. Choose Back to "
      "This Mac to work with this Mac’s files."));
  return true;
}

void BrowserModel::editReportedGB(const QString& text) {
  assertMainThread();
  // The model keeps the text for this run; the preference keeps it across launches.
  if (services_.preferences) services_.preferences->setText(kReportedSystemDataKey, text.toStdString());
  setReportedGB(text);
}

// Each setter notifies on every assignment (assign).
// The scan and the status line.
void BrowserModel::setScanning(bool value) { assign(scanning_, std::move(value), &BrowserModel::scanningChanged); }
// The kind is stored before assign emits, because status and statusKind share statusChanged and a
// slot reading both must not pair the new text with the old kind.
void BrowserModel::setStatus(QString value, StatusKind kind) {
  statusKind_ = kind;
  assign(status_, std::move(value), &BrowserModel::statusChanged);
}
void BrowserModel::setScanned(qint64 value) { assign(scanned_, std::move(value), &BrowserModel::scannedChanged); }
void BrowserModel::setDenied(qint64 value) { assign(denied_, std::move(value), &BrowserModel::deniedChanged); }
void BrowserModel::setUnreadablePaths(StringList value) {
  assign(unreadablePaths_, std::move(value), &BrowserModel::unreadablePathsChanged);
}
// Also announces atRoot, which is computed from the trail's length and has no signal of its own.
void BrowserModel::setTrail(EntryList value) { assign(trail_, std::move(value), &BrowserModel::trailChanged); }
// Where the window is.
void BrowserModel::setPage(LensPage value) { assign(page_, std::move(value), &BrowserModel::pageChanged); }
void BrowserModel::setAdvancedSection(AdvancedSection value) {
  assign(advancedSection_, std::move(value), &BrowserModel::advancedSectionChanged);
}
// The constructor connects queryChanged to Search::update, so each call starts a search, even when
// the text is the same as before.
void BrowserModel::setQuery(QString value) { assign(query_, std::move(value), &BrowserModel::queryChanged); }
void BrowserModel::setSearchResults(EntryList value) {
  assign(searchResults_, std::move(value), &BrowserModel::searchResultsChanged);
}
void BrowserModel::setSelected(OptionalEntry value) {
  assign(selected_, std::move(value), &BrowserModel::selectedChanged);
}
void BrowserModel::setShowInspector(bool value) {
  assign(showInspector_, std::move(value), &BrowserModel::showInspectorChanged);
}
void BrowserModel::setExpandedApp(OptionalText value) {
  assign(expandedApp_, std::move(value), &BrowserModel::expandedAppChanged);
}
void BrowserModel::setSelectedSnapshot(OptionalUuid value) {
  assign(selectedSnapshot_, std::move(value), &BrowserModel::selectedSnapshotChanged);
}
// Ticks, sheets and file operations.
void BrowserModel::setCheckedMap(CheckedMap value) {
  assign(checked_, std::move(value), &BrowserModel::checkedChanged);
}
void BrowserModel::setPending(OptionalEntry value) {
  assign(pending_, std::move(value), &BrowserModel::pendingChanged);
}
void BrowserModel::setShowCleanupPreview(bool value) {
  assign(showCleanupPreview_, std::move(value), &BrowserModel::showCleanupPreviewChanged);
}
void BrowserModel::setTransfer(OptionalTransfer value) {
  assign(transfer_, std::move(value), &BrowserModel::transferChanged);
}
// Together with scanning_ this decides idle(), which has no signal of its own; whoever watches it
// must follow busyChanged and scanningChanged.
void BrowserModel::setBusy(bool value) { assign(busy_, std::move(value), &BrowserModel::busyChanged); }
void BrowserModel::setOperations(OperationList value) {
  assign(operations_, std::move(value), &BrowserModel::operationsChanged);
}
void BrowserModel::setUndoPending(OptionalOperation value) {
  assign(undoPending_, std::move(value), &BrowserModel::undoPendingChanged);
}
// Analyses.
void BrowserModel::setSuggestions(EntryList value) {
  assign(suggestions_, std::move(value), &BrowserModel::suggestionsChanged);
}
void BrowserModel::setDuplicateGroups(DuplicateGroupList value) {
  assign(duplicateGroups_, std::move(value), &BrowserModel::duplicateGroupsChanged);
}
void BrowserModel::setDuplicateScanning(bool value) {
  assign(duplicateScanning_, std::move(value), &BrowserModel::duplicateScanningChanged);
}
void BrowserModel::setDuplicateProgress(QString value) {
  assign(duplicateProgress_, std::move(value), &BrowserModel::duplicateProgressChanged);
}
void BrowserModel::setSnapshots(SnapshotList value) {
  assign(snapshots_, std::move(value), &BrowserModel::snapshotsChanged);
}
void BrowserModel::setGrowthAlerts(GrowthAlertList value) {
  assign(growthAlerts_, std::move(value), &BrowserModel::growthAlertsChanged);
}
void BrowserModel::setCleanupReports(CleanupReportList value) {
  assign(cleanupReports_, std::move(value), &BrowserModel::cleanupReportsChanged);
}
void BrowserModel::setLocalSnapshots(platform::SnapshotListing listing) {
  assign(localSnapshots_, std::move(listing), &BrowserModel::localSnapshotsChanged);
}
// A null pointer drops the figures, after which freeableOf returns nothing for any entry.
void BrowserModel::setFreeable(std::shared_ptr<const FreeableFigures> figures) {
  assign(freeable_, std::move(figures), &BrowserModel::freeableChanged);
}

// The figures count only when complete and made for the tree now shown, which is checked by
// comparing their root with the first entry of the trail. The order of the tests matters: the
// pointer is checked before it is used, and the trail is known not to be empty before front() is
// called.
std::optional<Freeable> BrowserModel::freeableOf(const Entry& entry) const {
  if (!freeable_ || !freeable_->complete() || trail_.empty() || !entry.valid() ||
      !freeable_->root().sameNode(trail_.front()))
    return std::nullopt;
  return freeable_->find(entry);
}

// One entry without figures voids the whole sum, so a partial total never passes for the full one:
// atLeast values of 10 and 5 give 15, but a third entry with no figures gives nullopt. An empty
// list yields a default Freeable, not nullopt.
std::optional<Freeable> BrowserModel::freeableOf(const EntryList& entries) const {
  Freeable sum;
  for (const Entry& entry : entries) {
    const std::optional<Freeable> one = freeableOf(entry);
    if (!one) return std::nullopt;
    sum.atLeast += one->atLeast;
    sum.likely += one->likely;
    sum.unknown += one->unknown;
    sum.snapshots += one->snapshots;
  }
  return sum;
}

void BrowserModel::measureFreeSpace() {
  assertMainThread();
  const std::string home = platform::homeDirectory();
  // A capacity function among the services takes precedence over the platform's own reading; both
  // are asked about the volume that holds the home folder.
  const platform::VolumeCapacity capacity =
      services_.capacity ? services_.capacity(home) : platform::readVolumeCapacity(home);
  // The volmira:: prefix is needed because the member purgeableBytes() hides the free function of
  // that name. The cast gives the value the member's exact type, as assign deduces one T from both
  // arguments.
  assign(purgeableBytes_, static_cast<qint64>(volmira::purgeableBytes(capacity)), &BrowserModel::purgeableBytesChanged);
}
// Notices, dialogs and preferences.
void BrowserModel::setNotice(QString value) { assign(notice_, std::move(value), &BrowserModel::noticeChanged); }
// Passing false closes the alert without advancing the queue; only dismissNotice brings up the
// next message.
void BrowserModel::setShowNotice(bool value) {
  assign(showNotice_, std::move(value), &BrowserModel::showNoticeChanged);
}
void BrowserModel::setShowAbout(bool value) { assign(showAbout_, std::move(value), &BrowserModel::showAboutChanged); }
void BrowserModel::setShowPrivacy(bool value) {
  assign(showPrivacy_, std::move(value), &BrowserModel::showPrivacyChanged);
}
// Changes the model's value alone and writes no preference, although the constructor reads it from
// one; a caller that wants the choice to last must store it too.
void BrowserModel::setAnalyticsConsent(bool value) {
  assign(analyticsConsent_, std::move(value), &BrowserModel::analyticsConsentChanged);
}
void BrowserModel::setReportedGB(QString value) {
  assign(reportedGB_, std::move(value), &BrowserModel::reportedGBChanged);
}
void BrowserModel::setShowFullDiskAccess(bool value) {
  assign(showFullDiskAccess_, std::move(value), &BrowserModel::showFullDiskAccessChanged);
}
void BrowserModel::setFullDiskAccessSettingsOpened(bool value) {
  assign(fullDiskAccessSettingsOpened_, std::move(value), &BrowserModel::fullDiskAccessSettingsOpenedChanged);
}
void BrowserModel::setFullDiskAccessStillRefused(bool value) {
  assign(fullDiskAccessStillRefused_, std::move(value), &BrowserModel::fullDiskAccessStillRefusedChanged);
}

// As with the consent, storing the list in the preferences is left to the caller.
void BrowserModel::setLeftOutFolders(StringList value) {
  assign(leftOutFolders_, std::move(value), &BrowserModel::leftOutFoldersChanged);
}
// Also announces readOnly, which is not derived from this text but asked of ScanFiles. Its
// showingFile() must therefore already give the new answer when this is called, or views will read
// the old one and get no further signal from here.
void BrowserModel::setOpenedScan(QString value) {
  assign(openedScan_, std::move(value), &BrowserModel::openedScanChanged);
}

}  // namespace volmira
