// Any bytes read as a scan file give a tree or a reason, never a crash, a hang
// or a memory error; the outcome is the same whether the bytes arrive whole or
// in pieces; an opened tree keeps the limits the reader promises.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "store/ScanFile.h"

namespace {

void fail(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  std::abort();
}

// Every path is its parent's followed by one plain name; sizes add up.
void checkTree(const volmira::Entry& root) {
  std::vector<const volmira::Entry*> pending{&root};
  while (!pending.empty()) {
    const volmira::Entry* entry = pending.back();
    pending.pop_back();
    const std::string path = entry->path();
    if (path.empty() || path[0] != '/' || path.size() > volmira::kMaximumScanPathBytes) fail("a path out of bounds");
    if (path.find('\0') != std::string::npos) fail("a NUL in a path");
    int64_t sum = 0;
    for (const volmira::Entry& child : entry->children()) {
      const std::string childPath = child.path();
      const std::string_view name = child.name();
      if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        fail("a name that is no plain name");
      if (childPath != (path == "/" ? "/" : path + "/") + std::string(name)) fail("a path that is not its parent's");
      if (child.bytes() < 0) fail("a negative size");
      sum += child.bytes();
      pending.push_back(&child);
    }
    if (entry->bytes() < sum) fail("a folder smaller than its children");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto whole = volmira::readScanText(bytes);
  // Pieces of a size the input chooses.
  const size_t piece = size > 0 ? 1 + data[0] % 13 : 1;
  size_t at = 0;
  auto pieces = volmira::readScan([&](char* buffer, size_t room) -> long {
    const size_t count = std::min({room, piece, size - at});
    std::memcpy(buffer, data + at, count);
    at += count;
    return static_cast<long>(count);
  });
  if (whole.index() != pieces.index()) fail("whole and in pieces differ");
  if (whole.index() == 1) {
    if (std::get<1>(whole).reason != std::get<1>(pieces).reason) fail("the reasons differ");
    return 0;
  }
  const volmira::OpenedScan& scan = std::get<0>(whole);
  if (!volmira::sameTree(scan.root, std::get<0>(pieces).root)) fail("the trees differ");
  checkTree(scan.root);
  return 0;
}
