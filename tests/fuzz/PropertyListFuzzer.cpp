// Any bytes read as a property list give an answer or none, never a crash, a
// hang or a memory error; the answer does not depend on where the bytes lie.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "PropertyListCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (std::optional<std::string> fault = volmira::fuzz::propertyListFault(reinterpret_cast<const char*>(data), size)) {
    std::fprintf(stderr, "%s\n", fault->c_str());
    std::abort();
  }
  return 0;
}
