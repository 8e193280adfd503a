#pragma once
// What the model's operation families reach beyond the model's public
// surface: the setters of the properties that keep an invariant with work in
// flight (busy, scanning, operations) and the journal the file operations
// share. Only the families' own .cpp files include this.
#include <QPointer>
#include <functional>
#include <memory>

#include "model/BrowserModel.h"
#include "model/FileBatch.h"
#include "model/MainThread.h"
#include "model/ScanSession.h"

namespace volmira {

struct ModelInternals {
  static void setBusy(BrowserModel& model, bool value) { model.setBusy(value); }
  static void setScanning(BrowserModel& model, bool value) { model.setScanning(value); }
  static void setOperations(BrowserModel& model, OperationList value) { model.setOperations(std::move(value)); }

  // The file operations' journal and their worker.
  static OperationLog& operationLog(BrowserModel& model) { return *model.operationLog_; }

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
      model->scanSession().scan(false);
    };
  }
};

}  // namespace volmira
