/*
 * Translates between the packed byte records of the macOS attribute calls and plain structs, in
 * both directions. decodeRecord and BulkReader check a record's length and pass it to decode,
 * which moves a Cursor over the returned set, the error, the name reference and then the common,
 * directory, file and extended fields. Fields carry no tags, so a field's position follows from
 * the ones before it, and the order of the reads is the format itself. appendRecord writes the
 * same layout through appendFields, whose order has to match the readers'. The request functions
 * choose the bits, and sharingFrom reduces a decoded record to what a file frees.
 */
#include "platform/AttributeBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__APPLE__)
#include <sys/attr.h>
#include <sys/stat.h>
#if __has_include(<sys/vnode.h>)
#include <sys/vnode.h>
// Set only where the header exists, so the comparison of the type numbers below is skipped on an
// SDK without it.
#define VOLMIRA_HAS_VNODE_TYPES 1
#endif
#endif

namespace volmira::platform::attr {

#if defined(__APPLE__)
static_assert(kCommonName == ATTR_CMN_NAME && kCommonDevice == ATTR_CMN_DEVID &&
              kCommonObjectType == ATTR_CMN_OBJTYPE && kCommonCreated == ATTR_CMN_CRTIME &&
              kCommonModified == ATTR_CMN_MODTIME && kCommonAccessMask == ATTR_CMN_ACCESSMASK &&
              kCommonFlags == ATTR_CMN_FLAGS && kCommonFileId == ATTR_CMN_FILEID && kCommonError == ATTR_CMN_ERROR &&
              kCommonReturnedAttributes == ATTR_CMN_RETURNED_ATTRS);
static_assert(kDirectoryLinkCount == ATTR_DIR_LINKCOUNT && kDirectoryMountStatus == ATTR_DIR_MOUNTSTATUS &&
              kDirectoryAllocatedSize == ATTR_DIR_ALLOCSIZE && kDirectoryDataLength == ATTR_DIR_DATALENGTH);
static_assert(kMountPoint == DIR_MNTSTATUS_MNTPOINT && kMountTrigger == DIR_MNTSTATUS_TRIGGER);
static_assert(kFileLinkCount == ATTR_FILE_LINKCOUNT && kFileTotalSize == ATTR_FILE_TOTALSIZE &&
              kFileAllocatedSize == ATTR_FILE_ALLOCSIZE && kFileDataLength == ATTR_FILE_DATALENGTH);
static_assert(kExtendedPrivateSize == ATTR_CMNEXT_PRIVATESIZE && kExtendedCloneId == ATTR_CMNEXT_CLONEID &&
              kExtendedFlags == ATTR_CMNEXT_EXT_FLAGS);
static_assert(kOptionNoFollow == FSOPT_NOFOLLOW && kOptionCommonExtended == FSOPT_ATTR_CMN_EXTENDED);
static_assert(kMayShareBlocks == EF_MAY_SHARE_BLOCKS);
static_assert(kCompressed == UF_COMPRESSED && kVolumeInfo == ATTR_VOL_INFO &&
              kVolumeCapabilities == ATTR_VOL_CAPABILITIES);
#if defined(ATTR_CMNEXT_CLONE_REFCNT)
// The macro is tested first because an SDK may lack it; the constant then goes unchecked but the
// build still works.
static_assert(kExtendedCloneRefcount == ATTR_CMNEXT_CLONE_REFCNT);
#endif
#if defined(VOL_CAP_FMT_CLONE_MAPPING)
static_assert(kCloneMapping == VOL_CAP_FMT_CLONE_MAPPING);
#endif
#if defined(EF_IS_PURGEABLE)
static_assert(kIsPurgeable == EF_IS_PURGEABLE);
#endif
#if defined(SF_DATALESS)
static_assert(kDatalessFlag == SF_DATALESS);
#endif
#if defined(EF_SHARES_ALL_BLOCKS)
static_assert(kSharesAllBlocks == EF_SHARES_ALL_BLOCKS);
#endif
#if defined(VOLMIRA_HAS_VNODE_TYPES)
static_assert(kTypeRegular == VREG && kTypeDirectory == VDIR && kTypeBlock == VBLK && kTypeCharacter == VCHR &&
              kTypeSymlink == VLNK && kTypeSocket == VSOCK && kTypeFifo == VFIFO);
#endif
// decode steps over these structures by fixed counts: five 32-bit groups make 20 bytes, a 32-bit
// offset and a 32-bit length make 8.
static_assert(sizeof(attribute_set_t) == kAttributeSetBytes && sizeof(attrreference_t) == kReferenceBytes);
// The readers take device and type as 4 bytes, a time as two 8-byte halves and a size as 8 bytes.
// Another width would shift the fields that follow.
static_assert(sizeof(dev_t) == 4 && sizeof(fsobj_type_t) == 4 && sizeof(struct timespec) == 16 && sizeof(off_t) == 8);
#endif

namespace {

// Attributes this file knows the size of; anything else cannot be stepped over.
constexpr uint32_t kKnownCommon = kCommonReturnedAttributes | kCommonName | kCommonDevice | kCommonObjectType |
                                  kCommonCreated | kCommonModified | kCommonAccessMask | kCommonFlags | kCommonFileId |
                                  kCommonError;
constexpr uint32_t kKnownDirectory =
    kDirectoryLinkCount | kDirectoryMountStatus | kDirectoryAllocatedSize | kDirectoryDataLength;
constexpr uint32_t kKnownFile = kFileLinkCount | kFileTotalSize | kFileAllocatedSize | kFileDataLength;
// A bit added to one of these masks also needs a read at its place in the matching reader. With
// the mask alone, its bytes would be taken for the next field.
constexpr uint32_t kKnownExtended = kExtendedPrivateSize | kExtendedCloneId | kExtendedFlags | kExtendedCloneRefcount;

// Mode type bits; the traditional values, the same on macOS and Linux.
uint32_t modeOfType(uint32_t type) {
  switch (type) {
    case kTypeRegular:
      return 0100000;
    case kTypeDirectory:
      return 0040000;
    case kTypeBlock:
      return 0060000;
    case kTypeCharacter:
      return 0020000;
    case kTypeSymlink:
      return 0120000;
    case kTypeSocket:
      return 0140000;
    case kTypeFifo:
      return 0010000;
    default:
      // An unknown type gives no type bits, so the resulting mode holds permissions only.
      return 0;
  }
}

// Inverse of modeOfType, for the writing side. The mask drops the permission bits: 0100644 becomes
// 0100000, which is kTypeRegular.
uint32_t typeOfMode(uint32_t mode) {
  switch (mode & 0170000) {
    case 0100000:
      return kTypeRegular;
    case 0040000:
      return kTypeDirectory;
    case 0060000:
      return kTypeBlock;
    case 0020000:
      return kTypeCharacter;
    case 0120000:
      return kTypeSymlink;
    case 0140000:
      return kTypeSocket;
    case 0010000:
      return kTypeFifo;
    default:
      return 0;
  }
}

// Reads fixed fields from one record, never past its end.
class Cursor {
 public:
  Cursor(const char* record, size_t length, size_t offset) : record_(record), length_(length), offset_(offset) {}
  template <typename T>
  bool read(T& value) {
    // The offset is compared first because the unsigned subtraction would wrap if it lay past the
    // end. With length 40 and offset 36, a 4-byte field still fits and an 8-byte one is refused. A
    // failed read changes neither the value nor the offset.
    if (offset_ > length_ || length_ - offset_ < sizeof(T)) return false;
    // Copied rather than read through a cast pointer, since 64-bit fields are aligned to 4 bytes
    // only.
    std::memcpy(&value, record_ + offset_, sizeof(T));
    offset_ += sizeof(T);
    return true;
  }
  size_t offset() const { return offset_; }

