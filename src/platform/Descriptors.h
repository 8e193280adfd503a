#pragma once
// Open file descriptors: the one owner of a descriptor, and the process's
// open-file limit.
#include <unistd.h>

#include <cerrno>

namespace volmira::platform {

// Owns one open descriptor (or none, -1) and closes it when destroyed;
// movable, not copyable. Opens that can fail return Result<Descriptor>.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes the one held, if any, and holds `fd` instead.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Gives the descriptor up without closing it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now, so that a failing close (a late write error) can be
  // reported: 0 or the errno.
  int close() {
    const int result = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_ = -1;
};

// Raises the soft limit on open files toward the hard one (on macOS no further
// than OPEN_MAX, which the kernel enforces). Returns the soft limit afterwards.
long raiseOpenFileLimit();

// The current soft limit on open files; a large number when unlimited.
long openFileLimit();

// True for the errors that mean "no descriptor free right now".
bool isOutOfDescriptors(int error);

}  // namespace volmira::platform
