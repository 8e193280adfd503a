/*
 * Hands QML the model's own operation families: each create() names one BrowserModel accessor, and
 * a shared helper finds the engine's model and returns the object that accessor refers to.
 */
#include "ui/ModelFamilyTypes.h"

#include "model/BrowserModel.h"
#include "ui/ModelBridge.h"

namespace volmira::ui {

namespace {
// The family of the engine's model, kept by the model (never by the engine).
template <typename Family>
Family* familyOf(QQmlEngine* engine, Family& (BrowserModel::*family)()) {
  BrowserModel* model = ModelBridge::modelFor(engine);
  // Without a model the null passes straight out through create(), and QML gets no object for that
  // singleton.
  if (!model) return nullptr;
  Family* found = &(model->*family)();
  // Must precede the return: an engine takes ownership of a singleton from create() unless told
  // otherwise, and would delete an object the model still holds.
  QJSEngine::setObjectOwnership(found, QJSEngine::CppOwnership);
  return found;
}
}  // namespace

// The engine calls this once and keeps the pointer, so the model has to outlive QML's use of it.
Navigation* NavigationType::create(QQmlEngine* engine, QJSEngine*) {
  return familyOf<Navigation>(engine, &BrowserModel::navigation);
}

ScanSession* ScanSessionType::create(QQmlEngine* engine, QJSEngine*) {
  return familyOf<ScanSession>(engine, &BrowserModel::scanSession);
}

AccessCheck* AccessCheckType::create(QQmlEngine* engine, QJSEngine*) {
  return familyOf<AccessCheck>(engine, &BrowserModel::accessCheck);
}

Duplicates* DuplicatesType::create(QQmlEngine* engine, QJSEngine*) {
  return familyOf<Duplicates>(engine, &BrowserModel::duplicates);
}

TrashOperations* TrashOperationsType::create(QQmlEngine* engine, QJSEngine*) {
  return familyOf<TrashOperations>(engine, &BrowserModel::trashOperations);
}

Transfers* TransfersType::create(QQmlEngine* engine, QJSEngine*) {
  return familyOf<Transfers>(engine, &BrowserModel::transfers);
}

Inspection* InspectionType::create(QQmlEngine* engine, QJSEngine*) {
  return familyOf<Inspection>(engine, &BrowserModel::inspection);
}

UsageReporting* UsageReportingType::create(QQmlEngine* engine, QJSEngine*) {
  return familyOf<UsageReporting>(engine, &BrowserModel::usageReporting);
}

// The accessor must return a non-const ScanFiles&; another type does not compile.
ScanFiles* ScanFilesType::create(QQmlEngine* engine, QJSEngine*) {
  return familyOf<ScanFiles>(engine, &BrowserModel::scanFiles);
}

}  // namespace volmira::ui
