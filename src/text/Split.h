#pragma once
// Splitting text into the non-empty pieces between separators.
#include <string_view>
#include <vector>

namespace volmira {

// "a//b/" split on '/' gives "a", "b": empty pieces are dropped.
std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator);

}  // namespace volmira
