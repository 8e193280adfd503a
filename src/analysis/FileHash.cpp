/*
 * Computes SHA-256 digests of files, in steps shared by the whole-file hash here and the
 * comparison of duplicates. A file's status is taken, the file is opened and read at explicit
 * offsets into a running digest, and its status is taken again; the digest counts only if the two
 * agree. Running out of descriptors is waited out until the stop flag is set, while other failures
 * end the attempt without a digest.
 */
#include "analysis/FileHash.h"

#include <fcntl.h>
#include <limits.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include "analysis/Duplicates.h"

namespace volmira::detail {

namespace {

std::atomic<testing::FileReadHook> readHook{nullptr};

const EVP_MD* sha256() {
  // Fetched once: the provider lookup is not repeated per file.
  static const EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  // Null when the fetch failed; a Sha256Digest then starts out invalid.
  return md;
}

bool outOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

// Waits a little longer after each failed attempt, at most 32 ms at a time.
void backOff(int attempt) { std::this_thread::sleep_for(std::chrono::milliseconds(1 << std::min(attempt, 5))); }

int openNoFollow(const std::string& path) {
  // A symbolic link as the last component is refused, and O_NONBLOCK keeps the open from hanging
  // on a FIFO that has no writer.
  constexpr int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  if (path.size() < PATH_MAX) return ::open(path.c_str(), flags);
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) {
    errno = ENAMETOOLONG;
    return -1;
  }
  // A path of PATH_MAX bytes or more is too long for open(), so the parent is opened first and the
  // file by its last component alone.
  const int dirfd = platform::openDirectory(path.substr(0, slash));
  if (dirfd < 0) return -1;
  const int fd = ::openat(dirfd, path.c_str() + slash + 1, flags);
  const int saved = errno;
  ::close(dirfd);
  // close() may overwrite errno, which openForReading() reads to decide on a retry.
  errno = saved;
  return fd;
}

}  // namespace

std::string hexDigest(const Sha256& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(digest.size() * 2, '0');
  for (size_t i = 0; i < digest.size(); ++i) {
    text[2 * i] = kHex[digest[i] >> 4];
    // Byte 0xA7 gives 'a' from its high half, then '7' from its low half.
    text[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return text;
}

Sha256Digest::Sha256Digest() : ctx_(EVP_MD_CTX_new()) {
  ok_ = ctx_ && sha256() && EVP_DigestInit_ex(ctx_, sha256(), nullptr) == 1;
}

Sha256Digest::~Sha256Digest() { EVP_MD_CTX_free(ctx_); }

void Sha256Digest::update(const void* data, size_t length) {
  if (valid() && EVP_DigestUpdate(ctx_, data, length) != 1) ok_ = false;
}

// Copies the running state, so both digests can go on separately from the bytes fed so far. A
// failed copy leaves `into` invalid.
void Sha256Digest::forkInto(Sha256Digest& into) const {
  into.ok_ = valid() && into.ctx_ && EVP_MD_CTX_copy_ex(into.ctx_, ctx_) == 1;
}

bool Sha256Digest::finish(Sha256& out) {
  unsigned int length = 0;
  if (!valid() || EVP_DigestFinal_ex(ctx_, out.data(), &length) != 1 || length != out.size()) return false;
  ok_ = false;  // finished; fed no more
  return true;
}

// There is no attempt limit: the waits run 1, 2, 4, 8, 16, then 32 ms until a descriptor is free,
// another error occurs or the search is stopped. `shortage` runs before each wait, so the caller
// can release descriptors of its own.
int openForReading(const std::string& path, const StopFlag& control, const std::function<void()>& shortage) {
  for (int attempt = 0;; ++attempt) {
    const int fd = openNoFollow(path);
    if (fd >= 0 || !outOfDescriptors(errno)) return fd;
    if (shortage) shortage();
    if (control.stopped()) return -1;
    backOff(attempt);
  }
}

platform::FileResult statForReading(const std::string& path, platform::FileStatus& out, const StopFlag& control) {
  for (int attempt = 0;; ++attempt) {
    platform::FileResult error = platform::statNoFollow(path, out);
    if (error.ok() || !outOfDescriptors(error.code()) || control.stopped()) return error;
    backOff(attempt);
  }
}

// A count below `length` means the end of the file was reached, since short and interrupted reads
// are continued. An error gives -1 even after some bytes were read.
int64_t readAt(int fd, char* buffer, size_t length, int64_t offset) {
  size_t got = 0;
  while (got < length) {
    ssize_t n = ::pread(fd, buffer + got, length - got, static_cast<off_t>(offset + static_cast<int64_t>(got)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(got);
}

bool unchanged(const platform::FileStatus& before, const platform::FileStatus& after) {
  return after.inode == before.inode && after.size == before.size && after.modifiedSeconds == before.modifiedSeconds &&
         after.modifiedNanoseconds == before.modifiedNanoseconds;
}

// Runs between the last read and the final status check, so a hook can change the file in that
// gap. The pointer is loaded once, so the one tested is the one called.
void runFileReadHook(const std::string& path) {
  if (testing::FileReadHook hook = readHook.load(std::memory_order_acquire)) hook(path);
}

}  // namespace volmira::detail

namespace volmira::testing {

void setFileReadHook(FileReadHook hook) { detail::readHook.store(hook, std::memory_order_release); }

}  // namespace volmira::testing

namespace volmira {

std::optional<std::string> fileHash(const std::string& path, const StopFlag& control) {
  using namespace detail;
  platform::FileStatus before;
  if (!statForReading(path, before, control).ok() || !before.isRegular()) return std::nullopt;
  const int fd = openForReading(path, control);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }  // an error on close changes nothing that was read
  } closer{fd};
  struct stat opened;
  // The path may name another file by the time it is opened; the inode ties the descriptor to the
  // file checked before.
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != before.inode) return std::nullopt;

  Sha256Digest digest;
  if (!digest.valid()) return std::nullopt;
  std::unique_ptr<char[]> buffer(new char[kHashChunkBytes]);
  int64_t total = 0;
  for (;;) {
    // Once the length lstat reported has been read, the final status check
    // tells whether more was written; that saves a read per file.
    if (total == before.size && total > 0) break;
    const int64_t n = readAt(fd, buffer.get(), kHashChunkBytes, total);
    if (n < 0) return std::nullopt;
    // An empty file ends here, with the digest of no bytes.
    if (n == 0) break;
    if (control.stopped()) return std::nullopt;
    digest.update(buffer.get(), static_cast<size_t>(n));
    total += n;
  }
  runFileReadHook(path);
  platform::FileStatus after;
  if (!statForReading(path, after, control).ok() || !unchanged(before, after)) return std::nullopt;
  Sha256 value;
  if (!digest.finish(value)) return std::nullopt;
  return hexDigest(value);
}

}  // namespace volmira
