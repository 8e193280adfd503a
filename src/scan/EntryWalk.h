#pragma once
// A walk below an entry on a stack of its own instead of recursion, which a
// deep tree would carry past a thread's stack.
#include <vector>

#include "scan/Entry.h"

namespace volmira {

// Calls `visit(child)` for the children of `root`, and below each child for
// which it returns true, for theirs. The children of one entry come in order;
// the entries to walk below are taken last first.
template <typename Visit>
void walkBelow(const Entry& root, Visit&& visit) {
  std::vector<const Entry*> stack{&root};
  while (!stack.empty()) {
    const Entry* entry = stack.back();
    stack.pop_back();
    for (const Entry& child : entry->children()) {
      if (visit(child)) stack.push_back(&child);
    }
  }
}

}  // namespace volmira
