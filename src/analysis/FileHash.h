#pragma once
// Reading file contents for the duplicate finder: opening by name at any
// depth, waiting out a shortage of descriptors, and an incremental SHA-256
// that can be forked. Used inside src/analysis.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/FileError.h"
#include "platform/FileStatus.h"
#include "scan/StopFlag.h"

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX

namespace volmira::detail {

inline constexpr size_t kHashChunkBytes = 1048576;

using Sha256 = std::array<unsigned char, 32>;

std::string hexDigest(const Sha256& digest);

// SHA-256 fed in pieces; fork() continues from the same state in a copy.
class Sha256Digest {
 public:
  Sha256Digest();
  ~Sha256Digest();
  Sha256Digest(const Sha256Digest&) = delete;
  Sha256Digest& operator=(const Sha256Digest&) = delete;

  bool valid() const { return ctx_ != nullptr && ok_; }
  void update(const void* data, size_t length);
  // `into` continues from this digest's state.
  void forkInto(Sha256Digest& into) const;
  bool finish(Sha256& out);

 private:
  ::evp_md_ctx_st* ctx_ = nullptr;
  bool ok_ = true;
};

// Opens a file for reading without following a final symbolic link and
// without blocking on a FIFO; a path longer than the platform's path limit is
// opened relative to its folder. While the process or the system is out of
// descriptors it calls `shortage` (to give some back), waits and tries again,
// until `control` stops. -1 with errno set when it cannot be opened.
int openForReading(const std::string& path, const StopFlag& control, const std::function<void()>& shortage = {});

// statNoFollow, waiting out a shortage of descriptors (over-long paths need
// one) as openForReading does. Nothing when `out` was read, else the error.
platform::FileResult statForReading(const std::string& path, platform::FileStatus& out, const StopFlag& control);

// Reads up to `length` bytes at `offset`, retrying short reads; -1 on error.
int64_t readAt(int fd, char* buffer, size_t length, int64_t offset);

// True when the two readings show the same object with the same length and modification time.
bool unchanged(const platform::FileStatus& before, const platform::FileStatus& after);

// Runs the test hook, if one is set.
void runFileReadHook(const std::string& path);

}  // namespace volmira::detail

namespace volmira::testing {

// Test hook: runs after a file's last chunk was read and before its status is
// read again. Not for production use; pass nullptr to clear.
using FileReadHook = void (*)(const std::string& path);
void setFileReadHook(FileReadHook hook);

}  // namespace volmira::testing
