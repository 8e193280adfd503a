/*
 * Carries an open file's data, attributes, owner, mode and times over to an open copy. The
 * functions share no state, so the caller sets the order: times go last, because writing data
 * moves the modification time, and the mode follows the data, because a write can clear
 * set-user-ID bits. copyData finds the data regions and hands each to copyRange, which on Linux
 * tries an in-kernel copy before falling back to a 1 MiB buffer.
 */
#include "platform/CopyContent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#if defined(__linux__)
#include <sys/xattr.h>
#elif defined(__APPLE__)
#include <copyfile.h>
#endif

namespace volmira::platform {

int applyOwnerAndMode(int fd, const struct stat& st) {
  if (fchown(fd, st.st_uid, st.st_gid) != 0 && errno != EPERM) return errno;
  // The mask drops the file type and keeps permissions, set-ID and sticky bits: 0100755 becomes
  // 0755.
  if (fchmod(fd, st.st_mode & 07777) != 0) return errno;
  return 0;
}

int applyTimes(int fd, const struct stat& st) {
#if defined(__APPLE__)
  const timespec times[2] = {st.st_atimespec, st.st_mtimespec};
#else
  const timespec times[2] = {st.st_atim, st.st_mtim};
#endif
  return futimens(fd, times) == 0 ? 0 : errno;
}

namespace {

// Copies `length` bytes from `offset` (to the end when negative) at the same
// offsets in `out`. Returns 0 or an errno.
int copyRange(int in, int out, off_t offset, off_t length) {
#if defined(__linux__)
  // copy_file_range lets the file system share or offload the data; it is
  // refused between some file systems, then plain reads and writes go on from
  // the same offset.
  while (length != 0) {
    // Copies of the offset, because the call advances what it is given; `offset` moves only by
    // what was really copied, so the fallback loop can resume from it.
    loff_t from = offset;
    loff_t to = offset;
    const size_t chunk = length < 0 ? size_t{1} << 30 : static_cast<size_t>(std::min<off_t>(length, off_t{1} << 30));
    ssize_t copied = copy_file_range(in, &from, out, &to, chunk, 0);
    // End of the source: the normal way out when `length` is negative, and also reached when the
    // file shrank meanwhile.
    if (copied == 0) return 0;
    if (copied > 0) {
      offset += copied;
      if (length > 0) length -= copied;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF ||
        errno == EPERM) {
      break;
    }
    return errno;
  }
  if (length == 0) return 0;
#endif
  std::vector<char> buffer(size_t{1} << 20);
  while (length != 0) {
    const size_t want = length < 0 ? buffer.size() : static_cast<size_t>(std::min<off_t>(length, buffer.size()));
    ssize_t got = pread(in, buffer.data(), want, offset);
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    const char* cursor = buffer.data();
    for (ssize_t left = got; left > 0;) {
      // A write may be short, so the rest goes to `offset` plus what this buffer already
      // delivered.
      ssize_t written = pwrite(out, cursor, static_cast<size_t>(left), offset + (cursor - buffer.data()));
      if (written < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      cursor += written;
      left -= written;
    }
    offset += got;
    if (length > 0) length -= got;
  }
  return 0;
}

}  // namespace

// Nothing is written where the source has a hole, so `out` must start empty or old bytes would
// remain there. With data in 0-4096 of a 1 MiB file, one copyRange(0, 4096) runs, the next
// SEEK_DATA from 4096 gives ENXIO, and ftruncate extends the copy to 1 MiB.
int copyData(int in, int out) {
  off_t offset = 0;
  for (;;) {
    off_t data = lseek(in, offset, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // nothing but a hole up to the end
      // Only the first probe may switch to a whole-file copy; the same error after a region was
      // copied is returned.
      if (offset == 0 && (errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP)) {
        if (int error = copyRange(in, out, 0, -1)) return error;  // no hole support here
        break;
      }
      return errno;
    }
    off_t hole = lseek(in, data, SEEK_HOLE);
    if (hole < 0) return errno;
    if (int error = copyRange(in, out, data, hole - data)) return error;
    offset = hole;
  }
  struct stat st;
  if (fstat(in, &st) != 0) return errno;
  return ftruncate(out, st.st_size) == 0 ? 0 : errno;
}

namespace {
#if defined(__linux__)
bool isUserAttribute(const char* name) { return std::strncmp(name, "user.", 5) == 0; }
#endif

}  // namespace

int copyExtendedAttributes(int in, int out) {
#if defined(__linux__)
  std::vector<char> names;
  for (;;) {
    // Size first, then content: a list that grows between the two calls gives ERANGE and both are
    // repeated.
    ssize_t size = flistxattr(in, nullptr, 0);
    if (size < 0) return errno == ENOTSUP || errno == ENOSYS ? 0 : errno;
    if (size == 0) return 0;
    names.resize(static_cast<size_t>(size));
    size = flistxattr(in, names.data(), names.size());
    if (size >= 0) {
      names.resize(static_cast<size_t>(size));
      break;
    }
    if (errno != ERANGE) return errno;
  }
  std::vector<char> value;
  for (size_t position = 0; position < names.size();) {
    const char* name = names.data() + position;
    // Names lie end to end, each closed by a NUL: "user.a" then "user.bc" start at 0 and 7, and
    // the list ends at 15.
    position += std::strlen(name) + 1;
    ssize_t size;
    for (;;) {
      size = fgetxattr(in, name, nullptr, 0);
      if (size < 0) break;
      value.resize(static_cast<size_t>(size));
      size = fgetxattr(in, name, value.data(), value.size());
      if (size >= 0 || errno != ERANGE) break;
    }
    if (size < 0) {
      if (errno == ENODATA) continue;  // removed meanwhile
      // An unreadable user attribute fails the copy; one of another namespace is skipped.
      if (isUserAttribute(name)) return errno;
      continue;
    }
    if (fsetxattr(out, name, value.data(), static_cast<size_t>(size), 0) != 0) {
      if (!isUserAttribute(name) || errno == ENOTSUP) continue;
      return errno;
    }
  }
  return 0;
#elif defined(__APPLE__)
  // Attributes (Finder tags, resource forks) and the access control list.
  return fcopyfile(in, out, nullptr, COPYFILE_XATTR | COPYFILE_ACL) == 0 ? 0 : errno;
#else
  (void)in, (void)out;
  return 0;
#endif
}

}  // namespace volmira::platform
