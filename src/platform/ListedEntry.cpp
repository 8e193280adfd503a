#include "platform/ListedEntry.h"

namespace volmira::platform {

int readListedEntry(int dirfd, const NameList& names, size_t index, bool mayShare, FileStatus& status,
                    SharingFacts& facts) {
  facts = SharingFacts{};
  const char* name = names[index];
  if (int error = statAt(dirfd, name, status); error != 0) return error;
  // A file without blocks has none to share: one open and ioctl fewer.
  if (mayShare && status.isRegular() && status.blocks > 0) facts = readSharingFacts(dirfd, name, status);
  return 0;
}

int readListedEntry(int dirfd, const DirectoryListing& listing, size_t index, bool mayShare, FileStatus& status,
                    SharingFacts& facts) {
  if (!listing.withStatus) return readListedEntry(dirfd, listing.names, index, mayShare, status, facts);
  const ListedStatus& listed = listing.statuses[index];
  facts = SharingFacts{};
  if (listed.error != 0) return listed.error;
  status = listed.status;
  facts = listed.sharing;
  // The listing knew nothing of sharing (the Linux stand-in): ask the file system as the names-only path does.
  if (!facts.known && mayShare && status.isRegular()) facts = readSharingFacts(dirfd, listing.names[index], status);
  return 0;
}

}  // namespace volmira::platform
