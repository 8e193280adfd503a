#pragma once
// Texts of the analysis pages that depend on the locale or on typed input.
#include <QString>

#include <cstdint>
#include <optional>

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
// Abbreviated month and day ("Jan 5").
QString monthDay(Date date);
// The default date and time form ("1/5/2025, 3:04 PM").
QString defaultDateTime(Date date);

// "Observed free-space change: ±<size>"; the minus is U+2212.
QString freeSpaceChangeText(int64_t change);

}  // namespace volmira::ui
