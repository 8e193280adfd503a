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

std::optional<bool> recordConfirmed(ListingIntake& intake, const attr::Record& record) {
  // The name is NUL-terminated inside the buffer.
  const char* name = record.name.data();
  FileStatus real;
  if (int error = statAt(intake.dirfd, name, real); error != 0) {
    if (error == ENOENT) return std::nullopt;
    return false;
  }
  const FileStatus& got = record.status;
  const bool folder = got.isDirectory();
  if (!(got.device == real.device && got.inode == real.inode && got.mode == real.mode && got.blocks == real.blocks &&
        got.size == real.size && got.modifiedSeconds == real.modifiedSeconds &&
        got.modifiedNanoseconds == real.modifiedNanoseconds && got.birthSeconds == real.birthSeconds &&
        got.birthNanoseconds == real.birthNanoseconds && (folder || got.linkCount == real.linkCount))) {
    return false;
  }
  // The sharing attributes have no stat counterpart: compare them with the
  // same attributes asked of this one entry, where both calls returned them.
  attr::Record named;
  if (!intake.readByName || !intake.readByName(intake.dirfd, name, named, intake.scratch)) {
    if (statAt(intake.dirfd, name, real) == ENOENT) return std::nullopt;
    return false;
  }
  if (record.hasFlags && named.hasFlags && record.flags != named.flags) return false;
  if (record.hasCloneId && named.hasCloneId && record.cloneId != named.cloneId) return false;
  return true;
}

bool addRecord(ListingIntake& intake, const attr::Record& record, DirectoryListing& out) {
  addName(out.names, record.name.data(), record.name.size());
  ListedStatus& listed = out.statuses.emplace_back();
  const bool otherDevice = record.hasStatus && record.status.isDirectory() &&
                           static_cast<int32_t>(record.status.device) != static_cast<int32_t>(intake.device);
  if (record.error == 0 && record.hasStatus && !record.mountPoint && !otherDevice) {
    listed.status = record.status;
    listed.sharing = attr::sharingFrom(record);
    bool& checked = record.status.isDirectory() ? intake.folderChecked : intake.fileChecked;
    if (!checked) {
      const std::optional<bool> agrees = recordConfirmed(intake, record);
      if (agrees) {
        checked = true;
        if (!*agrees) return false;
      }
    }
    return true;
  }
  // Read the portable way: the name is NUL-terminated inside the buffer. An
  // entry the bulk call refused counts as unreadable only if stat refuses it too.
  listed.error = statAt(intake.dirfd, record.name.data(), listed.status);
  return true;
}

#if !defined(__APPLE__) && defined(VOLMIRA_BULK_LISTING)
namespace {

// The stand-in's read by name: one record laid out from fstatat and decoded.
bool readByName(int dirfd, const char* name, attr::Record& out, std::vector<char>& buffer) {
  attr::RecordValues values;
  values.name = name;
  if (statAt(dirfd, name, values.status) != 0) return false;
  const attr::AttributeSet request = attr::byNameRequest();
  buffer.clear();
  attr::appendRecord(buffer, request, values);
  return attr::decodeRecord(buffer.data(), buffer.size(), request, out);
}

}  // namespace

// The stand-in: the names from readdir, each status from fstatat, laid out as
// getattrlistbulk returns them (no extended attributes: Linux has no such
// flags, unless a test set some), and decoded by the same reader the macOS listing uses.
int bulkList(int dirfd, DirectoryListing& out) {
  FileStatus folder;
  if (!statDescriptor(dirfd, folder).ok()) return ENOTSUP;
  NameList names;
  if (FileResult read = readDirectoryNames(dirfd, names); !read.ok()) return read.code();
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
  ListingIntake intake;
  intake.dirfd = dirfd;
  intake.device = folder.device;
  intake.readByName = readByName;
  attr::BulkReader reader(buffer.data(), buffer.size(), static_cast<int>(names.size()), request);
  attr::Record record;
  while (reader.next(record))
    if (!addRecord(intake, record, out)) return ENOTSUP;
  return reader.malformed() ? ENOTSUP : 0;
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
  return readNewDirectoryNames(dirfd, out.names);
}

}  // namespace volmira::platform
