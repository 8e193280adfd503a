// One System Data scan at a time on a worker; a newer scan always wins.
#include "model/ScanSession.h"

#include <algorithm>

#include <QLocale>
#include "model/MainThread.h"
#include "model/ModelInternals.h"

#include "model/Duplicates.h"
#include "model/History.h"
#include "model/Navigation.h"
#include "model/ScanFiles.h"
#include "scan/DiskScanner.h"
#include "scan/sharing/SharingCheck.h"

namespace volmira {

namespace {

// Runs the scan on a worker, publishes its tree, and then has a second worker check that tree for
// shared blocks. Two stop flags keep these apart: state_ together with generation_ for the scan,
// sharingState_ for the check. The end of a scan drops itself if its generation is outdated,
// publishes nothing if it was stopped or failed, and otherwise hands its root and hard-linked
// names to checkSharing. Figures of the check reach the model in parts and then as a whole.
struct ScanOutcome {
  Entry root;
  int64_t count = 0;
  int64_t denied = 0;
  std::vector<std::string> deniedPaths;
  bool failed = false;  // memory ran out
  platform::SnapshotListing snapshots;
  std::vector<LinkedName> links;
  int64_t started = 0;  // Unix seconds
  std::vector<DiskScanner::LeftOut> leftOut;
};

// The real locations the estimate was scanned from.
std::vector<std::string> scannedLocations(const Entry& root) {
  std::vector<std::string> paths;
  std::vector<const Entry*> pending{&root};
  while (!pending.empty()) {
    const Entry* entry = pending.back();
    pending.pop_back();
    // Synthetic entries only group others, so the walk goes through them and stops at the first
    // real entry on each branch. A synthetic root holding /a and a group with /b gives /b, then
    // /a, since the last one pushed is taken first.
    if (!entry->isSynthetic()) {
      paths.push_back(entry->path());
      continue;
    }
    for (const Entry& child : entry->children()) pending.push_back(&child);
  }
  return paths;
}

StringList uniqueSorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

}  // namespace

ScanSession::ScanSession(BrowserModel& model) : ModelFamily(model), generation_(Uuid::random()) {}

// Stops both workers without waiting for them; they share ownership of the flags, which therefore
// outlive the session.
ScanSession::~ScanSession() {
  if (state_) state_->stop();
  if (sharingState_) sharingState_->stop();
}

void ScanSession::scan(bool manualSnapshot) {
  assertMainThread();
  ScanFiles& files = model_.scanFiles();
  // Without a live tree this call already starts a scan of its own, which the rest of this method
  // then replaces, so manualSnapshot still counts.
  if (files.showingFile()) files.backToThisMac();
  if (model_.busy()) return;
  model_.duplicates().reset();
  if (state_) state_->stop();
  if (sharingState_) sharingState_->stop();
  generation_ = Uuid::random();
  // The earlier worker keeps its own raised flag; clearing and reusing that one would let it run
  // on.
  state_ = std::make_shared<StopFlag>();
  ModelInternals::setScanning(model_, true);
  model_.setScanned(0);
  model_.setStatus(QStringLiteral("Scanning System Data…"));

  QPointer<BrowserModel> model(&model_);
  // The model owns this session, so it lives as long as `model` does.
  ScanSession* session = this;
  const Uuid generation = generation_;
  StopFlagRef state = state_;
  std::shared_ptr<platform::SnapshotLister> lister = model_.services().snapshots;
  // Read here on the main thread, so the worker has its own copy and a later change of the list
  // applies from the next scan.
  StringList leftOut = model_.leftOutFolders();
  runUtility(
      [model, session, generation, state, manualSnapshot, lister, leftOut] {
        DiskScanner scanner(state, [model, session, generation, state](int64_t count, const std::string&) {
          postToModel(model, [session, generation, state, count](BrowserModel& m) {
            if (session->generation_ == generation && m.scanning() && !state->stopped()) m.setScanned(count);
          });
        });
        scanner.setLeftOutFolders(leftOut);
        auto outcome = std::make_shared<ScanOutcome>();
        // Taken before the walk starts; setLastScan keeps it as the date an export carries.
        outcome->started = static_cast<int64_t>(unixSecondsFromDate(now()));
        // This call does the scanning, so it must come before the lines that read the scanner's
        // lists and counts.
        outcome->root = scanner.systemRoots();
        outcome->leftOut = scanner.leftOut();
        outcome->count = scanner.count();
        outcome->denied = scanner.denied();
        outcome->deniedPaths = scanner.deniedPaths();
        outcome->failed = scanner.failed();
        outcome->links = scanner.linkedNames();
        // Listing snapshots is pointless for a tree that will not be published.
        if (lister && !state->stopped() && !outcome->failed)
          outcome->snapshots = lister->list(scannedLocations(outcome->root));
        postToModel(model, [session, generation, state, outcome, manualSnapshot](BrowserModel& m) {
          // Must come first: when a newer scan has replaced this one, the scanning state, count
          // and status are already its own.
          if (session->generation_ != generation) return;
          ModelInternals::setScanning(m, false);
          m.setScanned(outcome->count);
          // A cancel wins even when the walk had finished before this callback ran.
          if (state->stopped()) {
            m.setStatus(QStringLiteral("Scan cancelled"));
            return;
          }
          if (outcome->failed) {
            // The previous tree stays; an incomplete one would distort growth and history.
            m.setStatus(QStringLiteral("Scan failed"));
            return;
          }
          m.setDenied(outcome->denied);
          m.setUnreadablePaths(uniqueSorted(std::move(outcome->deniedPaths)));
          m.navigation().publishTree(outcome->root);
          // Set only once the tree is published, so that the date and left-out folders of an
          // export match the tree it writes.
          m.scanFiles().setLastScan(outcome->started, std::move(outcome->leftOut));
          m.setLocalSnapshots(std::move(outcome->snapshots));
          m.history().trackGrowth(outcome->root);
          m.history().recordSnapshot(outcome->root, manualSnapshot);
          m.setStatus(QStringLiteral("Scan complete"));
          // Comes after the status is set, because the check shows its progress only over "Scan
          // complete" or its own earlier text.
          session->checkSharing(outcome->root, std::move(outcome->links));
        });
      },
      [model, session, generation] {
        // A scan that was replaced fails silently, as the newer one owns the scanning state.
        if (!model || session->generation_ != generation) return;
        ModelInternals::setScanning(*model, false);
        model->setStatus(QStringLiteral("Scan failed"));
        model->notify(QString::fromUtf8(kBackgroundFailureNotice));
      });
}

// Only raises the flags. The scan's posted end resets the scanning state and says that it was
// cancelled.
void ScanSession::cancel() {
  assertMainThread();
  if (state_) state_->stop();
  if (sharingState_) sharingState_->stop();
}

// links is taken by value because backToThisMac passes linkedNames(), which is links_ itself.
void ScanSession::checkSharing(const Entry& root, std::vector<LinkedName> links) {
  if (sharingState_) sharingState_->stop();
  sharingState_ = std::make_shared<StopFlag>();
  links_ = std::move(links);
  // Null means that no figures are known yet, unlike the empty figures set when the check fails.
  model_.setFreeable(nullptr);
  QPointer<BrowserModel> model(&model_);
  StopFlagRef state = sharingState_;
  SharingCheckOptions options;
  options.snapshots = model_.services().snapshots;
  options.progress = [model, state](int64_t checked) {
    postToModel(model, [state, checked](BrowserModel& m) {
      // Only after a scan: an inspection's or an operation's notice stays.
      const QString shown = m.status();
      // The first count replaces "Scan complete"; later ones find the previous count there, which
      // the prefix matches.
      if (!state->stopped() &&
          (shown == QStringLiteral("Scan complete") || shown.startsWith(QStringLiteral("Checking shared blocks"))))
        m.setStatus(QStringLiteral("Checking shared blocks… %1 files").arg(QLocale().toString(qint64(checked))));
    });
  };
  // Rows show the proven figure of each subtree as soon as it is read.
  options.partial = [model, state](FreeableFigures figures) {
    auto shared = std::make_shared<const FreeableFigures>(std::move(figures));
    postToModel(model, [state, shared](BrowserModel& m) {
      if (!state->stopped()) m.setFreeable(shared);
    });
  };
  std::vector<LinkedName> names = links_;
  runUtility(
      [model, state, root, names, options] {
        std::optional<FreeableFigures> figures = volmira::checkSharing(root, names, *state, options);
        // Without a result nothing is published, and partial figures already shown stay.
        if (!figures) return;
        auto shared = std::make_shared<const FreeableFigures>(std::move(*figures));
        postToModel(model, [state, shared](BrowserModel& m) {
          if (state->stopped()) return;
          m.setFreeable(shared);
          // Takes back only the check's own progress text; a status set by something else in the
          // meantime stays.
          if (m.status().startsWith(QStringLiteral("Checking shared blocks")))
            m.setStatus(QStringLiteral("Scan complete"));
        });
      },
      [model, state] {
        if (!model || state->stopped()) return;
        // Without figures every review promises nothing; the status says why.
        model->setFreeable(std::make_shared<const FreeableFigures>());
        model->setStatus(QStringLiteral("Shared blocks could not be checked"));
      });
}

void ScanSession::stopSharing() {
  if (sharingState_) sharingState_->stop();
}

void ScanSession::abandon() {
  if (!model_.scanning()) return;
  if (state_) state_->stop();
  // Unlike cancel, this outdates the run, so its end returns early. That end would have cleared
  // the scanning state, which is why the next line does it here.
  generation_ = Uuid::random();
  ModelInternals::setScanning(model_, false);
  model_.setStatus(QStringLiteral("Scan cancelled"));
}

// Looks only at the direct children of the shown root and compares whole paths; a location that is
// not among them gives 0.
int64_t ScanSession::systemRootBytes(const SystemRoot& root) const {
  if (model_.trail().empty()) return 0;
  const std::string location = systemRootLocation(root);
  for (const Entry& child : model_.trail().front().children())
    if (child.path() == location) return child.bytes();
  return 0;
}

}  // namespace volmira
