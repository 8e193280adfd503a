// The macOS listing: getattrlistbulk, one call per batch of entries. What a
// file frees (its private size) is asked later by the sharing check, not here.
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
      while (reader.next(record)) addRecord(dirfd, record, out);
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
