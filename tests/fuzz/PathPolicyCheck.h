#pragma once
// The path policy checked against a small fixture home: what any path string
// must satisfy, whatever its bytes. Shared by the fuzz target and the corpus
// regression test.
#include <optional>
#include <string>
#include <string_view>

namespace volmira::fuzz {

// Builds a user Library under `root` (which must exist and hold no links):
// the five editable folders with items, containers with metadata (one naming
// a system container), a folder outside the Library, and links that lead out
// of it, dangle or loop. Returns the home folder, links resolved; the caller
// points HOME at it.
std::string makePolicyFixtureHome(const std::string& root);

// Checks `input` taken as a path, and again below the Library of `home`
// (HOME must name `home`). Returns the first broken rule, if any:
//  - editable(p, excluded) implies editable(p, included);
//  - editable(p, included) only for the editable folders of the Library or what
//    lies below them, editable(p, excluded) only strictly below them, in either
//    case with no link, ".", ".." or empty component on the way;
//  - an allowed removal review only for an absolute path strictly below an
//    editable folder, under the same conditions.
std::optional<std::string> pathPolicyFault(std::string_view input, const std::string& home);

}  // namespace volmira::fuzz
