#pragma once
// The scanner's step from one listed name to what it records of it: its status
// and what removing it would free. Where a platform's listing returns both at
// once, this is where its values are taken instead of asking again.
#include <cstddef>

#include "platform/DirectoryListing.h"
#include "platform/FileStatus.h"
#include "platform/SharingFacts.h"

namespace volmira::platform {

// Status (not following links) of `names[index]` inside the open folder
// `dirfd`, and, when `mayShare` and it is a regular file, its sharing facts
// (`facts` is left unknown otherwise). Returns 0 or the errno of the status.
int readListedEntry(int dirfd, const NameList& names, size_t index, bool mayShare, FileStatus& status,
                    SharingFacts& facts);

// The same for entry `index` of a listing: taken from it where the listing
// brought statuses along (the sharing facts too, where it knew them).
int readListedEntry(int dirfd, const DirectoryListing& listing, size_t index, bool mayShare, FileStatus& status,
                    SharingFacts& facts);

}  // namespace volmira::platform
