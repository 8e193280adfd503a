#pragma once
// The JSON form of the state document: compact UTF-8, one object at the top.
//
// Text. Decoding refuses a document with invalid UTF-8 anywhere. Encoding
// never fails on text: a byte sequence that is not valid UTF-8 is written as
// U+FFFD, so such text would not read back as it was. An operation record has
// to restore the exact path, so callers refuse to make one whose paths fail
// storableText(); elsewhere (display names, snapshot keys) the replacement
// only changes what is shown.
//
// Numbers. An integer field takes a JSON number whose exact decimal value is a
// whole number within the field's range: "3", "3.0" and "3e0" are 3, "3.5"
// and "1e-1" fail. A date takes any finite number and keeps every bit of its
// double through encode and decode.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "store/Records.h"

namespace volmira {

// Arrays and objects nested deeper than this make a document unreadable.
inline constexpr size_t kMaximumStateNesting = 512;

// The compact document. Absent growthAlerts and cleanupReports are written as
// empty arrays; absent optional fields are left out. A date that is not finite
// (never made by the application) is written as the nearest finite value, NaN
// as 0, so that the document always reads back. Never throws but bad_alloc.
std::string encodeSavedState(const SavedState& state);

// The state in `json`, or nothing when any rule of the format is broken
// anywhere in it. Never throws.
std::optional<SavedState> decodeSavedState(std::string_view json);

// True when `text` is valid UTF-8 and so survives a save exactly.
bool storableText(std::string_view text);

}  // namespace volmira
