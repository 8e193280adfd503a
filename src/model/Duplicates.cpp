// The duplicate comparison over the whole current tree, on a worker.
#include "model/Duplicates.h"

#include <QLocale>

#include <algorithm>

#include "model/BrowserModel.h"
#include "model/MainThread.h"

namespace volmira {

Duplicates::Duplicates(BrowserModel& model) : ModelFamily(model), control_(std::make_shared<StopFlag>()) {}

Duplicates::~Duplicates() { control_->stop(); }

bool Duplicates::leavesCopies(const EntryList& items) const {
  return std::all_of(model_.duplicateGroups().begin(), model_.duplicateGroups().end(),
                     [&](const DuplicateGroup& group) { return group.hasCopy(items); });
}

void Duplicates::reset() {
  control_->stop();
  control_ = std::make_shared<StopFlag>();
  model_.setDuplicateScanning(false);
  model_.setDuplicateGroups({});
  model_.setDuplicateProgress(QString());
}

void Duplicates::start() {
  if (model_.trail().empty()) return;
  if (model_.duplicateScanning() || !model_.idle()) return;
  Entry root = model_.trail().front();
  control_->stop();
  StopFlagRef control = std::make_shared<StopFlag>();
  control_ = control;
  model_.setDuplicateScanning(true);
  model_.setDuplicateProgress(QStringLiteral("Grouping files by size…"));
  QPointer<BrowserModel> model(&model_);
  // The model owns this family, so it lives as long as `model` does.
  Duplicates* duplicates = this;
  runUtility(
      [model, duplicates, control, root] {
        auto groups = std::make_shared<DuplicateGroupList>(
            findDuplicates(root, *control, [model, duplicates, control](int64_t done, int64_t total) {
              postToModel(model, [duplicates, control, done, total](BrowserModel& m) {
                if (duplicates->control_ != control || !m.duplicateScanning() || control->stopped()) return;
                QLocale locale;
                m.setDuplicateProgress(QStringLiteral("Comparing ") + locale.toString(static_cast<qlonglong>(done)) +
                                       QStringLiteral(" of ") + locale.toString(static_cast<qlonglong>(total)) +
                                       QStringLiteral(" files…"));
              });
            }));
        postToModel(model, [duplicates, control, groups](BrowserModel& m) {
          if (duplicates->control_ != control) return;
          m.setDuplicateScanning(false);
          if (control->stopped()) {
            m.setDuplicateProgress(QStringLiteral("Duplicate scan cancelled."));
            return;
          }
          m.setDuplicateGroups(std::move(*groups));
          m.setDuplicateProgress(QStringLiteral("Comparison complete."));
        });
      },
      [model, duplicates, control] {
        if (!model || duplicates->control_ != control) return;
        model->setDuplicateScanning(false);
        model->setDuplicateProgress(QStringLiteral("Comparison failed."));
        model->notify(QString::fromUtf8(kBackgroundFailureNotice));
      });
}

void Duplicates::cancel() { control_->stop(); }

}  // namespace volmira
