/*
 * Presents a BrowserModel to Qt views as flat lists, one of entries and one of past operations.
 * Rows are read from the BrowserModel on every call, so it must outlive both lists; its signals
 * tell them when to reset. The entry list also remembers which folder, search state or suggestions
 * it last showed, so that a signal that leaves the rows as they were does not reset the views.
 * Ticks change separately and refresh one role without a reset.
 */
#include "ui/EntryListModel.h"

#include <algorithm>

#include "platform/Paths.h"
#include "ui/EntryValue.h"

namespace volmira::ui {

EntryListModel::EntryListModel(BrowserModel& model, Source source, QObject* parent)
    : QAbstractListModel(parent), model_(model), source_(source) {
  if (source_ == Source::rows) {
    connect(&model_, &BrowserModel::trailChanged, this, &EntryListModel::changed);
    connect(&model_, &BrowserModel::queryChanged, this, &EntryListModel::changed);
    connect(&model_, &BrowserModel::searchResultsChanged, this, &EntryListModel::changed);
    // The starting state is recorded as changed() would record it, with no folder during a search,
    // so the first signal is compared with what is really shown.
    shownSearch_ = model_.searching();
    if (!shownSearch_ && !model_.trail().empty()) shownFolder_ = model_.trail().back();
  } else {
    connect(&model_, &BrowserModel::suggestionsChanged, this, &EntryListModel::changed);
    shownSuggestions_ = model_.suggestions();
  }
  connect(&model_, &BrowserModel::checkedChanged, this, &EntryListModel::refreshTicks);
}

// A search takes precedence over the open folder, and an empty trail gives no rows. The span
// borrows the model's storage, so fetch it anew for each call instead of keeping it across a model
// change.
std::span<const Entry> EntryListModel::entries() const {
  if (source_ == Source::suggestions) return model_.suggestions();
  if (model_.searching()) return model_.searchResults();
  if (model_.trail().empty()) return {};
  return model_.trail().back().children();
}

void EntryListModel::changed() {
  if (source_ == Source::suggestions) {
    const EntryList& now = model_.suggestions();
    // With both end iterators std::equal also compares lengths, so a suggestion added or removed
    // counts as a change.
    const bool same = std::equal(now.begin(), now.end(), shownSuggestions_.begin(), shownSuggestions_.end(),
                                 [](const Entry& a, const Entry& b) { return a.sameNode(b); });
    if (same) return;
    shownSuggestions_ = now;
    reset();
    return;
  }
  // Search results are replaced as they come; while searching every change resets.
  const bool searching = model_.searching();
  Entry folder = searching || model_.trail().empty() ? Entry() : model_.trail().back();
  // Two invalid entries count as the same folder, and sameNode is asked only when both are valid.
  const bool sameFolder = folder.valid() == shownFolder_.valid() && (!folder.valid() || folder.sameNode(shownFolder_));
  // shownSearch_ makes leaving a search reset too: clearing the query in the same folder must
  // replace the results with that folder's children.
  if (!searching && !shownSearch_ && sameFolder) return;
  shownSearch_ = searching;
  shownFolder_ = std::move(folder);
  reset();
}

void EntryListModel::reset() {
  beginResetModel();
  endResetModel();
  // Sent after the reset has ended, so that listeners reading the count get the new rows.
  emit countChanged();
}

// Announces only the tick role over all rows, which keeps the views' rows in place. An empty list
// has no first or last index to name, so nothing is sent.
void EntryListModel::refreshTicks() {
  const int rows = rowCount();
  if (rows > 0) emit dataChanged(index(0), index(rows - 1), {TickedRole});
}

int EntryListModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a row, and rows have no children in a flat list.
  if (parent.isValid()) return 0;
  return static_cast<int>(entries().size());
}

EntryValue EntryListModel::entryAt(int row) const {
  std::span<const Entry> list = entries();
  // The sign is tested first, because -1 cast to size_t would become a huge number; an
  // out-of-range row gives a default EntryValue.
  if (row < 0 || static_cast<size_t>(row) >= list.size()) return {};
  return EntryValue(list[static_cast<size_t>(row)]);
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
  std::span<const Entry> list = entries();
  if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= list.size()) return {};
  const Entry& entry = list[static_cast<size_t>(index.row())];
  switch (role) {
    case EntryRole:
      return QVariant::fromValue(EntryValue(entry));
    case PathRole:
      return QString::fromStdString(entry.path());
    case Qt::DisplayRole:
    case NameRole:
      return EntryValue(entry).name();
    case SizeTextRole:
      return sizeTextOf(entry.bytes());
    case BytesRole:
      // QML numbers are doubles, which hold whole byte counts exactly up to 2^53.
      return static_cast<double>(entry.bytes());
    case DirectoryRole:
      return entry.directory();
    case UnreadableRole:
      return entry.unreadable();
    case TickedRole:
      // Looked up by path at each read and not stored per row, which is why checkedChanged has to
      // trigger refreshTicks.
      return model_.checked().count(entry.path()) > 0;
    default:
      return {};
  }
}

// Delegates refer to the roles by these strings, so renaming one means changing the QML that uses
// it.
QHash<int, QByteArray> EntryListModel::roleNames() const {
  return {{EntryRole, "entry"},           {PathRole, "path"},    {NameRole, "name"},
          {SizeTextRole, "sizeText"},     {BytesRole, "bytes"},  {DirectoryRole, "directory"},
          {UnreadableRole, "unreadable"}, {TickedRole, "ticked"}};
}

QString operationKindText(OperationRecord::Kind kind) {
  // Every kind other than trash reads as "Moved".
  return kind == OperationRecord::Kind::trash ? QStringLiteral("Moved to Trash") : QStringLiteral("Moved");
}

OperationListModel::OperationListModel(BrowserModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model) {
  // Any change to the history resets the whole list; no difference is worked out.
  connect(&model_, &BrowserModel::operationsChanged, this, [this] {
    beginResetModel();
    endResetModel();
    emit countChanged();
  });
}

int OperationListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(model_.operations().size());
}

QVariant OperationListModel::data(const QModelIndex& index, int role) const {
  const OperationList& records = model_.operations();
  if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= records.size()) return {};
  const OperationRecord& record = records[static_cast<size_t>(index.row())];
  switch (role) {
    case RecordIdRole:
      return QString::fromStdString(record.id.text());
    case Qt::DisplayRole:
    case OriginalNameRole: {
      std::string_view name = platform::lastPathComponent(record.original);
      // The name is a view, so its length is passed along; fromUtf8 copies the bytes.
      return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    case OriginalRole:
      return QString::fromStdString(record.original);
    case DestinationRole:
      return QString::fromStdString(record.destination);
    case KindTextRole:
      return operationKindText(record.kind);
    case DateTextRole:
      return dateTimeText(dateTimeFrom(record.date));
    default:
      return {};
  }
}

QHash<int, QByteArray> OperationListModel::roleNames() const {
  return {{RecordIdRole, "recordId"},       {OriginalNameRole, "originalName"}, {OriginalRole, "original"},
          {DestinationRole, "destination"}, {KindTextRole, "kindText"},         {DateTextRole, "dateText"}};
}

// Searches the rows shown now from the top and returns the first match, or -1 when the path is not
// among them. The row holds only until the next reset.
int EntryListModel::rowOf(const std::string& path) const {
  const std::span<const Entry> shown = entries();
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i].hasPath(path)) return static_cast<int>(i);
  return -1;
}

}  // namespace volmira::ui
