#pragma once
// What a copy carries over from one open item to its open copy: the data
// (holes kept), the extended attributes, the owner, mode and times. Each
// returns 0 or an errno. Used by the file operations only.
#include <sys/stat.h>

namespace volmira::platform {

// Owner first: changing the owner clears set-user-ID bits that the mode then restores.
// Not being allowed to give a file away is expected for ordinary users.
int applyOwnerAndMode(int fd, const struct stat& st);
int applyTimes(int fd, const struct stat& st);
// Copies only the data regions, so holes stay holes; the length is set last,
// which also keeps a trailing hole.
int copyData(int in, int out);
// Extended attributes of an open item onto its open copy. User attributes
// must arrive unless the target's file system has none; the system's own
// namespaces (ACLs, security labels) are kept where permitted.
int copyExtendedAttributes(int in, int out);

}  // namespace volmira::platform
