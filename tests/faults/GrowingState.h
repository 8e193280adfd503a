#pragma once
// The documents the crash helper saves, one per step, each larger than the
// last; both sides rebuild them from the step number alone.
#include <cstddef>
#include <optional>

#include "store/Records.h"

namespace volmira::testing {

// Document `step`: `step` move records with paths long enough that a save
// takes a few write calls, fixed ids and dates.
SavedState growingState(size_t step);

// The step whose document equals `state`, or nothing when it is none of them.
std::optional<size_t> growingStep(const SavedState& state);

}  // namespace volmira::testing
