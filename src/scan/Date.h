#pragma once
// Points in time as double-precision seconds since 2001-01-01 00:00:00 UTC,
// the reference date of stored documents, so that they round-trip exactly.
#include <cstdint>

namespace volmira {

using Date = double;

// 0001-01-01 00:00:00 UTC, the sentinel of synthetic nodes.
inline constexpr Date kDistantPast = -63114076800.0;

// Seconds from 1970-01-01 to 2001-01-01.
inline constexpr int64_t kUnixToReferenceSeconds = 978307200;

inline Date dateFromUnixSeconds(int64_t seconds) { return static_cast<Date>(seconds - kUnixToReferenceSeconds); }
inline double unixSecondsFromDate(Date date) { return date + static_cast<double>(kUnixToReferenceSeconds); }

Date now();

}  // namespace volmira
