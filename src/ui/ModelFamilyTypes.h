#pragma once
// The model's operation families as QML sees them: singletons named after
// their classes (Navigation.back(), ScanSession.scan(), …), each the family of
// the window's engine's one model. Their invokables are the operations that
// take no entries or records; AppModel (ModelBridge) converts the others.
#include <QObject>
#include <QQmlEngine>

#include "model/AccessCheck.h"
#include "model/Duplicates.h"
#include "model/Inspection.h"
#include "model/Navigation.h"
#include "model/ScanFiles.h"
#include "model/ScanSession.h"
#include "model/Transfers.h"
#include "model/TrashOperations.h"
#include "model/UsageReporting.h"

namespace volmira::ui {

struct NavigationType {
  Q_GADGET
  QML_FOREIGN(volmira::Navigation)
  QML_NAMED_ELEMENT(Navigation)
  QML_SINGLETON

 public:
  static Navigation* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

struct ScanSessionType {
  Q_GADGET
  QML_FOREIGN(volmira::ScanSession)
  QML_NAMED_ELEMENT(ScanSession)
  QML_SINGLETON

 public:
  static ScanSession* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

struct AccessCheckType {
  Q_GADGET
  QML_FOREIGN(volmira::AccessCheck)
  QML_NAMED_ELEMENT(AccessCheck)
  QML_SINGLETON

 public:
  static AccessCheck* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

struct DuplicatesType {
  Q_GADGET
  QML_FOREIGN(volmira::Duplicates)
  QML_NAMED_ELEMENT(Duplicates)
  QML_SINGLETON

 public:
  static Duplicates* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

struct TrashOperationsType {
  Q_GADGET
  QML_FOREIGN(volmira::TrashOperations)
  QML_NAMED_ELEMENT(TrashOperations)
  QML_SINGLETON

 public:
  static TrashOperations* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

struct TransfersType {
  Q_GADGET
  QML_FOREIGN(volmira::Transfers)
  QML_NAMED_ELEMENT(Transfers)
  QML_SINGLETON

 public:
  static Transfers* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

struct InspectionType {
  Q_GADGET
  QML_FOREIGN(volmira::Inspection)
  QML_NAMED_ELEMENT(Inspection)
  QML_SINGLETON

 public:
  static Inspection* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

struct UsageReportingType {
  Q_GADGET
  QML_FOREIGN(volmira::UsageReporting)
  QML_NAMED_ELEMENT(UsageReporting)
  QML_SINGLETON

 public:
  static UsageReporting* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

struct ScanFilesType {
  Q_GADGET
  QML_FOREIGN(volmira::ScanFiles)
  QML_NAMED_ELEMENT(ScanFiles)
  QML_SINGLETON

 public:
  static ScanFiles* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

}  // namespace volmira::ui
