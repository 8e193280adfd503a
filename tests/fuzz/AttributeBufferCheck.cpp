/*
 * Turns any input bytes into a record count and a buffer, reads that buffer with both the bulk
 * reader and the single-record decoder, and returns the first inconsistency as text. Each record
 * that is read makes a round trip: its fields are encoded again, decoded and compared with what
 * was first read. Refusing the bytes is a valid outcome; nothing here is kept between calls.
 */
#include "AttributeBufferCheck.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/AttributeBuffer.h"

namespace volmira::fuzz {

namespace {

using namespace platform::attr;

// A field left out of this comparison could be lost in the round trip without being noticed.
bool sameStatus(const platform::FileStatus& a, const platform::FileStatus& b) {
  return a.device == b.device && a.inode == b.inode && a.linkCount == b.linkCount && a.mode == b.mode &&
         a.blocks == b.blocks && a.size == b.size && a.modifiedSeconds == b.modifiedSeconds &&
         a.modifiedNanoseconds == b.modifiedNanoseconds && a.birthSeconds == b.birthSeconds &&
         a.birthNanoseconds == b.birthNanoseconds && a.flags == b.flags && a.purgeable == b.purgeable;
}

std::optional<std::string> recordFault(const Record& record, const AttributeSet& request) {
  if (record.name.empty() || record.name == "." || record.name == ".." ||
      record.name.find('/') != std::string_view::npos || record.name.find('\0') != std::string_view::npos) {
    return "a record's name is not one path component";
  }
  // Without a status only the name is checked, because the comparison below demands that a status
  // comes back.
  if (!record.hasStatus) return std::nullopt;
  RecordValues values;
  values.name = std::string(record.name);
  values.status = record.status;
  // The record keeps just a yes or no for the mount point, so this one flag is all that can be
  // rebuilt.
  values.mountStatus = record.mountPoint ? kMountPoint : 0;
  values.hasFlags = record.hasFlags;
  values.flags = record.flags;
  values.hasCloneId = record.hasCloneId;
  values.cloneId = record.cloneId;
  values.hasPrivateSize = record.hasPrivateSize;
  values.privateSize = record.privateSize;
  std::vector<char> again;
  appendRecord(again, request, values);
  Record back;
  if (!decodeRecord(again.data(), again.size(), request, back)) return "a record laid out again does not read";
  if (back.name != record.name || !back.hasStatus || !sameStatus(back.status, record.status) ||
      back.mountPoint != record.mountPoint || back.hasFlags != record.hasFlags || back.flags != record.flags ||
      back.hasCloneId != record.hasCloneId || back.cloneId != record.cloneId ||
      back.hasPrivateSize != record.hasPrivateSize || back.privateSize != record.privateSize) {
    return "a record laid out again reads back differently";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> attributeBufferFault(const char* data, size_t size) {
  if (size == 0) return std::nullopt;
  // The cast keeps the count from going negative where char is signed: byte 200 gives 200 % 64 =
  // 8, while as -56 it would give -56.
  const int count = static_cast<unsigned char>(data[0]) % 64;
  // A copy exactly as long as the buffer, so that a read past its end shows.
  const size_t length = size - 1;
  // A one-byte input has length 0; one char is allocated then, but the readers are still told 0.
  std::unique_ptr<char[]> buffer(new char[length ? length : 1]);
  std::copy(data + 1, data + size, buffer.get());
  for (bool sharing : {true, false}) {
    const AttributeSet request = listingRequest(sharing);
    BulkReader reader(buffer.get(), length, count, request);
    Record record;
    int read = 0;
    while (reader.next(record)) {
      ++read;
      if (std::optional<std::string> fault = recordFault(record, request)) return fault;
    }
    if (read > count) return "more records read than the count";
    // Stopping early is accepted only with a report: a count of 5 with 3 records read must come
    // with malformed().
    if (!reader.malformed() && read != count) return "fewer records read than the count, yet not malformed";
    if (decodeRecord(buffer.get(), length, request, record)) {
      if (std::optional<std::string> fault = recordFault(record, request)) return fault;
    }
  }
  return std::nullopt;
}

}  // namespace volmira::fuzz
