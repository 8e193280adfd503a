#pragma once
// What reading any bytes as a property list must satisfy. Shared by the fuzz
// target and the corpus regression test.
#include <cstddef>
#include <optional>
#include <string>

namespace volmira::fuzz {

// Reads `data` for the container metadata key and for a second key; returns
// why the result is wrong, if it is: a second read of the same bytes from a
// copy must give the same text. Crashes, hangs and memory errors are for the
// sanitizers and the fuzzer to see.
std::optional<std::string> propertyListFault(const char* data, size_t size);

}  // namespace volmira::fuzz
