// The macOS listing: getattrlistbulk, one call per batch of entries, and the
// guard one lstat and one getattrlistat for each of the first file and the
// first folder. What a file frees (its private size) is asked later by the
// sharing check, not here.
#if defined(__APPLE__)
#include <sys/attr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/AttrListMac.h"
#include "platform/AttributeBuffer.h"
#include "platform/DirectoryListing.h"

namespace volmira::platform::detail {

namespace {

// The guard's read by name: the listing's attributes for this one entry.
bool readByName(int dirfd, const char* name, attr::Record& out, std::vector<char>& buffer) {
  const attr::AttributeSet request = attr::byNameRequest();
  struct attrlist list = toAttrlist(request);
  buffer.assign(2048, 0);  // a name of NAME_MAX UTF-8 characters fits beside every attribute
  if (getattrlistat(dirfd, name, &list, buffer.data(), buffer.size(), FSOPT_NOFOLLOW | FSOPT_ATTR_CMN_EXTENDED) != 0)
    return false;
  return attr::decodeRecord(buffer.data(), buffer.size(), request, out);
}

}  // namespace

int bulkList(int dirfd, DirectoryListing& out) {
  FileStatus folder;
  if (!statDescriptor(dirfd, folder).ok()) return ENOTSUP;
  // One request: the kernel adds the extended option to every bulk call, and
  // a volume that does not know an attribute leaves it out entry by entry.
  const attr::AttributeSet request = attr::listingRequest(true);
  struct attrlist list = toAttrlist(request);
  std::vector<char>& buffer = out.buffer;
  if (buffer.size() < (128u << 10)) buffer.assign(128u << 10, 0);
  if (lseek(dirfd, 0, SEEK_SET) == -1) return errno;
  ListingIntake intake;
  intake.dirfd = dirfd;
  intake.device = folder.device;
  intake.readByName = readByName;
  bool first = true;
  for (;;) {
    const int count = getattrlistbulk(dirfd, &list, buffer.data(), buffer.size(), FSOPT_ATTR_CMN_EXTENDED);
    if (count < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      // A volume that refuses the call is listed by name.
      if (first && (error == EINVAL || error == ENOTSUP)) return ENOTSUP;
      return error;
    }
    first = false;
    if (count == 0) return 0;
    attr::BulkReader reader(buffer.data(), buffer.size(), count, request);
    attr::Record record;
    while (reader.next(record)) {
      if (!addRecord(intake, record, out)) return ENOTSUP;
    }
    // A buffer this reader cannot follow: the folder is listed by name instead, not lost.
    if (reader.malformed()) return ENOTSUP;
  }
}

}  // namespace volmira::platform::detail
#endif
