// The duplicate comparison over the whole current tree, on a worker.
#include "model/Duplicates.h"

#include <QLocale>

#include <algorithm>

#include "model/BrowserModel.h"
#include "model/MainThread.h"

namespace volmira {

namespace {
// Reading a file kept in iCloud downloads it, so the comparison opens none.
QString inCloudLeftOutText(int64_t count) {
  // The text is appended to "Comparison complete.", so each form starts with a space, and zero or
  // less adds nothing.
  if (count <= 0) return {};
  if (count == 1) return QStringLiteral(" 1 file kept in iCloud, not on this Mac, was left out.");
  return QStringLiteral(" %1 files kept in iCloud, not on this Mac, were left out.").arg(count);
}
}  // namespace

// The flag exists from the start, so control_ is never null and every stop() can go unchecked.
Duplicates::Duplicates(BrowserModel& model) : ModelFamily(model), control_(std::make_shared<StopFlag>()) {}

// A worker may still be running here; it holds its own reference to the flag, so it can go on
// reading it afterwards.
Duplicates::~Duplicates() { control_->stop(); }

bool Duplicates::leavesCopies(const EntryList& items) const {
  // With no groups this is true, since nothing could lose its last copy.
  return std::all_of(model_.duplicateGroups().begin(), model_.duplicateGroups().end(),
                     [&](const DuplicateGroup& group) { return group.hasCopy(items); });
}

void Duplicates::reset() {
  // The old flag must be stopped before it is replaced, because afterwards nothing here can reach
  // it. The new flag also makes the old run's posted results fail their comparison with control_.
  control_->stop();
  control_ = std::make_shared<StopFlag>();
  model_.setDuplicateScanning(false);
  model_.setDuplicateGroups({});
  model_.setDuplicateProgress(QString());
}

void Duplicates::start() {
  assertMainThread();
  if (model_.refusedWhileReadOnly()) return;
  if (model_.trail().empty()) return;
  if (model_.duplicateScanning() || !model_.idle()) return;
  Entry root = model_.trail().front();
  control_->stop();
  StopFlagRef control = std::make_shared<StopFlag>();
  // The flag doubles as the identity of this run: the callbacks compare their own copy with
  // control_ to see whether they are still current.
  control_ = control;
  model_.setDuplicateScanning(true);
  model_.setDuplicateProgress(QStringLiteral("Grouping files by size…"));
  QPointer<BrowserModel> model(&model_);
  // The model owns this family, so it lives as long as `model` does.
  Duplicates* duplicates = this;
  runUtility(
      [model, duplicates, control, root] {
        DuplicatesLeftOut leftOut;
        // Shared, so that the list is not copied along with the closure that carries it to the
        // main thread.
        auto groups = std::make_shared<DuplicateGroupList>(findDuplicates(
            root, *control,
            [model, duplicates, control](int64_t done, int64_t total) {
              postToModel(model, [duplicates, control, done, total](BrowserModel& m) {
                // A progress call may still be queued when the run is cancelled or replaced, and
                // must not overwrite the later text.
                if (duplicates->control_ != control || !m.duplicateScanning() || control->stopped()) return;
                QLocale locale;
                m.setDuplicateProgress(QStringLiteral("Comparing ") + locale.toString(static_cast<qlonglong>(done)) +
                                       QStringLiteral(" of ") + locale.toString(static_cast<qlonglong>(total)) +
                                       QStringLiteral(" files…"));
              });
            },
            DuplicateSearchOptions{}, &leftOut));
        postToModel(model, [duplicates, control, groups, leftOut](BrowserModel& m) {
          if (duplicates->control_ != control) return;
          m.setDuplicateScanning(false);
          // A cancelled run drops what it found; groups from an earlier comparison stay in the
          // model.
          if (control->stopped()) {
            m.setDuplicateProgress(QStringLiteral("Duplicate scan cancelled."));
            return;
          }
          m.setDuplicateGroups(std::move(*groups));
          m.setDuplicateProgress(QStringLiteral("Comparison complete.") + inCloudLeftOutText(leftOut.inCloud));
        });
      },
      [model, duplicates, control] {
        // The model is tested first, because `duplicates` is gone once the model is.
        if (!model || duplicates->control_ != control) return;
        model->setDuplicateScanning(false);
        model->setDuplicateProgress(QStringLiteral("Comparison failed."));
        model->notify(QString::fromUtf8(kBackgroundFailureNotice));
      });
}

void Duplicates::cancel() {
  assertMainThread();
  // Unlike reset(), this keeps the flag in control_, so the run's end still counts as current and
  // can clear duplicateScanning.
  control_->stop();
}

}  // namespace volmira
