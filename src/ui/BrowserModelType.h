#pragma once
// BrowserModel as QML sees it: the singleton `BrowserModel`, the window's
// engine's one model, whose plain-typed properties the views read and assign
// directly. Values that need converting go through AppModel (ModelBridge).
#include <QObject>
#include <QQmlEngine>

#include "model/BrowserModel.h"

namespace volmira::ui {

struct BrowserModelType {
  Q_GADGET
  QML_FOREIGN(volmira::BrowserModel)
  QML_NAMED_ELEMENT(BrowserModel)
  QML_SINGLETON

 public:
  // The model of the bridge installed in `engine` (ModelBridge::install).
  static BrowserModel* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

}  // namespace volmira::ui
