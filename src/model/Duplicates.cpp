// The duplicate comparison over the whole current tree, on a worker.
#include <QLocale>

#include <algorithm>

#include "model/BrowserModel.h"
#include "model/MainThread.h"

namespace volmira {

bool BrowserModel::leavesDuplicateCopies(const EntryList& items) const {
  return std::all_of(duplicateGroups_.begin(), duplicateGroups_.end(),
                     [&](const DuplicateGroup& group) { return group.hasCopy(items); });
}

void BrowserModel::startDuplicates() {
  assertMainThread();
  if (trail_.empty()) return;
  if (duplicateScanning_ || scanning_ || busy_) return;
  Entry root = trail_.front();
  duplicateControl_->stop();
  ScanStateRef control = std::make_shared<ScanState>();
  duplicateControl_ = control;
  setDuplicateScanning(true);
  setDuplicateProgress(QStringLiteral("Grouping files by size…"));
  QPointer<BrowserModel> model(this);
  runUtility([model, control, root] {
    auto groups = std::make_shared<DuplicateGroupList>(findDuplicates(root, *control, [model, control](int64_t done, int64_t total) {
      postToModel(model, [control, done, total](BrowserModel& m) {
        if (m.duplicateControl_ != control || !m.duplicateScanning_ || control->stopped()) return;
        QLocale locale;
        m.setDuplicateProgress(QStringLiteral("Comparing ") + locale.toString(static_cast<qlonglong>(done)) +
                               QStringLiteral(" of ") + locale.toString(static_cast<qlonglong>(total)) +
                               QStringLiteral(" files…"));
      });
    }));
    postToModel(model, [control, groups](BrowserModel& m) {
      if (m.duplicateControl_ != control) return;
      m.setDuplicateScanning(false);
      if (control->stopped()) {
        m.setDuplicateProgress(QStringLiteral("Duplicate scan cancelled."));
        return;
      }
      m.setDuplicateGroups(std::move(*groups));
      m.setDuplicateProgress(QStringLiteral("Comparison complete."));
    });
  });
}

void BrowserModel::cancelDuplicates() {
  assertMainThread();
  duplicateControl_->stop();
}

}  // namespace volmira
