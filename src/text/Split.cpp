/*
 * Splits in one pass into views of the caller's text, which must outlive them.
 */
#include "text/Split.h"

namespace volmira {

std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    // After the last piece this is size() + 1, ending the loop.
    start = end + 1;
  }
  return pieces;
}

}  // namespace volmira
