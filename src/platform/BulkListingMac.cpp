// The macOS listing: getattrlistbulk, one call per batch of entries; a file
// that may share blocks costs one getattrlistat more, for its private size.
#if defined(__APPLE__)
#include <sys/attr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/AttributeBuffer.h"
#include "platform/DirectoryListing.h"

namespace volmira::platform::detail {

namespace {

struct attrlist toAttrlist(const attr::AttributeSet& set) {
  struct attrlist list;
  std::memset(&list, 0, sizeof list);
  list.bitmapcount = ATTR_BIT_MAP_COUNT;
  list.commonattr = set.common;
  list.dirattr = set.directory;
  list.fileattr = set.file;
  list.forkattr = set.extended;
  return list;
}

// The private size of one file that may share blocks; false when the volume does not say.
bool readPrivateSize(int dirfd, const char* name, attr::Record& record) {
  const attr::AttributeSet request = attr::privateSizeRequest();
  struct attrlist list = toAttrlist(request);
  alignas(8) char buffer[1200];  // a name of NAME_MAX UTF-8 characters fits
  if (getattrlistat(dirfd, name, &list, buffer, sizeof buffer, FSOPT_NOFOLLOW | FSOPT_ATTR_CMN_EXTENDED) != 0) {
    return false;
  }
  attr::Record own;
  if (!attr::decodeRecord(buffer, sizeof buffer, request, own) || !own.hasPrivateSize) return false;
  record.privateSize = own.privateSize;
  record.hasPrivateSize = true;
  return true;
}

}  // namespace

int bulkList(int dirfd, DirectoryListing& out) {
  // Volumes before macOS 11 refuse the extended attributes: ask again without them.
  for (bool sharing : {true, false}) {
    const attr::AttributeSet request = attr::listingRequest(sharing);
    struct attrlist list = toAttrlist(request);
    const uint64_t options = sharing ? FSOPT_ATTR_CMN_EXTENDED : 0;
    std::vector<char>& buffer = out.buffer;
    if (buffer.size() < (128u << 10)) buffer.assign(128u << 10, 0);
    if (lseek(dirfd, 0, SEEK_SET) == -1) return errno;
    bool first = true;
    for (;;) {
      const int count = getattrlistbulk(dirfd, &list, buffer.data(), buffer.size(), options);
      if (count < 0) {
        const int error = errno;
        if (error == EINTR) continue;
        if (first && (error == EINVAL || error == ENOTSUP)) break;
        return error;
      }
      first = false;
      if (count == 0) return firstStatusConfirmed(dirfd, out) ? 0 : ENOTSUP;
      attr::BulkReader reader(buffer.data(), buffer.size(), count, request);
      attr::Record record;
      while (reader.next(record)) {
        if (record.hasStatus && record.hasFlags && record.status.isRegular() &&
            (record.flags & (attr::kMayShareBlocks | attr::kSharesAllBlocks))) {
          // The name is NUL-terminated inside the buffer.
          readPrivateSize(dirfd, record.name.data(), record);
        }
        addRecord(dirfd, record, out);
      }
      // A buffer this reader cannot follow: the folder is listed by name instead, not lost.
      if (reader.malformed()) return ENOTSUP;
    }
    out.clear();
    out.withStatus = true;
  }
  return ENOTSUP;
}

}  // namespace volmira::platform::detail
#endif
