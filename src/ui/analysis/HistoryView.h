#pragma once
// The History page's values: the picker (every snapshot, newest first), the
// chart (the last 12, oldest first), the chosen snapshot and what grew.
#include <QVariantList>

#include "ui/analysis/ModelAdaptor.h"

namespace volmira::ui {

inline constexpr int kChartedSnapshots = 12;
inline constexpr int kListedGrowth = 50;

class HistoryView : public volmira::ui::ModelAdaptor {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int snapshotCount READ snapshotCount NOTIFY historyChanged)
  // Shown only when the chart cannot reach every snapshot.
  Q_PROPERTY(bool pickerShown READ pickerShown NOTIFY historyChanged)
  // {id, text} per snapshot, newest first.
  Q_PROPERTY(QVariantList pickerItems READ pickerItems NOTIFY historyChanged)
  Q_PROPERTY(int pickerIndex READ pickerIndex NOTIFY historyChanged)
  // {id, label, tooltip, fraction (total ÷ scale), chosen} for the charted snapshots.
  Q_PROPERTY(QVariantList bars READ bars NOTIFY historyChanged)
  Q_PROPERTY(QString chosenId READ chosenId NOTIFY historyChanged)
  Q_PROPERTY(QString chosenTotalText READ chosenTotalText NOTIFY historyChanged)
  Q_PROPERTY(bool hasPrevious READ hasPrevious NOTIFY historyChanged)
  Q_PROPERTY(QString growthHeadline READ growthHeadline NOTIFY historyChanged)
  // {name, increaseText} for the first 50 items that grew.
  Q_PROPERTY(QVariantList growth READ growth NOTIFY historyChanged)

 public:
  using ModelAdaptor::ModelAdaptor;

  int snapshotCount() const;
  bool pickerShown() const { return snapshotCount() > kChartedSnapshots; }
  QVariantList pickerItems() const;
  int pickerIndex() const;
  QVariantList bars() const;
  QString chosenId() const;
  QString chosenTotalText() const;
  bool hasPrevious() const;
  QString growthHeadline() const;
  QVariantList growth() const;

  // Makes the snapshot with this id the chosen one.
  Q_INVOKABLE void choose(const QString& id);

 signals:
  void historyChanged();

 protected:
  void connectModel(BrowserModel& model) override;
};

}  // namespace volmira::ui
