/*
 * Turns the model's analysis results into lists of string-keyed maps, one map per row, for app
 * storage groups, growth alerts and cleanup reports. A read builds its list afresh from the model,
 * and the model's change signals are passed on as the views' own signals so that bindings read
 * again. Actions go the other way: a row hands back its text id, which is matched against the
 * model's current objects. Without a model the lists are empty and the actions do nothing.
 */
#include "ui/analysis/AdvancedViews.h"

#include "analysis/AppStorage.h"
#include "analysis/CleanupReports.h"
#include "analysis/FreeSpace.h"
#include "model/History.h"
#include "ui/EntryValue.h"
#include "ui/analysis/DisplayFormats.h"

namespace volmira::ui {

// Flattens two levels into one list, an open group's entries following directly after its own row.
// With groups A and B, where B is open and holds two entries, the rows are A, B, B's first entry,
// B's second entry.
QVariantList AppStorageView::rows() const {
  QVariantList rows;
  if (!model()) return rows;
  const OptionalText& expanded = model()->expandedApp();
  for (const AppStorageGroup& group : model()->history().appStorageGroups()) {
    QString id = QString::fromStdString(group.id);
    // An expanded id that matches none of the current groups simply leaves them all closed.
    bool open = expanded && *expanded == id;
    rows.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("group")},
                            {QStringLiteral("key"), id},
                            {QStringLiteral("id"), id},
                            {QStringLiteral("name"), QString::fromStdString(group.name)},
                            {QStringLiteral("sizeText"), sizeTextOf(group.bytes())},
                            {QStringLiteral("expanded"), open}});
    if (!open) continue;
    // The group id in front of the path keeps an entry's key distinct from the same path listed
    // under another group.
    for (const Entry& entry : group.entries)
      rows.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("entry")},
                              {QStringLiteral("key"), id + QLatin1Char('|') + QString::fromStdString(entry.path())},
                              {QStringLiteral("entry"), QVariant::fromValue(EntryValue(entry))}});
  }
  return rows;
}

int AppStorageView::groupCount() const {
  return model() ? static_cast<int>(model()->history().appStorageGroups().size()) : 0;
}

void AppStorageView::toggle(const QString& groupId) {
  if (!model()) return;
  const OptionalText& expanded = model()->expandedApp();
  // The model holds a single id, so opening one group closes the one that was open before.
  model()->setExpandedApp(expanded && *expanded == groupId ? OptionalText() : OptionalText(groupId));
}

void AppStorageView::connectModel(BrowserModel& model) {
  // The groups come from the tree; the rows also show which one is open.
  connect(&model, &BrowserModel::trailChanged, this, &AppStorageView::groupsChanged);
  connect(&model, &BrowserModel::expandedAppChanged, this, &AppStorageView::groupsChanged);
}

QVariantList GrowthAlertsView::alerts() const {
  QVariantList alerts;
  if (!model()) return alerts;
  for (const GrowthAlert& alert : model()->growthAlerts())
    alerts.append(QVariantMap{{QStringLiteral("id"), QString::fromStdString(alert.id.text())},
                              {QStringLiteral("name"), QString::fromStdString(alert.name)},
                              {QStringLiteral("detail"), QStringLiteral("+") + sizeTextOf(alert.increase) +
                                                             QStringLiteral(" · ") + defaultDateTime(alert.date)}});
  return alerts;
}

// An id that is no longer in the list, as from a row that has just gone, matches nothing and is
// ignored.
void GrowthAlertsView::dismiss(const QString& id) {
  if (!model()) return;
  for (const GrowthAlert& alert : model()->growthAlerts())
    if (QString::fromStdString(alert.id.text()) == id) {
      GrowthAlert chosen = alert;  // the list changes under the call
      model()->history().dismissGrowth(chosen);
      // Leaving here matters as much as the copy: another turn of the loop would step through a
      // list that has changed.
      return;
    }
}

