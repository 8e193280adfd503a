#pragma once
// File status without following symbolic links, and directory listing.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileError.h"

namespace volmira::platform {

// SF_DATALESS in st_flags.
inline constexpr uint32_t kDatalessFlag = 0x40000000;

struct FileStatus {
  int64_t device = 0;
  uint64_t inode = 0;
  uint64_t linkCount = 0;
  uint32_t mode = 0;
  int64_t blocks = 0;  // 512-byte units
  int64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
  int64_t birthSeconds = 0;  // 0 where the file system keeps no birth time
  int64_t birthNanoseconds = 0;
  uint32_t flags = 0;      // st_flags (ATTR_CMN_FLAGS); 0 where the system keeps none
  bool purgeable = false;  // EF_IS_PURGEABLE, known only where the listing read the extended flags

  bool isDirectory() const;
  // A placeholder whose content is kept in iCloud only: reading it would download it.
  bool dataless() const { return (flags & kDatalessFlag) != 0; }
  bool isRegular() const;
  bool isSymlink() const;
  int64_t allocatedBytes() const { return blocks * 512; }
};

// lstat-like status of `path`: nothing when `out` was filled, else the error.
// Works for paths longer than the platform's path limit.
FileResult statNoFollow(const std::string& path, FileStatus& out);

// Status of `name` inside the open directory `dirfd`, not following links.
// The listing's own step, which keeps each entry's errno: 0 or the errno.
int statAt(int dirfd, const char* name, FileStatus& out);

// Status of the object an open descriptor refers to; nothing or the error.
FileResult statDescriptor(int fd, FileStatus& out);

// Opens the directory `relative` (components separated by "/") below the open
// directory `dirfd`, one component at a time, following no symbolic link.
// Returns the descriptor or -1 with errno set; `dirfd` stays open.
int openDirectoryBelow(int dirfd, const std::string& relative);

// Opens a directory for listing, without following a final symbolic link.
// Returns the descriptor or -1 with errno set. Handles over-long paths.
int openDirectory(const std::string& path);

// Both listings of names read every name of the open directory `dirfd` into
// `names` (cleared first), hidden ones included, "." and ".." excluded, close
// nothing, and return success or the error.
FileResult readDirectoryNames(int dirfd, std::vector<std::string>& names);

// Names of one directory packed in one buffer, reused between listings.
struct NameList {
  std::vector<char> bytes;       // each name followed by a NUL
  std::vector<uint32_t> starts;  // offset of each name in `bytes`
  size_t size() const { return starts.size(); }
  const char* operator[](size_t i) const { return bytes.data() + starts[i]; }
  void clear() {
    bytes.clear();
    starts.clear();
  }
};

// The same into one packed buffer: the listing's own step.
FileResult readDirectoryNames(int dirfd, NameList& names);
// The same for a descriptor just opened, which nothing has read from yet:
// it is not rewound first (one system call fewer per folder of a walk).
FileResult readNewDirectoryNames(int dirfd, NameList& names);

// Lists `path`; nothing or the error.
FileResult listDirectory(const std::string& path, std::vector<std::string>& names);

}  // namespace volmira::platform

namespace volmira::platform::testing {
// Linux keeps no flags of macOS's kind: every status read here of the object
// (device, inode) carries these from now on, and the bulk-listing stand-in
// lays them out as the kernel would. No effect on macOS.
void setFileFlags(int64_t device, uint64_t inode, uint32_t flags, bool purgeable);
void clearFileFlags();
}  // namespace volmira::platform::testing
