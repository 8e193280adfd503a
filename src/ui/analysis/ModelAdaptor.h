#pragma once
// Base of the page adaptors: finds the model through the bridge (set as
// `bridge: AppModel`, or the engine's bridge when left unset), lets the
// subclass connect to each model it follows and, with every new model,
// emits the change signal of each of the subclass's properties. Subclasses name it in full
// (volmira::ui::ModelAdaptor): Qt 6.4's type registrar records a base as
// written, and qmllint finds only the full name.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>

#include <initializer_list>
#include <vector>

#include "model/BrowserModel.h"
#include "ui/ModelBridge.h"

namespace volmira::ui {

class ModelAdaptor : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ANONYMOUS
  Q_PROPERTY(volmira::ui::ModelBridge* bridge READ bridge WRITE setBridge NOTIFY bridgeChanged)

 public:
  explicit ModelAdaptor(QObject* parent = nullptr) : QObject(parent) {}

  ModelBridge* bridge() const { return bridge_; }
  void setBridge(ModelBridge* bridge);
  // Follows `model` directly (tests, or C++ owners without a bridge).
  void setModel(BrowserModel* model);
  BrowserModel* model() const { return model_; }

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void bridgeChanged();

 protected:
  // Connect the model's change signals (with `this` as context); called with
  // every new model. Old connections are dropped before.
  virtual void connectModel(BrowserModel&) {}

 private:
  void follow(BrowserModel* model);
  void refreshAll();

  QPointer<ModelBridge> bridge_;
  QPointer<BrowserModel> model_;
};

// Base of the adaptors whose page is one list: `rows`, built on read from the
// model, and whether it is `empty`, both notified by `rowsChanged`, which the
// model signals the subclass names relay.
class ListAdaptor : public volmira::ui::ModelAdaptor {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
  Q_PROPERTY(bool empty READ empty NOTIFY rowsChanged)

 public:
  using ModelSignal = void (BrowserModel::*)();

  QVariantList rows() const { return model() ? rowsOf(*model()) : QVariantList(); }
  bool empty() const { return !model() || emptyIn(*model()); }

 signals:
  void rowsChanged();

 protected:
  ListAdaptor(std::initializer_list<ModelSignal> refreshers, QObject* parent)
      : ModelAdaptor(parent), refreshers_(refreshers) {}

  virtual QVariantList rowsOf(BrowserModel& model) const = 0;
  // Where the rows are costly to build, a cheaper test of whether there are any.
  virtual bool emptyIn(BrowserModel& model) const { return rowsOf(model).isEmpty(); }
  // Relays the refreshers; a subclass with more properties connects them after.
  void connectModel(BrowserModel& model) override;

 private:
  std::vector<ModelSignal> refreshers_;
};

}  // namespace volmira::ui
