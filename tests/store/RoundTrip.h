#pragma once
// The encode-then-decode check shared by the tests and the fuzzer.
#include <optional>
#include <string>

#include "store/StateCodec.h"

namespace volmira::testing {

// What decoding the encoded `state` gives: absent alert and report lists
// are written as empty arrays.
inline SavedState withListsPresent(SavedState state) {
  if (!state.growthAlerts) state.growthAlerts.emplace();
  if (!state.cleanupReports) state.cleanupReports.emplace();
  return state;
}

// Why `state` does not survive encode then decode, or nothing when it does.
// Encoding the decoded state again must give the same text, which also
// catches a date that lost its sign bit (-0.0 compares equal to 0.0).
inline std::optional<std::string> roundTripFault(const SavedState& state) {
  const std::string encoded = encodeSavedState(state);
  std::optional<SavedState> decoded = decodeSavedState(encoded);
  if (!decoded) return "the encoded state does not decode: " + encoded;
  if (*decoded != withListsPresent(state)) return "the decoded records differ: " + encoded;
  if (encodeSavedState(*decoded) != encoded) return "encoding again differs: " + encoded;
  return std::nullopt;
}

}  // namespace volmira::testing
