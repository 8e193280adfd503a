// Any input either fails to decode or decodes to a state that encodes and
// decodes back to itself, with text that a save keeps exactly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "RoundTrip.h"
#include "store/StateCodec.h"

namespace {

void fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::abort();
}

void requireStorable(const std::string& text) {
  if (!volmira::storableText(text)) fail("decoded text that is not valid UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::optional<volmira::SavedState> state = volmira::decodeSavedState(input);
  if (!state) return 0;
  for (const volmira::OperationRecord& operation : state->operations) {
    requireStorable(operation.original);
    requireStorable(operation.destination);
  }
  for (const volmira::StorageSnapshot& snapshot : state->snapshots)
    for (const auto& [path, name] : snapshot.names) {
      requireStorable(path);
      requireStorable(name);
    }
  if (std::optional<std::string> fault = volmira::testing::roundTripFault(*state)) fail(*fault);
  return 0;
}
