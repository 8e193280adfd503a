#include "analysis/FileHash.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <string_view>

#include "analysis/Duplicates.h"
#include "platform/FileStatus.h"

namespace volmira::detail {

namespace {

std::atomic<testing::FileReadHook> readHook{nullptr};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);  // an error on close changes nothing that was read
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads up to `length` bytes at `offset`, retrying short reads; -1 on error.
ssize_t readAt(int fd, char* buffer, size_t length, off_t offset) {
  size_t got = 0;
  while (got < length) {
    ssize_t n = ::pread(fd, buffer + got, length - got, offset + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

ssize_t readNext(int fd, char* buffer, size_t length) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, length);
    if (n >= 0 || errno != EINTR) return n;
  }
}

uint64_t mixKey(uint64_t a, uint64_t b) {
  uint64_t x = a ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  return x;
}

}  // namespace

std::string hexDigest(const Sha256& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(digest.size() * 2, '0');
  for (size_t i = 0; i < digest.size(); ++i) {
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return text;
}

struct FileReader::Context {
  EVP_MD* md = nullptr;
  EVP_MD_CTX* ctx = nullptr;
  std::unique_ptr<char[]> buffer{new char[kHashChunkBytes]};

  Context() {
    // An explicit fetch once per reader avoids the provider lookup on every file.
    md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    ctx = EVP_MD_CTX_new();
  }
  ~Context() {
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
  }
};

FileReader::FileReader() : context_(std::make_unique<Context>()) {}
FileReader::~FileReader() = default;

FileReading FileReader::digest(const std::string& path, const ScanState& control) { return read(path, control, 0); }

FileReading FileReader::sample(const std::string& path, const ScanState& control, int64_t sampleBytes) {
  return read(path, control, sampleBytes);
}

FileReading FileReader::read(const std::string& path, const ScanState& control, int64_t sampleBytes) {
  FileReading failed;
  if (!context_->md || !context_->ctx) return failed;
  platform::FileStatus before;
  if (platform::statNoFollow(path, before) != 0 || !before.isRegular()) return failed;

  // O_NONBLOCK: should the path be swapped for a FIFO after lstat, open must not hang.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return failed;
  struct stat opened;
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != before.inode) return failed;

  char* buffer = context_->buffer.get();
  if (sampleBytes > 0 && before.size > 2 * sampleBytes) {
    size_t length = static_cast<size_t>(std::min<int64_t>(sampleBytes, static_cast<int64_t>(kHashChunkBytes)));
    if (control.stopped()) return failed;
    ssize_t head = readAt(fd.get(), buffer, length, 0);
    if (head < 0) return failed;
    uint64_t headKey = std::hash<std::string_view>()(std::string_view(buffer, static_cast<size_t>(head)));
    if (control.stopped()) return failed;
    ssize_t tail = readAt(fd.get(), buffer, length, static_cast<off_t>(before.size) - static_cast<off_t>(length));
    if (tail < 0) return failed;
    uint64_t tailKey = std::hash<std::string_view>()(std::string_view(buffer, static_cast<size_t>(tail)));
    FileReading reading;
    reading.kind = FileReading::Kind::sample;
    reading.key = mixKey(headKey, tailKey);
    reading.size = before.size;
    return reading;
  }

#if defined(POSIX_FADV_SEQUENTIAL)
  if (before.size > static_cast<int64_t>(kHashChunkBytes)) ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  EVP_MD_CTX* ctx = context_->ctx;
  if (EVP_DigestInit_ex(ctx, context_->md, nullptr) != 1) return failed;
  int64_t total = 0;
  for (;;) {
    // Once the length lstat reported has been read, the final status check
    // tells whether more was written; that saves a read per file.
    if (total == before.size && total > 0) break;
    ssize_t n = readNext(fd.get(), buffer, kHashChunkBytes);
    if (n < 0) return failed;
    if (n == 0) break;
    if (control.stopped()) return failed;
    if (EVP_DigestUpdate(ctx, buffer, static_cast<size_t>(n)) != 1) return failed;
    total += n;
  }

  if (testing::FileReadHook hook = readHook.load(std::memory_order_acquire)) hook(path);
  platform::FileStatus after;
  if (platform::statNoFollow(path, after) != 0 || after.inode != before.inode || after.size != before.size ||
      after.modifiedSeconds != before.modifiedSeconds || after.modifiedNanoseconds != before.modifiedNanoseconds) {
    return failed;
  }
  FileReading reading;
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx, reading.digest.data(), &length) != 1 || length != reading.digest.size()) return failed;
  reading.kind = FileReading::Kind::digest;
  reading.size = before.size;
  return reading;
}

}  // namespace volmira::detail

namespace volmira::testing {

void setFileReadHook(FileReadHook hook) { detail::readHook.store(hook, std::memory_order_release); }

}  // namespace volmira::testing

namespace volmira {

std::optional<std::string> fileHash(const std::string& path, const ScanState& control) {
  detail::FileReader reader;
  detail::FileReading reading = reader.digest(path, control);
  if (reading.kind != detail::FileReading::Kind::digest) return std::nullopt;
  return detail::hexDigest(reading.digest);
}

}  // namespace volmira
