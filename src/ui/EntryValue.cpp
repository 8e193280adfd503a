/*
 * Turns one entry of the size tree into the text, numbers and dates that QML reads, and converts
 * lists of entries to and from QML lists. A value without a valid entry answers with an empty
 * string, zero, an empty list or an invalid date, so the entry is not asked for details it lacks.
 * The freed-space texts share one path: figures() looks the entry up in the table set through
 * setShownFigures, and the accessors format numbers from the result. Their answers change when
 * that table is replaced, although the entry stays the same.
 */
#include "ui/EntryValue.h"

#include <algorithm>

#include <QLocale>

#include "platform/Paths.h"
#include "scan/SizeText.h"
#include "ui/FreeableText.h"
#include "ui/analysis/DisplayFormats.h"

namespace volmira::ui {

QString EntryValue::path() const { return valid() ? QString::fromStdString(entry_.path()) : QString(); }

QString EntryValue::name() const {
  if (!valid()) return {};
  std::string_view name = entry_.name();
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QString EntryValue::lastPathComponent() const {
  if (!valid()) return {};
  // Held in a named local so that the path outlives a view into it.
  const std::string path = entry_.path();
  std::string_view last = platform::lastPathComponent(path);
  return QString::fromUtf8(last.data(), static_cast<qsizetype>(last.size()));
}

// QML numbers are doubles, which hold whole byte counts exactly up to 2^53.
double EntryValue::bytes() const { return valid() ? static_cast<double>(entry_.bytes()) : 0.0; }

QString EntryValue::sizeText() const { return valid() ? sizeTextOf(entry_.bytes()) : QString(); }

QString EntryValue::storageNote() const {
  // Being in iCloud wins: an entry that is also purgeable gets this note alone.
  if (dataless()) return QStringLiteral("In iCloud, not on this Mac \u00b7 ") + datalessSizeText();
  if (purgeable()) return QStringLiteral("Purgeable: macOS may remove it when space is needed");
  return {};
}

QVariantList EntryValue::childEntries() const {
  QVariantList list;
  if (!valid()) return list;
  for (const Entry& child : entry_.children()) list.push_back(QVariant::fromValue(EntryValue(child)));
  return list;
}

QVariantList EntryValue::firstChildren(int count) const {
  QVariantList list;
  if (!valid() || count <= 0) return list;
  const auto& children = entry_.children();
  // The cast is sound because counts of zero or less returned above; -1 would become a huge size.
  // Asking for 5 of 3 children gives 3.
  const size_t n = std::min(children.size(), static_cast<size_t>(count));
  list.reserve(static_cast<qsizetype>(n));
  for (size_t i = 0; i < n; ++i) list.push_back(QVariant::fromValue(EntryValue(children[i])));
  return list;
}

QDateTime EntryValue::modified() const { return valid() ? dateTimeFrom(entry_.modified()) : QDateTime(); }

QDateTime EntryValue::itemModified() const { return valid() ? dateTimeFrom(entry_.itemModified()) : QDateTime(); }

QString EntryValue::itemModifiedText() const { return dateTimeText(itemModified()); }

QVariantList entryVariants(const EntryList& entries) {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(entries.size()));
  for (const Entry& entry : entries) list.push_back(QVariant::fromValue(EntryValue(entry)));
  return list;
}

// Values that are no entry, or an invalid one, are dropped, so the result can be shorter than the
// input; the order stays.
EntryList entriesFromVariants(const QVariantList& values) {
  EntryList entries;
  for (const QVariant& value : values) {
    if (!value.canConvert<EntryValue>()) continue;
    EntryValue entry = value.value<EntryValue>();
    if (entry.valid()) entries.push_back(entry.entry());
  }
  return entries;
}

QDateTime dateTimeFrom(Date date) {
  if (date <= kDistantPast) return {};
  const double unixSeconds = unixSecondsFromDate(date);
  // The cast drops fractions of a millisecond: 1.2345 s becomes 1234 ms.
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(unixSeconds * 1000.0));
}

QString dateTimeText(const QDateTime& dateTime) {
  if (!dateTime.isValid()) return QStringLiteral("Unknown");
  // The same form as the dates of the history and analysis pages.
  return defaultDateTime(dateFromUnixSeconds(dateTime.toSecsSinceEpoch()));
}

QString sizeTextOf(int64_t bytes) {
  return QString::fromStdString(volmira::sizeText(bytes, QLocale().decimalPoint().toStdString()));
}

std::optional<Freeable> EntryValue::figures() const { return valid() ? shownFiguresOf(entry_) : std::nullopt; }
double EntryValue::freedBytes() const {
  const auto f = figures();
  // Zero means either "not known yet" or "nothing proven"; freedKnown() tells them apart.
  return f ? static_cast<double>(f->atLeast) : 0;
}
QString EntryValue::freedSizeText() const {
  const auto f = figures();
  return f ? sizeTextOf(f->atLeast) : QString();
}
QString EntryValue::likelySizeText() const {
  const auto f = figures();
  return f ? sizeTextOf(f->likely) : QString();
}
QString EntryValue::snapshotKeptText() const {
  const auto f = figures();
  return f && f->snapshots > 0 ? sizeTextOf(f->snapshots) : QString();
}
QString EntryValue::otherFilesKeptText() const {
  const auto f = figures();
  if (!f) return QString();
  // What the other figures leave of the size: 100 bytes with 60 likely, 10 unknown and 5 in
  // snapshots leave 25. A negative remainder becomes 0, which is still shown as a size.
  return sizeTextOf(std::max<int64_t>(entry_.bytes() - f->likely - f->unknown - f->snapshots, 0));
}
QString EntryValue::freedText() const { return valid() ? freedLine(figures(), entry_.bytes()) : QString(); }

}  // namespace volmira::ui
