#pragma once
// The Advanced page's lists: app storage groups (with the expanded one's
// items), growth alerts and cleanup reports, with the operations their rows call.
#include <QVariantList>

#include "ui/analysis/ModelAdaptor.h"

namespace volmira::ui {

class AppStorageView : public volmira::ui::ModelAdaptor {
  Q_OBJECT
  QML_ELEMENT
  // Rows {kind: "group", key, id, name, sizeText, expanded} and, under the
  // expanded group, {kind: "entry", key, entry}.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY groupsChanged)
  Q_PROPERTY(int groupCount READ groupCount NOTIFY groupsChanged)

 public:
  using ModelAdaptor::ModelAdaptor;

  QVariantList rows() const;
  int groupCount() const;
  // Opens the group, or closes it when it is the open one.
  Q_INVOKABLE void toggle(const QString& groupId);

 signals:
  void groupsChanged();

 protected:
  void connectModel(BrowserModel& model) override;
};

class GrowthAlertsView : public volmira::ui::ModelAdaptor {
  Q_OBJECT
  QML_ELEMENT
  // {id, name, detail: "+<size> · <date>"}, newest first.
  Q_PROPERTY(QVariantList alerts READ alerts NOTIFY alertsChanged)

 public:
  using ModelAdaptor::ModelAdaptor;

  QVariantList alerts() const;
  Q_INVOKABLE void dismiss(const QString& id);

 signals:
  void alertsChanged();

 protected:
  void connectModel(BrowserModel& model) override;
};

class CleanupReportsView : public volmira::ui::ModelAdaptor {
  Q_OBJECT
  QML_ELEMENT
  // {id, dateText, summary, changeText, measuredText ("" when never measured)}, newest first.
  Q_PROPERTY(QVariantList reports READ reports NOTIFY reportsChanged)
  // "About <size> is purgeable: …" where the system frees space on its own, with
  // the scanned files macOS marks purgeable beside it; else "".
  Q_PROPERTY(QString purgeableText READ purgeableText NOTIFY purgeableChanged)

 public:
  using ModelAdaptor::ModelAdaptor;

  QVariantList reports() const;
  QString purgeableText() const;
  Q_INVOKABLE void remeasure(const QString& id);
  Q_INVOKABLE void measureFreeSpace();

 signals:
  void reportsChanged();
  void purgeableChanged();

 protected:
  void connectModel(BrowserModel& model) override;
};

}  // namespace volmira::ui