void GrowthAlertsView::connectModel(BrowserModel& model) {
  connect(&model, &BrowserModel::growthAlertsChanged, this, &GrowthAlertsView::alertsChanged);
}

QVariantList CleanupReportsView::reports() const {
  QVariantList reports;
  if (!model()) return reports;
  for (const CleanupReport& report : model()->cleanupReports()) {
    // Empty when the report gives no change to show; the row then says so in words instead of
    // showing a zero.
    std::optional<int64_t> change = observedChange(report);
    // The estimate is what the items free at least, where the report knows it; older reports know only the allocated
    // size.
    QString summary = QString::number(report.count) + QStringLiteral(" items · ") +
                      sizeTextOf(report.freed.value_or(report.estimated)) + QStringLiteral(" estimated");
    // With 4 items, 3 GB freed and 5 GB estimated, the summary reads "4 items · 3 GB estimated of
    // 5 GB allocated". Equal figures, or no freed figure, leave just the one size.
    if (report.freed && *report.freed != report.estimated)
      summary += QStringLiteral(" of ") + sizeTextOf(report.estimated) + QStringLiteral(" allocated");
    reports.append(QVariantMap{
        {QStringLiteral("id"), QString::fromStdString(report.id.text())},
        {QStringLiteral("dateText"), defaultDateTime(report.date)},
        {QStringLiteral("summary"), summary},
        {QStringLiteral("changeText"),
         change ? freeSpaceChangeText(*change) : QStringLiteral("Free-space measurement unavailable.")},
        {QStringLiteral("measuredText"),
         report.measuredAt ? QStringLiteral("Measured ") + defaultDateTime(*report.measuredAt) : QString()}});
  }
  return reports;
}

void CleanupReportsView::remeasure(const QString& id) {
  if (!model()) return;
  for (const CleanupReport& report : model()->cleanupReports())
    if (QString::fromStdString(report.id.text()) == id) {
      // The copy stays valid whatever the call does to the list the report was found in.
      CleanupReport chosen = report;
      model()->history().remeasure(chosen);
      return;
    }
}

// Joins two independent figures: the marked files counted in the scanned tree and the model's own
// purgeable byte count. Either may be missing, and with neither the text is empty.
QString CleanupReportsView::purgeableText() const {
  if (!model()) return {};
  // An empty trail has no front element to read, so it counts as no files.
  const PurgeableFiles files = model()->trail().empty() ? PurgeableFiles{} : purgeableFiles(model()->trail().front());
  QString marked;
  if (files.count > 0) {
    marked = (files.count == 1 ? QStringLiteral("1 scanned file is")
                               : QStringLiteral("%1 scanned files are").arg(files.count)) +
             QStringLiteral(" marked purgeable (") + sizeTextOf(files.bytes) + QLatin1Char(')');
  }
  // Without a purgeable byte count the marked files carry the sentence alone. `marked` has no
  // closing punctuation, so each branch ends it in its own way.
  if (model()->purgeableBytes() <= 0) {
    return marked.isEmpty() ? QString() : marked + QStringLiteral(": macOS may remove them when space is needed.");
  }
  QString text = QStringLiteral("About ") + sizeTextOf(model()->purgeableBytes()) +
                 QStringLiteral(" is purgeable: macOS frees it when space is needed.");
  if (!marked.isEmpty()) text += QLatin1Char(' ') + marked + QLatin1Char('.');
  return text;
}

void CleanupReportsView::measureFreeSpace() {
  if (model()) model()->measureFreeSpace();
}

void CleanupReportsView::connectModel(BrowserModel& model) {
  connect(&model, &BrowserModel::cleanupReportsChanged, this, &CleanupReportsView::reportsChanged);
  connect(&model, &BrowserModel::purgeableBytesChanged, this, &CleanupReportsView::purgeableChanged);
  // The text also counts files in the tree, so a new trail can change it while the purgeable byte
  // count stays the same.
  connect(&model, &BrowserModel::trailChanged, this, &CleanupReportsView::purgeableChanged);
}

}  // namespace volmira::ui
