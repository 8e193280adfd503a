#pragma once
// What reading any bytes as a getattrlistbulk buffer must satisfy. Shared by
// the fuzz target and the corpus regression test.
#include <cstddef>
#include <optional>
#include <string>

namespace volmira::fuzz {

// The first byte gives the record count (0 to 63), the rest is the buffer.
// Returns why the result is wrong, if it is: a record read must be one path
// component, and laying it out again must read back the same. Crashes and
// reads past the end are for the sanitizers to see.
std::optional<std::string> attributeBufferFault(const char* data, size_t size);

}  // namespace volmira::fuzz
