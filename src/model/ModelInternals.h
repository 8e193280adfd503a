#pragma once
// What the model's operation families reach beyond the model's public
// surface: the setters of the properties that keep an invariant with work in
// flight (busy, scanning, operations) and the other families. Only the
// families' own .cpp files include this.
#include <QPointer>
#include <functional>
#include <memory>

#include "model/BrowserModel.h"
#include "model/FileBatch.h"
#include "model/MainThread.h"

namespace volmira {

struct ModelInternals {
  static void setBusy(BrowserModel& model, bool value) { model.setBusy(value); }
  static void setScanning(BrowserModel& model, bool value) { model.setScanning(value); }
  static void setOperations(BrowserModel& model, OperationList value) { model.setOperations(std::move(value)); }

  // The one writer of a new tree.
  static Navigation& navigation(BrowserModel& model) { return model.navigation_; }
  static History& history(BrowserModel& model) { return model.history_; }
  static Duplicates& duplicates(BrowserModel& model) { return model.duplicates_; }
  static ScanFiles& scanFiles(BrowserModel& model) { return model.scanFiles_; }
  static ScanSession& scanSession(BrowserModel& model) { return model.scanSession_; }
  // The file operations' journal and their worker.
  static OperationLog& operationLog(BrowserModel& model) { return model.operationLog_; }

  // The failure step of a file operation's job: ends its batch (what moved
  // before the failure is in the journal, taken in at the next start), lifts
  // busy, tells the user and rescans.
  static std::function<void()> fileOperationFailed(QPointer<BrowserModel> model,
                                                   std::shared_ptr<FileBatch> batch = nullptr) {
    return [model, batch] {
      if (batch) batch->finish();
      if (!model) return;
      setBusy(*model, false);
      model->notify(QString::fromUtf8(kBackgroundFailureNotice));
      model->scan(false);
    };
  }
};

}  // namespace volmira
