#pragma once
// Points in time as double-precision seconds since 1970-01-01 00:00:00 UTC.
namespace volmira {

using Date = double;

// 0001-01-01 00:00:00 UTC, the sentinel of synthetic nodes.
inline constexpr Date kDistantPast = -62135769600.0;

// Seconds between 1970-01-01 and 2001-01-01, the reference date of stored documents.
inline constexpr double kReferenceDateOffset = 978307200.0;

Date now();

}  // namespace volmira
