/*
 * Checks nonEmptyPieces against a table: leading, trailing and doubled separators yield no empty
 * piece, and an empty text yields no pieces.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/Split.h"

namespace volmira {
namespace {

TEST(Split, DropsEmptyPiecesAtEveryPosition) {
  struct {
    std::string text;
    char separator;
    // The views point at string literals, which outlive the table.
    std::vector<std::string_view> pieces;
  } const cases[] = {
      {"", '/', {}},
      {"/", '/', {}},
      {"a", '/', {"a"}},
      {"/a//b/", '/', {"a", "b"}},
      {"com.example..app.", '.', {"com", "example", "app"}},
  };
  for (const auto& c : cases) EXPECT_EQ(nonEmptyPieces(c.text, c.separator), c.pieces) << c.text;
}

}  // namespace
}  // namespace volmira
