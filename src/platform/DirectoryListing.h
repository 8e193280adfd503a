#pragma once
// Listing a directory together with the status and sharing facts of every
// entry, a batch of entries per system call (getattrlistbulk on macOS).
// Where the system or the volume offers no such call, only the names are
// listed and the caller reads each status itself.
#include <cstdint>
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

// Lists the open directory `dirfd` ("." and ".." excluded, hidden entries
// included) into `out`, with statuses where the system can, else names only.
// Nothing when listed, else the error of the listing.
FileResult listDirectoryWithStatus(int dirfd, DirectoryListing& out);

namespace attr {
struct Record;
}

namespace detail {
// Adds one decoded record (its status read the portable way when the record
// lacks what a status needs).
void addRecord(int dirfd, const attr::Record& record, DirectoryListing& out);
// Whether the first listed status agrees with one read by name: a cheap guard
// against a buffer read with the wrong layout, which would otherwise give
// plausible but wrong sizes. A listing that fails it is taken by name.
bool firstStatusConfirmed(int dirfd, const DirectoryListing& listing);
// The bulk listing alone: 0, the errno of the listing, or ENOTSUP when the
// volume refuses the call or answers with a buffer that cannot be read (the
// caller then lists names only).
int bulkList(int dirfd, DirectoryListing& out);
}  // namespace detail

}  // namespace volmira::platform
