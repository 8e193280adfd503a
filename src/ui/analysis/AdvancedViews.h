#pragma once
// The Advanced page's lists: app storage groups (with the expanded one's
// items), growth alerts and cleanup reports, with the operations their rows call.
#include "ui/analysis/ModelAdaptor.h"

namespace volmira::ui {

// Rows {kind: "group", key, id, name, sizeText, expanded} and, under the
// expanded group, {kind: "entry", key, entry}.
class AppStorageView : public volmira::ui::ListAdaptor {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit AppStorageView(QObject* parent = nullptr);

  // Opens the group, or closes it when it is the open one.
  Q_INVOKABLE void toggle(const QString& groupId);

 protected:
  QVariantList rowsOf(BrowserModel& model) const override;
  bool emptyIn(BrowserModel& model) const override;
};

// Rows {id, name, detail: "+<size> · <date>"}, newest first.
class GrowthAlertsView : public volmira::ui::ListAdaptor {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit GrowthAlertsView(QObject* parent = nullptr);

  Q_INVOKABLE void dismiss(const QString& id);

 protected:
  QVariantList rowsOf(BrowserModel& model) const override;
};

// Rows {id, dateText, summary, changeText, measuredText ("" when never measured)}, newest first.
class CleanupReportsView : public volmira::ui::ListAdaptor {
  Q_OBJECT
  QML_ELEMENT
  // "About <size> is purgeable: …" where the system frees space on its own, with
  // the scanned files macOS marks purgeable beside it; else "".
  Q_PROPERTY(QString purgeableText READ purgeableText NOTIFY purgeableChanged)

 public:
  explicit CleanupReportsView(QObject* parent = nullptr);

  QString purgeableText() const;
  Q_INVOKABLE void remeasure(const QString& id);
  Q_INVOKABLE void measureFreeSpace();

 signals:
  void purgeableChanged();

 protected:
  QVariantList rowsOf(BrowserModel& model) const override;
  void connectModel(BrowserModel& model) override;
};

}  // namespace volmira::ui
