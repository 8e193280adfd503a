#pragma once
// One entry of the size tree as a QML value type; copying it is O(1).
#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>

#include "model/ModelTypes.h"
#include "scan/sharing/Freeable.h"

namespace volmira::ui {

QString sizeTextOf(int64_t bytes);

class EntryValue {
  Q_GADGET
  QML_VALUE_TYPE(entry)
  Q_PROPERTY(bool valid READ valid)
  Q_PROPERTY(QString path READ path)
  Q_PROPERTY(QString name READ name)
  Q_PROPERTY(QString lastPathComponent READ lastPathComponent)
  Q_PROPERTY(double bytes READ bytes)
  Q_PROPERTY(QString sizeText READ sizeText)
  // What removing it frees, once the sharing check is done ("" before): at
  // least (proven), likely, and what snapshots and other files keep.
  Q_PROPERTY(bool freedKnown READ freedKnown)
  Q_PROPERTY(double freedBytes READ freedBytes)
  Q_PROPERTY(QString freedSizeText READ freedSizeText)
  Q_PROPERTY(QString likelySizeText READ likelySizeText)
  Q_PROPERTY(QString snapshotKeptText READ snapshotKeptText)
  Q_PROPERTY(QString otherFilesKeptText READ otherFilesKeptText)
  // "Frees at least … · likely …" where that differs from the size, else "".
  Q_PROPERTY(QString freedText READ freedText)
  Q_PROPERTY(bool directory READ directory)
  Q_PROPERTY(bool unreadable READ unreadable)
  Q_PROPERTY(bool synthetic READ synthetic)
  Q_PROPERTY(int childCount READ childCount)
  // Every child as a list; meant for small folders such as the root.
  Q_PROPERTY(QVariantList childEntries READ childEntries)
  Q_PROPERTY(QDateTime modified READ modified)
  Q_PROPERTY(QDateTime itemModified READ itemModified)
  Q_PROPERTY(QString itemModifiedText READ itemModifiedText)
  // A file kept in iCloud only (dataless), and its length there.
  Q_PROPERTY(bool dataless READ dataless)
  Q_PROPERTY(QString datalessSizeText READ datalessSizeText)
  Q_PROPERTY(bool purgeable READ purgeable)
  // "In iCloud, not on this Mac · <length>", "Purgeable: macOS may remove it
  // when space is needed", or "".
  Q_PROPERTY(QString storageNote READ storageNote)

 public:
  EntryValue() = default;
  explicit EntryValue(Entry entry) : entry_(std::move(entry)) {}

  const Entry& entry() const { return entry_; }
  bool valid() const { return entry_.valid(); }
  QString path() const;
  QString name() const;
  QString lastPathComponent() const;
  double bytes() const;
  QString sizeText() const;
  bool freedKnown() const { return figures().has_value(); }
  double freedBytes() const;
  QString freedSizeText() const;
  QString likelySizeText() const;
  QString snapshotKeptText() const;
  QString otherFilesKeptText() const;
  QString freedText() const;
  bool directory() const { return valid() && entry_.directory(); }
  bool unreadable() const { return valid() && entry_.unreadable(); }
  bool synthetic() const { return valid() && entry_.isSynthetic(); }
  int childCount() const { return valid() ? static_cast<int>(entry_.children().size()) : 0; }
  QVariantList childEntries() const;
  // The first `count` children (largest first), without listing a huge folder.
  Q_INVOKABLE QVariantList firstChildren(int count) const;
  QDateTime modified() const;
  QDateTime itemModified() const;
  // The locale's short date and time, or "Unknown" for the distant past.
  QString itemModifiedText() const;
  bool dataless() const { return valid() && entry_.dataless(); }
  QString datalessSizeText() const { return dataless() ? sizeTextOf(entry_.datalessLength()) : QString(); }
  bool purgeable() const { return valid() && entry_.purgeable(); }
  QString storageNote() const;

  bool operator==(const EntryValue& other) const {
    return entry_.valid() == other.entry_.valid() && (!entry_.valid() || entry_.sameNode(other.entry_));
  }

 private:
  std::optional<Freeable> figures() const;
  Entry entry_;
};

// Entries as a QML list of `entry` values, and back.
QVariantList entryVariants(const EntryList& entries);
EntryList entriesFromVariants(const QVariantList& values);

// Points of the model's clock as local date-times; invalid for the distant past.
QDateTime dateTimeFrom(Date date);
// The locale's short date-and-time text of a point, or "Unknown" when invalid.
QString dateTimeText(const QDateTime& dateTime);
// sizeText with the decimal separator of the region as Qt reads it (the
// system's, unless a default locale was set), not of the C++ locale.
QString sizeTextOf(int64_t bytes);

}  // namespace volmira::ui
