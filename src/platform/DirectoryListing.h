#pragma once
// Listing a directory together with the status and sharing facts of every
// entry, a batch of entries per system call (getattrlistbulk on macOS).
// Where the system or the volume offers no such call, only the names are
// listed and the caller reads each status itself.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/FileStatus.h"
#include "platform/SharingFacts.h"

namespace volmira::platform {

// Whether this build lists with statuses at all: always on macOS; on Linux
// only with VOLMIRA_BULK_LISTING, through a stand-in that lays the same
// attribute buffers out from readdir and fstatat and decodes them again.
bool bulkListingBuilt();

struct ListedStatus {
  int error = 0;  // the errno of this entry's status; ENOENT when it vanished
  FileStatus status;
  SharingFacts sharing;
};

struct DirectoryListing {
  NameList names;
  // One per name when `withStatus`; empty when only names were listed.
  std::vector<ListedStatus> statuses;
  bool withStatus = false;
  // The raw attribute buffer, kept between listings.
  std::vector<char> buffer;
  void clear() {
    names.clear();
    statuses.clear();
    withStatus = false;
  }
};

// Lists the directory `dirfd`, opened just before and not read from yet ("."
// and ".." excluded, hidden entries included), into `out`, with statuses
// where the system can, else names only. Nothing when listed, else the
// error of the listing.
FileResult listDirectoryWithStatus(int dirfd, DirectoryListing& out);

namespace attr {
struct Record;
}

namespace detail {
// One entry's record read by name, which the listing's guard compares with:
// getattrlistat on macOS, the stand-in's own layout elsewhere. False when it
// cannot be read. `buffer` holds what `out.name` points into.
using ReadByName = bool (*)(int dirfd, const char* name, attr::Record& out, std::vector<char>& buffer);

// What taking one folder's records needs beside them.
struct ListingIntake {
  int dirfd = -1;
  int64_t device = 0;  // the folder's own: a folder on another is a mount point, whatever its record says
  ReadByName readByName = nullptr;
  bool fileChecked = false;
  bool folderChecked = false;
  std::vector<char> scratch;
};

// Adds one decoded record. Its status is read by name instead where the
// record lacks an attribute a status needs, reports an error (the bulk call
// checks access another way than stat does), or is a mount point (whose
// record describes the covered directory, not the root a status shows). The
// first file and the first folder taken from their records are checked
// against reads by name: false when one disagrees, as a buffer read with the
// wrong layout would, with plausible but wrong sizes. The folder is then
// listed the portable way.
bool addRecord(ListingIntake& intake, const attr::Record& record, DirectoryListing& out);
// Whether a status taken from `record` agrees with lstat by name (sizes, mode,
// inode, device, times, a file's link count) and its sharing attributes with
// those of a read by name; nothing when the entry is gone meanwhile.
std::optional<bool> recordConfirmed(ListingIntake& intake, const attr::Record& record);
// The bulk listing alone: 0, the errno of the listing, or ENOTSUP when the
// volume refuses the call or answers with a buffer that cannot be read or
// that the guard does not confirm (the caller then lists names only).
int bulkList(int dirfd, DirectoryListing& out);
}  // namespace detail

}  // namespace volmira::platform
