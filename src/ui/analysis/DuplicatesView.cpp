/*
 * Flattens the model's duplicate groups into one list of header and file rows, rebuilt whenever
 * `rows` is read. ListAdaptor relays duplicateGroupsChanged as the cue to read again. The text for
 * an empty page follows the comparison's progress instead, so it has a signal of its own.
 */
#include "ui/analysis/DuplicatesView.h"

#include "ui/EntryValue.h"

namespace volmira::ui {

QString duplicateGroupHeader(const DuplicateGroup& group) {
  return QString::number(group.entries.size()) + QStringLiteral(" identical files · up to ") +
         sizeTextOf(group.estimate());
}

DuplicatesView::DuplicatesView(QObject* parent) : ListAdaptor({&BrowserModel::duplicateGroupsChanged}, parent) {}

QVariantList DuplicatesView::rowsOf(BrowserModel& model) const {
  QVariantList rows;
  for (const DuplicateGroup& group : model.duplicateGroups()) {
    QString groupKey = QString::fromStdString(group.id);
    rows.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("header")},
                            {QStringLiteral("key"), groupKey},
                            {QStringLiteral("text"), duplicateGroupHeader(group)}});
    // May be absent; then no row of the group is marked as kept.
    std::optional<Entry> preserved = group.preservedEntry();
    for (const Entry& entry : group.entries) {
      // The path is joined to the group's id, so an entry's key differs from its header's, which
      // is the id alone.
      QString path = QString::fromStdString(entry.path());
      rows.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("entry")},
                              {QStringLiteral("key"), groupKey + QLatin1Char('|') + path},
                              {QStringLiteral("entry"), QVariant::fromValue(EntryValue(entry))},
                              {QStringLiteral("keep"), preserved && preserved->hasPath(entry.path())}});
    }
  }
  return rows;
}

// Depends on the wording of the model's progress text: a change to that opening sentence must be
// made here too.
QString DuplicatesView::emptyText() const {
  // The end of a comparison, also where it names the files it left out.
  if (model() && model()->duplicateProgress().startsWith(QStringLiteral("Comparison complete.")))
    return QStringLiteral("No identical files found.");
  return QStringLiteral("Start a comparison to see matching files.");
}

// The base call connects the signals that refresh the rows; without it only emptyText would
// update.
void DuplicatesView::connectModel(BrowserModel& model) {
  ListAdaptor::connectModel(model);
  connect(&model, &BrowserModel::duplicateProgressChanged, this, &DuplicatesView::emptyTextChanged);
}

}  // namespace volmira::ui
