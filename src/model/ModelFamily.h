#pragma once
// What every operation family shares: the model that owns it, and the way its
// operations are stated and entered.
//
// A family's header is where its operations are declared and their contracts
// written, one line each (or two): what the operation needs (most ignore the
// call unless the model is idle()), what it changes, and whether it ends in a
// scan; every change notifies through the model's property. Operations run on
// the main thread and say so first (assertMainThread). The window calls the
// families directly: QML those without entries or records (Q_INVOKABLE, on
// the family's singleton of the Volmira module, ui/ModelFamilyTypes.h),
// AppModel the others, converting their arguments. Every caller reaches a
// family through the model's accessor (BrowserModel::navigation(), …).
#include <QObject>

namespace volmira {

class BrowserModel;

class ModelFamily : public QObject {
 public:
  explicit ModelFamily(BrowserModel& model) : model_(model) {}

 protected:
  // Where each operation starts: the model and its families live on the main thread.
  void assertMainThread() const;

  BrowserModel& model_;
};

}  // namespace volmira
