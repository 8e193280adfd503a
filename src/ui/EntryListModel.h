#pragma once
// A list of the model's entries for QML list views. It reads the model on
// every call and keeps no copy, so a folder of any size costs nothing extra.
#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>

#include "model/BrowserModel.h"
#include "ui/EntryValue.h"

namespace volmira::ui {

class EntryListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum class Source {
    rows,         // search results while searching, else the children of the current folder
    suggestions,  // the cleanup suggestions
  };
  enum Role {
    EntryRole = Qt::UserRole + 1,
    PathRole,
    NameRole,
    SizeTextRole,
    BytesRole,
    DirectoryRole,
    UnreadableRole,
    TickedRole
  };

  EntryListModel(BrowserModel& model, Source source, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return rowCount(); }
  // The row whose entry has `path`, or -1.
  int rowOf(const std::string& path) const;
  // The entry of `row` (an invalid entry outside the list), for rows without a delegate.
  Q_INVOKABLE volmira::ui::EntryValue entryAt(int row) const;

 signals:
  void countChanged();

 private:
  std::span<const Entry> entries() const;
  // Resets the views when the list they show changed. The model notifies of
  // equal values too, and one navigation notifies the trail, the query and the
  // search results: each reset rebuilds every visible row, so only a real
  // change of folder, of mode or of results resets.
  void changed();
  void reset();
  void refreshTicks();

  BrowserModel& model_;
  Source source_;
  // What the views were last reset to: search results, else this folder
  // (a handle to the node, whose children never change) or these suggestions.
  bool shownSearch_ = false;
  Entry shownFolder_;
  EntryList shownSuggestions_;
};

// The restorable operations, newest first.
class OperationListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role {
    RecordIdRole = Qt::UserRole + 1,
    OriginalNameRole,
    OriginalRole,
    DestinationRole,
    KindTextRole,
    DateTextRole
  };

  explicit OperationListModel(BrowserModel& model, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return rowCount(); }

 signals:
  void countChanged();

 private:
  BrowserModel& model_;
};

// "Moved to Trash" or "Moved".
QString operationKindText(OperationRecord::Kind kind);

}  // namespace volmira::ui
