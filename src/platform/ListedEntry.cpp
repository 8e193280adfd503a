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

}  // namespace volmira::platform
