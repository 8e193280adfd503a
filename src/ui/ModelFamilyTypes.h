#pragma once
// The model's operation families as QML sees them: singletons named after
// their classes (Navigation.back(), ScanSession.scan(), …), each the family of
// the window's engine's one model. Their invokables are the operations that
// take no entries or records; AppModel (ModelBridge) converts the others.
#include <QObject>
#include <QQmlEngine>

#include "model/AccessCheck.h"
#include "model/BrowserModel.h"
#include "model/Duplicates.h"
#include "model/Inspection.h"
#include "model/Navigation.h"
#include "model/ScanFiles.h"
#include "model/ScanSession.h"
#include "model/Transfers.h"
#include "model/TrashOperations.h"
#include "model/UsageReporting.h"
#include "ui/ModelBridge.h"

namespace volmira::ui {

// The family of the engine's model, kept by the model (never by the engine).
template <typename Family>
Family* familyOf(QQmlEngine* engine, Family& (BrowserModel::*family)()) {
  BrowserModel* model = ModelBridge::modelFor(engine);
  if (!model) return nullptr;
  Family* found = &(model->*family)();
  QJSEngine::setObjectOwnership(found, QJSEngine::CppOwnership);
  return found;
}

// The singleton `Family` of the module: BrowserModel::accessor() of the engine's model.
#define VOLMIRA_FAMILY_SINGLETON(Family, accessor)              \
  struct Family##Type {                                         \
    Q_GADGET                                                    \
    QML_FOREIGN(volmira::Family)                                \
    QML_NAMED_ELEMENT(Family)                                   \
    QML_SINGLETON                                               \
                                                                \
   public:                                                      \
    static Family* create(QQmlEngine* engine, QJSEngine*) {     \
      return familyOf<Family>(engine, &BrowserModel::accessor); \
    }                                                           \
  };

VOLMIRA_FAMILY_SINGLETON(Navigation, navigation)
VOLMIRA_FAMILY_SINGLETON(ScanSession, scanSession)
VOLMIRA_FAMILY_SINGLETON(AccessCheck, accessCheck)
VOLMIRA_FAMILY_SINGLETON(Duplicates, duplicates)
VOLMIRA_FAMILY_SINGLETON(TrashOperations, trashOperations)
VOLMIRA_FAMILY_SINGLETON(Transfers, transfers)
VOLMIRA_FAMILY_SINGLETON(Inspection, inspection)
VOLMIRA_FAMILY_SINGLETON(UsageReporting, usageReporting)
VOLMIRA_FAMILY_SINGLETON(ScanFiles, scanFiles)

#undef VOLMIRA_FAMILY_SINGLETON

}  // namespace volmira::ui
