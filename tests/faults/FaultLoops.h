#pragma once
// How many times the fault loops run: VOLMIRA_FAULT_ITERATIONS, else `fallback`.
#include <cstdlib>
#include <string>

namespace volmira::testing {

inline int faultIterations(int fallback) {
  const char* text = std::getenv("VOLMIRA_FAULT_ITERATIONS");
  if (!text || !*text) return fallback;
  const int value = std::atoi(text);
  return value > 0 ? value : fallback;
}

}  // namespace volmira::testing
