#pragma once
// Small fixture homes and history records for the page tests.
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "store/Records.h"

namespace volmira::testing {

// A Library with two apps spread over caches, support files and logs, and
// one pair of identical files (8,192 bytes each) in two apps' caches.
void writeSampleLibrary(const ModelFixture& fixture);

// A root of `bytes` with the given categories, as a finished scan leaves it.
Entry sampleRoot(int64_t bytes, std::vector<Entry> categories = {});

// A snapshot at `date` with one category holding `items` (path → bytes).
StorageSnapshot sampleSnapshot(Date date, const std::vector<std::pair<std::string, int64_t>>& items);

// 2025-01-05 15:04:00 UTC.
inline constexpr Date kSampleDate = 757782240.0;

}  // namespace volmira::testing
