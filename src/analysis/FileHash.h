#pragma once
// Reading file contents for the duplicate finder: whole-file SHA-256 digests
// and cheap samples of a file's first and last bytes. Used inside src/analysis.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "scan/ScanState.h"

namespace volmira::detail {

inline constexpr size_t kHashChunkBytes = 1048576;

using Sha256 = std::array<unsigned char, 32>;

std::string hexDigest(const Sha256& digest);

struct FileReading {
  enum class Kind { failed, digest, sample };
  Kind kind = Kind::failed;
  Sha256 digest{};    // kind == digest: SHA-256 of the whole content
  uint64_t key = 0;   // kind == sample: mixes the first and last sampled bytes
  int64_t size = 0;   // the length lstat reported before reading
};

// One thread's reusable digest context and 1 MiB read buffer.
class FileReader {
 public:
  FileReader();
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // The whole content's digest; failed when the item is not a regular file,
  // cannot be opened or read, changed while it was read, or `control` stopped.
  FileReading digest(const std::string& path, const ScanState& control);

  // Files longer than 2 x sampleBytes yield a sample key of their first and
  // last sampleBytes; shorter ones are digested whole as by digest().
  FileReading sample(const std::string& path, const ScanState& control, int64_t sampleBytes);

 private:
  FileReading read(const std::string& path, const ScanState& control, int64_t sampleBytes);
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace volmira::detail

namespace volmira::testing {

// Test hook: runs after a file's last chunk was read and before its status is
// read again. Not for production use; pass nullptr to clear.
using FileReadHook = void (*)(const std::string& path);
void setFileReadHook(FileReadHook hook);

}  // namespace volmira::testing
