#pragma once
// Texts of the analysis pages that depend on the locale or on typed input.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "scan/Date.h"

namespace volmira::ui {

// The System Settings value as typed: every "," read as ".", the whole text a
// decimal number; nothing otherwise.
std::optional<double> reportedGigabytes(const QString& typed);

// "macOS minus scan: %.2f GB" for the typed value against the scanned bytes
// (decimal gigabytes); empty when the value is absent, zero or negative.
QString reconciliationText(const QString& typed, int64_t scannedBytes);

// Abbreviated date and shortened time ("Jan 5, 2025, 3:04 PM").
QString abbreviatedDateTime(Date date);
// Short chart labels for `dates`, all different: month and day, with the year
// when days repeat, then the time, then a running number as a last resort.
QStringList uniqueDayLabels(const std::vector<Date>& dates);
// Abbreviated month and day ("Jan 5").
QString monthDay(Date date);
// The default date and time form ("1/5/2025, 3:04 PM").
QString defaultDateTime(Date date);

// "Observed free-space change: ±<size>"; the minus is U+2212.
QString freeSpaceChangeText(int64_t change);

}  // namespace volmira::ui
