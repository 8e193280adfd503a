#include "platform/DirectoryListing.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/AttributeBuffer.h"

namespace volmira::platform {

namespace {

void addName(NameList& names, const char* name, size_t length) {
  names.starts.push_back(static_cast<uint32_t>(names.bytes.size()));
  names.bytes.insert(names.bytes.end(), name, name + length);
  names.bytes.push_back('\0');
}

}  // namespace

bool bulkListingBuilt() {
#if defined(__APPLE__) || defined(VOLMIRA_BULK_LISTING)
  return true;
#else
  return false;
#endif
}

namespace detail {

void addRecord(int dirfd, const attr::Record& record, DirectoryListing& out) {
  addName(out.names, record.name.data(), record.name.size());
  ListedStatus& listed = out.statuses.emplace_back();
  listed.error = record.error;
  if (record.error != 0) return;
  if (record.hasStatus && !record.mountPoint) {
    listed.status = record.status;
    listed.sharing = attr::sharingFrom(record);
  } else {
    // The volume left out an attribute the status needs, or a volume is
    // mounted there (whose root a status shows, so that the walk stays on its
    // own device): read it the portable way. The name is NUL-terminated inside the buffer.
    listed.error = statAt(dirfd, record.name.data(), listed.status);
  }
}

bool firstStatusConfirmed(int dirfd, const DirectoryListing& listing) {
  for (size_t i = 0; i < listing.statuses.size(); ++i) {
    const ListedStatus& listed = listing.statuses[i];
    if (listed.error != 0) continue;
    FileStatus real;
    if (statAt(dirfd, listing.names[i], real) != 0) return false;
    const FileStatus& got = listed.status;
    return got.device == real.device && got.inode == real.inode && got.mode == real.mode && got.blocks == real.blocks &&
           got.modifiedSeconds == real.modifiedSeconds && got.modifiedNanoseconds == real.modifiedNanoseconds &&
           got.birthSeconds == real.birthSeconds &&
           (got.isDirectory() || (got.size == real.size && got.linkCount == real.linkCount));
  }
  return true;
}

#if !defined(__APPLE__) && defined(VOLMIRA_BULK_LISTING)
// The stand-in: the names from readdir, each status from fstatat, laid out as
// getattrlistbulk returns them (no extended attributes: Linux has no such
// flags, unless a test set some), and decoded by the same reader the macOS listing uses.
int bulkList(int dirfd, DirectoryListing& out) {
  NameList names;
  if (int error = readDirectoryNames(dirfd, names); error != 0) return error;
  const attr::AttributeSet request = attr::listingRequest(true);
  std::vector<char>& buffer = out.buffer;
  buffer.clear();
  for (size_t i = 0; i < names.size(); ++i) {
    attr::RecordValues values;
    values.name = names[i];
    values.error = statAt(dirfd, names[i], values.status);
    // A purgeable mark set by a test travels in the extended flags, as on macOS.
    if (values.error == 0 && values.status.purgeable) {
      values.hasFlags = true;
      values.flags = attr::kIsPurgeable;
    }
    // A device number wider than the 32 bits of the layout: this volume
    // cannot be listed this way.
    if (values.error == 0 && static_cast<int32_t>(values.status.device) != values.status.device) return ENOTSUP;
    attr::appendRecord(buffer, request, values);
  }
  attr::BulkReader reader(buffer.data(), buffer.size(), static_cast<int>(names.size()), request);
  attr::Record record;
  while (reader.next(record)) addRecord(dirfd, record, out);
  return reader.malformed() || !firstStatusConfirmed(dirfd, out) ? ENOTSUP : 0;
}
#elif !defined(__APPLE__)
int bulkList(int, DirectoryListing&) { return ENOTSUP; }
#endif

}  // namespace detail

FileResult listDirectoryWithStatus(int dirfd, DirectoryListing& out) {
  out.clear();
  if (bulkListingBuilt()) {
    out.withStatus = true;
    const int error = detail::bulkList(dirfd, out);
    if (error != ENOTSUP) {
      if (error != 0) out.clear();
      return asResult(error);
    }
    out.clear();
  }
  return asResult(readDirectoryNames(dirfd, out.names));
}

}  // namespace volmira::platform