 private:
  const char* record_;
  size_t length_;
  size_t offset_;
};

struct Timespec {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
};

bool readTime(Cursor& cursor, Timespec& time) { return cursor.read(time.seconds) && cursor.read(time.nanoseconds); }

// The name an attrreference_t at `at` points to: one path component, NUL-terminated.
bool readName(const char* record, size_t length, size_t at, std::string_view& name) {
  // The caller has to make sure that the 8 bytes of the reference lie inside the record; these two
  // copies don't check it.
  int32_t offset = 0;
  uint32_t bytes = 0;
  std::memcpy(&offset, record + at, sizeof offset);
  std::memcpy(&bytes, record + at + sizeof offset, sizeof bytes);
  // The count includes the terminating NUL, so 2 is the shortest name, one character. A negative
  // offset is refused before the cast below could turn it into a huge one.
  if (offset < 0 || bytes < 2) return false;
  const size_t start = at + static_cast<size_t>(offset);
  // Tests start before subtracting, so the difference can't wrap. In a record of 120 bytes, a
  // reference at 24 with offset 88 starts the text at 112 and leaves 8 bytes, enough for a count
  // of 6.
  if (start > length || length - start < bytes) return false;
  const char* text = record + start;
  if (text[bytes - 1] != '\0') return false;
  // The view leaves out the final NUL and points into the record, so it is valid only as long as
  // the buffer is.
  name = std::string_view(text, bytes - 1);
  if (name.find('\0') != std::string_view::npos || name.find('/') != std::string_view::npos) return false;
  return name != "." && name != "..";
}

// The returned attribute set, refused when it names anything not asked for
// or anything whose size this file does not know.
bool readReturned(Cursor& cursor, const AttributeSet& requested, AttributeSet& returned) {
  // Five words in the order of attribute_set_t, which together take up kAttributeSetBytes.
  if (!cursor.read(returned.common) || !cursor.read(returned.volume) || !cursor.read(returned.directory) ||
      !cursor.read(returned.file) || !cursor.read(returned.extended)) {
    return false;
  }
  // Both tests come before a field is read, since an unexpected attribute would displace the ones
  // after it. A volume bit is refused outright because no reader here handles that group.
  if (!returned.within(requested)) return false;
  return !((returned.common & ~kKnownCommon) || returned.volume || (returned.directory & ~kKnownDirectory) ||
           (returned.file & ~kKnownFile) || (returned.extended & ~kKnownExtended));
}

// A field that was not returned keeps its zero, so whether it was there has to be read from the
// returned set and not from the value.
struct CommonFields {
  int32_t device = 0;
  uint32_t type = 0;
  Timespec created, modified;
  uint32_t access = 0;
  uint32_t flags = 0;
  uint64_t fileId = 0;
};

// Reads in ascending order of the bits. The error and the name reference are missing here because
// decode has already consumed them.
bool readCommon(Cursor& fields, uint32_t common, CommonFields& out) {
  if ((common & kCommonDevice) && !fields.read(out.device)) return false;
  if ((common & kCommonObjectType) && !fields.read(out.type)) return false;
  if ((common & kCommonCreated) && !readTime(fields, out.created)) return false;
  if ((common & kCommonModified) && !readTime(fields, out.modified)) return false;
  if ((common & kCommonAccessMask) && !fields.read(out.access)) return false;
  if ((common & kCommonFlags) && !fields.read(out.flags)) return false;
  if ((common & kCommonFileId) && !fields.read(out.fileId)) return false;
  return true;
}

// Both groups write to allocated and size. When the object type was returned, decode lets only the
// group that fits it through, so one doesn't overwrite the other.
struct SizeFields {
  uint32_t links = 0;
  uint32_t mountStatus = 0;
  int64_t allocated = 0;
  int64_t size = 0;
};

// The directory group, then the file group. A folder's link count
// (va_dirlinkcount) and a file's total size (every fork) are stepped over:
// neither is what stat reports.
bool readSizes(Cursor& fields, uint32_t directory, uint32_t file, SizeFields& out) {
  uint32_t folderLinks = 0;
  int64_t totalSize = 0;
  if ((directory & kDirectoryLinkCount) && !fields.read(folderLinks)) return false;
  if ((directory & kDirectoryMountStatus) && !fields.read(out.mountStatus)) return false;
  if ((directory & kDirectoryAllocatedSize) && !fields.read(out.allocated)) return false;
  if ((directory & kDirectoryDataLength) && !fields.read(out.size)) return false;
  if ((file & kFileLinkCount) && !fields.read(out.links)) return false;
  if ((file & kFileTotalSize) && !fields.read(totalSize)) return false;
  if ((file & kFileAllocatedSize) && !fields.read(out.allocated)) return false;
  if ((file & kFileDataLength) && !fields.read(out.size)) return false;
  return true;
}

// Each has-flag is set after its read succeeds, which lets a returned zero be told from an absent
// value.
bool readExtended(Cursor& fields, uint32_t extended, ExtendedValues& out) {
  if (extended & kExtendedPrivateSize) {
    if (!fields.read(out.privateSize)) return false;
    out.hasPrivateSize = true;
  }
  if (extended & kExtendedCloneId) {
    if (!fields.read(out.cloneId)) return false;
    out.hasCloneId = true;
  }
  if (extended & kExtendedFlags) {
    if (!fields.read(out.flags)) return false;
    out.hasFlags = true;
  }
  // ATTR_CMNEXT_RECURSIVE_GENCOUNT and ATTR_CMNEXT_ATTRIBUTION_TAG lie between; never asked.
  if (extended & kExtendedCloneRefcount) {
    if (!fields.read(out.cloneRefcount)) return false;
    out.hasCloneRefcount = true;
  }
  return true;
}

// Sets out.status when every attribute a FileStatus needs was returned.
void fillStatus(const CommonFields& common, const SizeFields& sizes, Record& out) {
  const AttributeSet& returned = out.returned;
  constexpr uint32_t kFolderNeeds = kDirectoryAllocatedSize | kDirectoryDataLength;
  constexpr uint32_t kFileNeeds = kFileLinkCount | kFileAllocatedSize | kFileDataLength;
  // Compares with the whole mask, since one missing size is enough to make the status incomplete.
  // Folders need no link count.
  const bool sized = common.type == kTypeDirectory ? (returned.directory & kFolderNeeds) == kFolderNeeds
                                                   : (returned.file & kFileNeeds) == kFileNeeds;
  // The creation time too: it is part of the identity every later operation
  // checks, so a status without it must come from where the check reads it.
  const uint32_t needed =
      kCommonDevice | kCommonObjectType | kCommonCreated | kCommonModified | kCommonAccessMask | kCommonFileId;
  // kCommonFlags is not among the needed bits: without it the status is still filled and its flags
  // are 0. A record with an error gets no status.
  out.hasStatus = out.error == 0 && (returned.common & needed) == needed && sized;
  if (!out.hasStatus) return;
  FileStatus& status = out.status;
  status.device = common.device;  // dev_t is 32 bits wide there
  status.inode = common.fileId;
  status.linkCount = sizes.links;
  // Joins the type and the permission bits: a directory with access 0755 gives 0040755.
  status.mode = modeOfType(common.type) | (common.access & 07777);
  // Whole 512-byte blocks whose byte count still fits the signed 64 bits.
  const int64_t allocated = std::clamp<int64_t>(sizes.allocated, 0, std::numeric_limits<int64_t>::max() / 512 * 512);
  // Rounds up through the remainder, because adding 511 first could overflow near the limit. 1000
  // bytes give 1 + 1 = 2 blocks, 1024 give 2, and a negative size was clamped to 0.
  status.blocks = allocated / 512 + (allocated % 512 != 0);
  status.size = sizes.size;
  status.modifiedSeconds = common.modified.seconds;
  status.modifiedNanoseconds = common.modified.nanoseconds;
  status.birthSeconds = common.created.seconds;
  status.birthNanoseconds = common.created.nanoseconds;
  status.flags = common.flags;
  // out.flags holds the extended flags, unlike the st_flags in common.flags. readExtended fills
  // them, so decode has to call it before fillStatus.
  status.purgeable = out.hasFlags && (out.flags & kIsPurgeable) != 0;
}

// Expects callers to have checked that length lies inside the buffer and covers at least the
// length word and the attribute set. On false, out may be partly filled.
bool decode(const char* record, size_t length, const AttributeSet& requested, Record& out) {
  // Clears what a reused Record held from the entry before, since absent attributes are not
  // written below.
  out = Record();
  Cursor cursor(record, length, sizeof(uint32_t));
  if (!readReturned(cursor, requested, out.returned)) return false;
  const AttributeSet& returned = out.returned;
  // The error comes ahead of the name although its bit is higher. A record with an error still
  // decodes successfully, with its name and without a status.
  if (returned.common & kCommonError) {
    uint32_t error = 0;
    if (!cursor.read(error)) return false;
    // Capped before the cast, so a value above the range of int can't come out negative.
    out.error = static_cast<int>(std::min<uint32_t>(error, std::numeric_limits<int>::max()));
  }
  if (!(returned.common & kCommonName)) return false;
  // Kept because the name's offset counts from the reference itself, not from the start of the
  // record.
  const size_t nameAt = cursor.offset();
  // The cursor never moves past length, so the subtraction can't wrap, and readName runs only once
  // the reference is known to fit.
  if (length - nameAt < kReferenceBytes || !readName(record, length, nameAt, out.name)) return false;
  // A second cursor starts behind the reference; the name's text lies in the variable data and is
  // not stepped over here.
  Cursor fields(record, length, nameAt + kReferenceBytes);

  CommonFields common;
  if (!readCommon(fields, returned.common, common)) return false;
  // Directory attributes come only for directories, file attributes only for
  // everything else: a record with the other group contradicts itself.
  if ((returned.common & kCommonObjectType) &&
      (common.type == kTypeDirectory ? returned.file != 0 : returned.directory != 0)) {
    return false;
  }
  SizeFields sizes;
  if (!readSizes(fields, returned.directory, returned.file, sizes)) return false;
  out.mountPoint = (sizes.mountStatus & (kMountPoint | kMountTrigger)) != 0;
  if (!readExtended(fields, returned.extended, out)) return false;
  fillStatus(common, sizes, out);
  return true;
}

template <typename T>
void put(std::vector<char>& out, size_t at, T value) {
  std::memcpy(out.data() + at, &value, sizeof value);
}

template <typename T>
void append(std::vector<char>& out, T value) {
  // The position is an index because resize may move the storage. The type T fixes the width of
  // the field, so callers cast where the layout demands 32 bits.
  const size_t at = out.size();
  out.resize(at + sizeof value);
  put(out, at, value);
}

}  // namespace

// A group passes when none of its bits is absent from the other set: 0x9 is within 0xB, 0x4 is
// not. An empty set is within every set.
bool AttributeSet::within(const AttributeSet& other) const {
  return (common & ~other.common) == 0 && (volume & ~other.volume) == 0 && (directory & ~other.directory) == 0 &&
         (file & ~other.file) == 0 && (extended & ~other.extended) == 0;
}

AttributeSet listingRequest(bool sharing) {
  AttributeSet set;
  // The returned set and the name are required by decode, and the rest covers what fillStatus
  // needs. Dropping one of the needed bits would leave records without a status.
  set.common = kCommonReturnedAttributes | kCommonName | kCommonDevice | kCommonObjectType | kCommonCreated |
               kCommonModified | kCommonAccessMask | kCommonFlags | kCommonFileId | kCommonError;
  set.directory = kDirectoryMountStatus | kDirectoryAllocatedSize | kDirectoryDataLength;
  set.file = kFileLinkCount | kFileAllocatedSize | kFileDataLength;
  if (sharing) set.extended = kExtendedCloneId | kExtendedFlags;
  return set;
}

AttributeSet byNameRequest() {
  AttributeSet set = listingRequest(true);
  set.common &= ~kCommonError;
  return set;
}

// Asks for neither type nor sizes, so a record decoded from this request has hasStatus false and
// only its private size is of use.
AttributeSet privateSizeRequest() {
  AttributeSet set;
  set.common = kCommonReturnedAttributes | kCommonName;
  set.extended = kExtendedPrivateSize;
  return set;
}

AttributeSet sharingRequest() {
  // Asked by name, like the guard's read: no per-entry error.
  AttributeSet set = byNameRequest();
  // Adds the private size to the flags, clone id and status attributes, which together are what
  // sharingFrom reads.
  set.extended |= kExtendedPrivateSize | kExtendedCloneRefcount;
  return set;
}

// Doesn't ask for the returned set, so the reply has no attribute set after its length and belongs
// to tracksFullClones, not to decodeRecord.
AttributeSet capabilitiesRequest() {
  AttributeSet set;
  set.volume = kVolumeInfo | kVolumeCapabilities;
  return set;
}

bool tracksFullClones(const char* data, size_t size) {
  // The length, then vol_capabilities_attr_t: capabilities[4], then valid[4]; the format set first.
  uint32_t length = 0;
  // The least is 4 + 8 * 4 = 36 bytes. The recorded length is held to the same minimum below, and
  // to the size of the buffer.
  if (size < sizeof length + 8 * sizeof(uint32_t)) return false;
  std::memcpy(&length, data, sizeof length);
  if (length < sizeof length + 8 * sizeof(uint32_t) || length > size) return false;
  uint32_t capabilities = 0;
  uint32_t valid = 0;
  std::memcpy(&capabilities, data + sizeof length, sizeof capabilities);
  // Skips the four capability words, so the first valid word is read at byte 20.
  std::memcpy(&valid, data + sizeof length + 4 * sizeof(uint32_t), sizeof valid);
  return (capabilities & valid & kCloneMapping) != 0;
}

bool decodeRecord(const char* data, size_t size, const AttributeSet& requested, Record& out) {
  uint32_t length = 0;
  if (size < sizeof length) return false;
  std::memcpy(&length, data, sizeof length);
  // At least 4 + 20 = 24 bytes. decode then receives the recorded length instead of size, so bytes
  // after the record are not taken for part of it.
  if (length < sizeof length + kAttributeSetBytes || length > size) return false;
  return decode(data, length, requested, out);
}

// Keeps the pointer without copying the data: the buffer has to outlive the reader and the names
// in its records. A negative count makes the reader malformed from the start.
BulkReader::BulkReader(const char* data, size_t size, int count, const AttributeSet& requested)
    : data_(data), size_(size), left_(count), requested_(requested) {
  if (count < 0) malformed_ = true;
}

bool BulkReader::next(Record& out) {
  // The count ends the iteration, not the size, so bytes left over after the last record are
  // ignored.
  if (malformed_ || left_ <= 0) return false;
  uint32_t length = 0;
  // offset_ advances only by lengths that fitted in the rest of the buffer, so it never exceeds
  // size_ and this can't wrap.
  if (size_ - offset_ < sizeof length) {
    malformed_ = true;
    return false;
  }
  std::memcpy(&length, data_ + offset_, sizeof length);
  // The minimum also guarantees progress, since a length of 0 would read the same place again.
  // After a bad record the start of the next one can't be relied on, so reading stops for good.
  if (length < sizeof length + kAttributeSetBytes || length > size_ - offset_ ||
      !decode(data_ + offset_, length, requested_, out)) {
    malformed_ = true;
    return false;
  }
  offset_ += length;
  --left_;
  return true;
}

SharingFacts sharingFrom(const Record& record) {
  SharingFacts facts;
  // Without flags, or for something other than a regular file, the facts are returned as
  // constructed.
  if (!record.hasFlags || !record.hasStatus || !record.status.isRegular()) return facts;
  const int64_t allocated = record.status.allocatedBytes();
  // With neither sharing bit set, the whole allocation belongs to the file, so no private size is
  // needed.
  if (!(record.flags & (kMayShareBlocks | kSharesAllBlocks))) {
    facts.known = true;
    facts.privateBytes = allocated;
    return facts;
  }
  if (!record.hasPrivateSize) return facts;
  facts.known = true;
  // Kept between 0 and the allocation: a private size of 12288 on a file with 8192 bytes allocated
  // counts as 8192.
  facts.privateBytes = std::clamp<int64_t>(record.privateSize, 0, allocated);
  if ((record.flags & kSharesAllBlocks) && record.hasCloneId) facts.cloneFamily = record.cloneId;
  return facts;
}

namespace {

// The fixed fields of `set` in the packer's order, the name's attrreference_t
// with a zero offset (its place in `nameAt`).
void appendFields(std::vector<char>& out, const AttributeSet& set, const RecordValues& values, size_t& nameAt) {
  const FileStatus& status = values.status;
  const uint32_t common = set.common;
  // Follows the order in which decode reads: error, name reference, then the other groups by bit.
  // The returned set has no field here because appendRecord writes it.
  if (common & kCommonError) append(out, static_cast<uint32_t>(values.error));
  if (common & kCommonName) {
    // Remembered so that the caller can fill in the offset once the place of the text is known. It
    // stays untouched when the set has no name.
    nameAt = out.size();
    append<int32_t>(out, 0);
    append<uint32_t>(out, static_cast<uint32_t>(values.name.size() + 1));
  }
  if (common & kCommonDevice) append(out, static_cast<int32_t>(status.device));
  if (common & kCommonObjectType) append(out, typeOfMode(status.mode));
  if (common & kCommonCreated) {
    append(out, status.birthSeconds);
    append(out, status.birthNanoseconds);
  }
  if (common & kCommonModified) {
    append(out, status.modifiedSeconds);
    append(out, status.modifiedNanoseconds);
  }
  if (common & kCommonAccessMask) append(out, status.mode & 07777u);
  if (common & kCommonFlags) append(out, status.flags);
  if (common & kCommonFileId) append(out, status.inode);
  // Capped at the 32-bit maximum, so a larger count doesn't wrap to a small one.
  const uint32_t links = static_cast<uint32_t>(std::min<uint64_t>(status.linkCount, UINT32_MAX));
  if (set.directory & kDirectoryLinkCount) append(out, links);
  if (set.directory & kDirectoryMountStatus) append(out, values.mountStatus);
  if (set.directory & kDirectoryAllocatedSize) append(out, status.allocatedBytes());
  if (set.directory & kDirectoryDataLength) append(out, status.size);
  if (set.file & kFileLinkCount) append(out, links);
  if (set.file & kFileTotalSize) append(out, status.size + values.resourceForkLength);
  if (set.file & kFileAllocatedSize) append(out, status.allocatedBytes());
  if (set.file & kFileDataLength) append(out, status.size);
  if (set.extended & kExtendedPrivateSize) append(out, values.privateSize);
  if (set.extended & kExtendedCloneId) append(out, values.cloneId);
  if (set.extended & kExtendedFlags) append(out, values.flags);
  // ATTR_CMNEXT_RECURSIVE_GENCOUNT and ATTR_CMNEXT_ATTRIBUTION_TAG lie between; never asked.
  if (set.extended & kExtendedCloneRefcount) append(out, values.cloneRefcount);
}

// Gives the next multiple, or the value itself if it is one already: 6 to 4 gives 8, and 8 stays
// 8. A zero `to` would divide by zero.
size_t roundedUp(size_t value, size_t to) { return (value + to - 1) / to * to; }

}  // namespace

void appendRecord(std::vector<char>& out, const AttributeSet& requested, const RecordValues& values) {
  // The vector may already hold earlier records, so sizes and padding are counted from here.
  const size_t start = out.size();
  // What the packer reserves room for: every requested attribute that applies
  // to the entry (vfs_attrlist.c 3021). A failed entry is packed apart, with
  // its error and name alone.
  AttributeSet applies;
  // Two sets are kept apart: applies decides how much room is reserved, returned decides which
  // fields are written and announced.
  AttributeSet returned;
  if (values.error != 0) {
    applies.common = requested.common & (kCommonReturnedAttributes | kCommonName | kCommonError);
    returned = applies;
  } else {
    applies.common = requested.common;
    if (values.status.isDirectory()) {
      applies.directory = requested.directory;
    } else {
      applies.file = requested.file;
    }
    applies.extended = requested.extended;
    // ATTR_CMN_ERROR is packed only for a failed entry (1711-1715); what the
    // volume does not return is not packed either (2873). Both keep their room.
    const AttributeSet& dropped = values.dropped;
    // The name and the returned set stay even if dropped lists them; decode refuses a record
    // without a name.
    returned.common = applies.common & ~kCommonError & ~(dropped.common & ~(kCommonName | kCommonReturnedAttributes));
    returned.directory = applies.directory & ~dropped.directory;
    returned.file = applies.file & ~dropped.file;
    // An extended attribute is returned only if it is requested, not dropped and marked as given
    // in values. If clone id and flags are requested but only hasFlags is set, just the flags
    // remain.
    returned.extended =
        applies.extended & ~dropped.extended &
        ((values.hasPrivateSize ? kExtendedPrivateSize : 0) | (values.hasCloneId ? kExtendedCloneId : 0) |
         (values.hasFlags ? kExtendedFlags : 0) | (values.hasCloneRefcount ? kExtendedCloneRefcount : 0));
  }
  // A scratch copy of which only the size is used: it measures the fixed fields of everything that
  // applies.
  std::vector<char> room;
  size_t unused = 0;
  appendFields(room, applies, values, unused);
  // For a regular file listed without sharing, the fields take 88 bytes, so the text starts at 4 +
  // 20 + 88 = 112 from the start of the record.
  const size_t variableAt = start + sizeof(uint32_t) + kAttributeSetBytes + room.size();

  append<uint32_t>(out, 0);  // the length, set below
  append(out, returned.common);
  append(out, returned.volume);
  append(out, returned.directory);
  append(out, returned.file);
  append(out, returned.extended);
  size_t nameAt = 0;
  appendFields(out, returned, values, nameAt);
  // returned is a subset of applies, so this only extends the record, with zeros where fields were
  // left out. In the example the unpacked error leaves a gap of 4 bytes, from 108 to 112.
  out.resize(variableAt, '\0');
  if (returned.common & kCommonName) {
    // The offset counts from the reference itself; the text is padded to 4.
    put(out, nameAt, static_cast<int32_t>(out.size() - nameAt));
    out.insert(out.end(), values.name.begin(), values.name.end());
    // The added 1 makes room for at least one NUL. "a.txt" placed at 112 ends at 117, and 118 is
    // rounded up to 120.
    out.resize(start + roundedUp(out.size() - start + 1, 4), '\0');
  }
  // Each record is padded to 8 bytes (2937, 4053; getattrlistbulk.2 115).
  out.resize(start + roundedUp(out.size() - start, 8), '\0');
  // Written last because the length includes the padding, and BulkReader adds it to its offset to
  // find the next record.
  put(out, start, static_cast<uint32_t>(out.size() - start));
}

}  // namespace volmira::platform::attr
