#include "ui/analysis/ModelAdaptor.h"

namespace volmira::ui {

void ModelAdaptor::setBridge(ModelBridge* bridge) {
  if (bridge_ == bridge) return;
  bridge_ = bridge;
  emit bridgeChanged();
  follow(bridge ? &bridge->core() : nullptr);
}

void ModelAdaptor::setModel(BrowserModel* model) { follow(model); }

void ModelAdaptor::componentComplete() {
  if (!model_) follow(ModelBridge::modelFor(this));
}

void ModelAdaptor::follow(BrowserModel* model) {
  if (model_ == model) return;
  if (model_) disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  if (model_) connectModel(*model_);
  refreshAll();
}

}  // namespace volmira::ui
