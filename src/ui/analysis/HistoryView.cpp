/*
 * Derives what the History page shows from the model's snapshot list and its selected snapshot.
 * Nothing is cached: each getter computes its value on read and returns an empty or neutral one
 * without a model. A choice made on the page goes through choose() into the model, whose change
 * signals come back as historyChanged, the one signal that all the properties share.
 */
#include "ui/analysis/HistoryView.h"

#include <algorithm>

#include "analysis/Snapshots.h"
#include "ui/EntryValue.h"
#include "ui/analysis/DisplayFormats.h"

namespace volmira::ui {
namespace {

QString idText(const StorageSnapshot& snapshot) { return QString::fromStdString(snapshot.id.text()); }

}  // namespace

int HistoryView::snapshotCount() const { return model() ? static_cast<int>(model()->snapshots().size()) : 0; }

QVariantList HistoryView::pickerItems() const {
  QVariantList items;
  if (!model()) return items;
  const SnapshotList& snapshots = availableSnapshots(model()->snapshots());
  // The model's list runs from oldest to newest, so walking it backwards puts the newest first.
  for (auto it = snapshots.rbegin(); it != snapshots.rend(); ++it)
    items.append(
        QVariantMap{{QStringLiteral("id"), idText(*it)}, {QStringLiteral("text"), abbreviatedDateTime(it->date)}});
  return items;
}

// Counts from the newest end: of 5 snapshots, position 4 gives index 0 and position 1 gives index
// 3. It is -1 when there is no model or no chosen snapshot.
int HistoryView::pickerIndex() const {
  if (!model()) return -1;
  std::optional<StorageSnapshot> chosen = chosenSnapshot(model()->snapshots(), model()->selectedSnapshot());
  if (!chosen) return -1;
  const SnapshotList& snapshots = model()->snapshots();
  // The test reads `i` before lowering it, so the unsigned counter visits 0 and then stops, and an
  // empty list never enters the body.
  for (size_t i = snapshots.size(); i-- > 0;)
    if (snapshots[i].id == chosen->id) return static_cast<int>(snapshots.size() - 1 - i);
  return -1;
}

QVariantList HistoryView::bars() const {
  QVariantList bars;
  if (!model()) return bars;
  const SnapshotList& snapshots = model()->snapshots();
  // With 15 snapshots the chart starts at position 3. The comparison comes first because the
  // unsigned subtraction would wrap for a shorter list.
  size_t first = snapshots.size() > kChartedSnapshots ? snapshots.size() - kChartedSnapshots : 0;
  // Starting at 1 keeps the division below defined when every total is 0. Totals of 50 and 200
  // give a scale of 200 and fractions of 0.25 and 1.
  int64_t scale = 1;
  for (size_t i = first; i < snapshots.size(); ++i) scale = std::max(scale, snapshots[i].total());
  std::optional<StorageSnapshot> chosen = chosenSnapshot(snapshots, model()->selectedSnapshot());
  std::vector<Date> dates;
  for (size_t i = first; i < snapshots.size(); ++i) dates.push_back(snapshots[i].date);
  // Only charted dates are compared, so an older snapshot off the chart does not lengthen a label.
  // The labels count from 0, hence the `i - first` below.
  const QStringList labels = uniqueDayLabels(dates);
  for (size_t i = first; i < snapshots.size(); ++i) {
    const StorageSnapshot& snapshot = snapshots[i];
    int64_t total = snapshot.total();
    bars.append(QVariantMap{
        {QStringLiteral("id"), idText(snapshot)},
        {QStringLiteral("label"), labels[static_cast<qsizetype>(i - first)]},
        {QStringLiteral("value"), sizeTextOf(total)},
        {QStringLiteral("tooltip"), abbreviatedDateTime(snapshot.date) + QStringLiteral(" · ") + sizeTextOf(total)},
        {QStringLiteral("fraction"), static_cast<double>(total) / static_cast<double>(scale)},
        {QStringLiteral("chosen"), chosen && chosen->id == snapshot.id}});
  }
  return bars;
}

QString HistoryView::chosenId() const {
  if (!model()) return QString();
  std::optional<StorageSnapshot> chosen = chosenSnapshot(model()->snapshots(), model()->selectedSnapshot());
  return chosen ? idText(*chosen) : QString();
}

QString HistoryView::chosenTotalText() const {
  if (!model()) return QString();
  std::optional<StorageSnapshot> chosen = chosenSnapshot(model()->snapshots(), model()->selectedSnapshot());
  return chosen ? sizeTextOf(chosen->total()) : QString();
}

bool HistoryView::hasPrevious() const {
  return model() && previousSnapshot(model()->snapshots(), model()->selectedSnapshot()).has_value();
}

// Also asks for another snapshot when there is no model, since hasPrevious() is false then.
QString HistoryView::growthHeadline() const {
  return hasPrevious() ? QStringLiteral("Growth since previous snapshot")
                       : QStringLiteral("Save another snapshot to see growth.");
}

QVariantList HistoryView::growth() const {
  QVariantList rows;
  if (!model()) return rows;
  std::vector<ItemGrowth> items = snapshotGrowth(model()->snapshots(), model()->selectedSnapshot());
  // Keeps the front of the list in the order snapshotGrowth returned it; shorter lists stay as
  // they are.
  if (items.size() > kListedGrowth) items.resize(kListedGrowth);
  for (const ItemGrowth& item : items)
    rows.append(QVariantMap{{QStringLiteral("name"), QString::fromStdString(item.name)},
                            {QStringLiteral("increaseText"), QStringLiteral("+") + sizeTextOf(item.increase)}});
  return rows;
}

// Takes the text form that idText() produces. Text that does not parse as an id leaves the
// selection unchanged.
void HistoryView::choose(const QString& id) {
  if (!model()) return;
  if (std::optional<Uuid> uuid = Uuid::parse(id.toStdString())) model()->setSelectedSnapshot(*uuid);
}

// Both signals are needed, as the chosen snapshot and its growth depend on the list as well as on
// the selection.
void HistoryView::connectModel(BrowserModel& model) {
  connect(&model, &BrowserModel::snapshotsChanged, this, &HistoryView::historyChanged);
  connect(&model, &BrowserModel::selectedSnapshotChanged, this, &HistoryView::historyChanged);
}

}  // namespace volmira::ui
