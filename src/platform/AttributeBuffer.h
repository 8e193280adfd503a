#pragma once
// The attribute buffers of getattrlist(2) and getattrlistbulk(2), read and
// written in plain C++ so that the layout is tested on every system. The
// values are the ones <sys/attr.h>, <sys/stat.h> and <sys/vnode.h> define;
// on macOS AttributeBuffer.cpp checks them against the real headers.
//
// One record, as the kernel's packer lays it out: a u_int32_t length (the
// whole record, its variable data and padding included), the attribute_set_t
// of the attributes actually returned, then every returned attribute in the
// order of its group (common, directory, file, common extended) and, within a
// group, of its bit, 4-byte aligned, 64-bit fields too. The packer reserves
// room for every requested attribute that applies to the entry's type before
// the variable data, so an attribute it did not pack (ATTR_CMN_ERROR in a
// record without error, one the volume does not return) leaves a gap there.
// A name is an attrreference_t whose offset counts from the reference itself;
// its text is padded to 4 bytes and the record to 8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileStatus.h"
#include "platform/SharingFacts.h"

namespace volmira::platform::attr {

inline constexpr uint32_t kCommonName = 0x00000001;
inline constexpr uint32_t kCommonDevice = 0x00000002;
inline constexpr uint32_t kCommonObjectType = 0x00000008;
inline constexpr uint32_t kCommonCreated = 0x00000200;
inline constexpr uint32_t kCommonModified = 0x00000400;
inline constexpr uint32_t kCommonAccessMask = 0x00020000;
inline constexpr uint32_t kCommonFlags = 0x00040000;  // st_flags
inline constexpr uint32_t kCommonFileId = 0x02000000;
inline constexpr uint32_t kCommonError = 0x20000000;
inline constexpr uint32_t kCommonReturnedAttributes = 0x80000000;

inline constexpr uint32_t kDirectoryLinkCount = 0x00000001;
inline constexpr uint32_t kDirectoryMountStatus = 0x00000004;
inline constexpr uint32_t kDirectoryAllocatedSize = 0x00000008;
inline constexpr uint32_t kDirectoryDataLength = 0x00000020;

inline constexpr uint32_t kFileLinkCount = 0x00000001;
inline constexpr uint32_t kFileTotalSize = 0x00000002;
inline constexpr uint32_t kFileAllocatedSize = 0x00000004;
inline constexpr uint32_t kFileDataLength = 0x00000200;

// Common extended attributes: asked in the fork group with kOptionCommonExtended.
inline constexpr uint32_t kExtendedPrivateSize = 0x00000008;
inline constexpr uint32_t kExtendedCloneId = 0x00000100;
inline constexpr uint32_t kExtendedFlags = 0x00000200;
// ATTR_CMNEXT_CLONE_REFCNT (macOS 14): how many full clones share all of a file's blocks.
inline constexpr uint32_t kExtendedCloneRefcount = 0x00001000;

// ATTR_DIR_MOUNTSTATUS: a volume is mounted here, or would be on access.
inline constexpr uint32_t kMountPoint = 0x00000001;
inline constexpr uint32_t kMountTrigger = 0x00000002;

inline constexpr uint32_t kOptionNoFollow = 0x00000001;
inline constexpr uint32_t kOptionCommonExtended = 0x00000020;

// Extended flags (ATTR_CMNEXT_EXT_FLAGS).
inline constexpr uint64_t kMayShareBlocks = 0x00000001;
inline constexpr uint64_t kIsPurgeable = 0x00000008;
inline constexpr uint64_t kSharesAllBlocks = 0x00000040;

// st_flags: compressed by the file system (UF_COMPRESSED).
inline constexpr uint32_t kCompressed = 0x00000020;

// Volume capabilities: ATTR_VOL_INFO | ATTR_VOL_CAPABILITIES; in the format
// set, VOL_CAP_FMT_CLONE_MAPPING (macOS 14.4: the volume tracks full clones).
inline constexpr uint32_t kVolumeInfo = 0x80000000;
inline constexpr uint32_t kVolumeCapabilities = 0x00020000;
inline constexpr uint32_t kCloneMapping = 0x04000000;

// enum vtype
inline constexpr uint32_t kTypeRegular = 1;
inline constexpr uint32_t kTypeDirectory = 2;
inline constexpr uint32_t kTypeBlock = 3;
inline constexpr uint32_t kTypeCharacter = 4;
inline constexpr uint32_t kTypeSymlink = 5;
inline constexpr uint32_t kTypeSocket = 6;
inline constexpr uint32_t kTypeFifo = 7;

inline constexpr size_t kAttributeSetBytes = 20;
inline constexpr size_t kReferenceBytes = 8;

// attribute_set_t; also the five groups of struct attrlist.
struct AttributeSet {
  uint32_t common = 0;
  uint32_t volume = 0;
  uint32_t directory = 0;
  uint32_t file = 0;
  uint32_t extended = 0;  // the fork group
  bool operator==(const AttributeSet&) const = default;
  bool within(const AttributeSet& other) const;
};

// What a listing asks for every entry: enough for a FileStatus, and the
// extended flags and clone id when `sharing`. The logical size is the data
// fork's length (ATTR_FILE_TOTALSIZE counts every fork, st_size does not);
// a folder's ATTR_DIR_LINKCOUNT counts folder hard links, not st_nlink, and
// is not asked.
AttributeSet listingRequest(bool sharing);
// The listing's attributes for one entry read by name (getattrlist), which
// returns no per-entry error.
AttributeSet byNameRequest();
// The private size of one file (a getattrlist call of its own).
AttributeSet privateSizeRequest();
// What the sharing check asks of one file: its type, sizes, birth time,
// st_flags and every sharing attribute.
AttributeSet sharingRequest();
// The volume's capabilities (getattrlist on any path of the volume).
AttributeSet capabilitiesRequest();

// From a capabilities record: whether the volume tracks full clones (the bit
// both valid and set); false when the buffer does not say.
bool tracksFullClones(const char* data, size_t size);

// The common extended attributes of one record, each with whether it is there.
struct ExtendedValues {
  bool hasFlags = false;
  uint64_t flags = 0;
  bool hasCloneId = false;
  uint64_t cloneId = 0;
  bool hasPrivateSize = false;
  int64_t privateSize = 0;
  bool hasCloneRefcount = false;
  uint32_t cloneRefcount = 0;
};

// One decoded record. `name` points into the buffer.
struct Record : ExtendedValues {
  AttributeSet returned;
  std::string_view name;
  int error = 0;           // ATTR_CMN_ERROR; 0 when not returned
  bool hasStatus = false;  // every attribute a FileStatus needs was returned
  // A folder's linkCount is 0: the listing does not say it.
  FileStatus status;
  // A directory something is mounted on: its attributes are the covered
  // directory's, not those of the volume a status would show.
  bool mountPoint = false;
};

// Decodes the single record of a getattrlist(2) call. False when the buffer
// is short, a length or offset points outside it, a name is not one path
// component, or an attribute was returned that `requested` did not ask for.
bool decodeRecord(const char* data, size_t size, const AttributeSet& requested, Record& out);

// The records one getattrlistbulk(2) call returned: `count` of them, one
// after another in `data`.
class BulkReader {
 public:
  BulkReader(const char* data, size_t size, int count, const AttributeSet& requested);
  // The next record; false at the end or at a malformed record, after which
  // malformed() is true and nothing more is read.
  bool next(Record& out);
  bool malformed() const { return malformed_; }

 private:
  const char* data_;
  size_t size_;
  size_t offset_ = 0;
  int left_;
  AttributeSet requested_;
  bool malformed_ = false;
};

// What a file frees, from its record: known where the extended flags were
// returned; a file that may share blocks needs its private size as well. The
// clone id keys a clone family only for a file that shares all its blocks.
SharingFacts sharingFrom(const Record& record);

// Lays one record out as the kernel's packer does and appends it to `out`:
// the returned set is `requested` narrowed to what applies (directory or file
// attributes; the extended ones given; none of `dropped`; only name and error
// for an error), the room of every requested attribute that applies reserved.
struct RecordValues : ExtendedValues {
  std::string name;
  int error = 0;
  FileStatus status;  // all forks' blocks; the data fork's size
  uint32_t mountStatus = 0;
  int64_t resourceForkLength = 0;  // ATTR_FILE_TOTALSIZE is the size plus this
  AttributeSet dropped;            // attributes the volume does not return
};
void appendRecord(std::vector<char>& out, const AttributeSet& requested, const RecordValues& values);

}  // namespace volmira::platform::attr
