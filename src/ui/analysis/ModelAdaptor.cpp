/*
 * Keeps a page adaptor attached to one model at a time. A bridge, a direct setModel() or the
 * fallback at component completion all lead to follow(), which swaps the connections and then
 * announces the subclass's properties.
 */
#include "ui/analysis/ModelAdaptor.h"

#include <QList>
#include <QMetaMethod>
#include <QMetaProperty>

namespace volmira::ui {

void ModelAdaptor::setBridge(ModelBridge* bridge) {
  if (bridge_ == bridge) return;
  bridge_ = bridge;
  emit bridgeChanged();
  follow(bridge ? &bridge->core() : nullptr);
}

void ModelAdaptor::setModel(BrowserModel* model) { follow(model); }

void ModelAdaptor::componentComplete() {
  // A model set before completion wins over the engine's bridge.
  if (!model_) follow(ModelBridge::modelFor(this));
}

void ModelAdaptor::follow(BrowserModel* model) {
  if (model_ == model) return;
  // Without this, signals of the former model would still reach the adaptor.
  if (model_) disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  if (model_) connectModel(*model_);
  // Comes last, so that handlers reading a property already see the new model.
  refreshAll();
}

void ModelAdaptor::refreshAll() {
  // Each signal once, however many properties it notifies, in declaration order.
  const QMetaObject* meta = metaObject();
  QList<int> emitted;
  // Starts after ModelAdaptor's own and inherited properties, which do not depend on the model.
  for (int i = staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
    const QMetaMethod signal = meta->property(i).notifySignal();
    if (!signal.isValid() || emitted.contains(signal.methodIndex())) continue;
    emitted.append(signal.methodIndex());
    signal.invoke(this, Qt::DirectConnection);
  }
}

void ListAdaptor::connectModel(BrowserModel& model) {
  for (ModelSignal refresher : refreshers_) connect(&model, refresher, this, &ListAdaptor::rowsChanged);
}

}  // namespace volmira::ui
