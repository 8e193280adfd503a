// Any bytes read as a getattrlistbulk buffer give records or a refusal, never
// a crash or a read past the end; what is read lays out again the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "AttributeBufferCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (std::optional<std::string> fault =
          volmira::fuzz::attributeBufferFault(reinterpret_cast<const char*>(data), size)) {
    std::fprintf(stderr, "%s\n", fault->c_str());
    std::abort();
  }
  return 0;
}
