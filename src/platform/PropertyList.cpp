#include "platform/PropertyList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <plist/plist.h>

#include <cstring>
#include <vector>

namespace volmira::platform {

namespace {
constexpr size_t kMaximumSize = 1 << 20;  // metadata files are a few kilobytes

// libplist parses a binary list recursively and builds a fresh copy of an
// object for every reference to it: deep nesting overflows the stack, and a
// few hundred bytes of shared references grow into gigabytes. Metadata is a
// shallow dictionary of a few hundred values at most.
constexpr uint64_t kMaximumDepth = 512;
constexpr uint64_t kMaximumValues = 1 << 16;

uint64_t bigEndian(const unsigned char* at, size_t bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes; ++i) value = value << 8 | at[i];
  return value;
}

// False for a binary list that libplist would expand beyond the limits above,
// or whose object table cannot be followed; true for anything else.
bool binaryListWithinLimits(const unsigned char* data, size_t size) {
  constexpr size_t kHeader = 8, kTrailer = 32;
  if (size < kHeader || std::memcmp(data, "bplist00", kHeader) != 0) return true;
  if (size < kHeader + kTrailer) return false;
  const size_t end = size - kTrailer;
  const unsigned char* trailer = data + end;
  const size_t offsetSize = trailer[6], referenceSize = trailer[7];
  const uint64_t objects = bigEndian(trailer + 8, 8), top = bigEndian(trailer + 16, 8),
                 table = bigEndian(trailer + 24, 8);
  if (offsetSize == 0 || offsetSize > 8 || referenceSize == 0 || referenceSize > 8) return false;
  if (table < kHeader || table > end || objects > (end - table) / offsetSize || top >= objects) return false;

  struct Pending {
    uint64_t object;
    uint64_t depth;
  };
  std::vector<Pending> pending{{top, 1}};
  uint64_t values = 0;
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    if (++values > kMaximumValues || next.depth > kMaximumDepth) return false;
    const uint64_t offset = bigEndian(data + table + next.object * offsetSize, offsetSize);
    if (offset < kHeader || offset >= end) return false;
    const unsigned kind = data[offset] >> 4;
    if (kind != 0xA && kind != 0xC && kind != 0xD) continue;  // only arrays, sets and dictionaries hold references
    uint64_t count = data[offset] & 0xF;
    uint64_t at = offset + 1;
    if (count == 0xF) {  // the count follows as an integer object
      if (at >= end || data[at] >> 4 != 0x1 || (data[at] & 0xF) > 3) return false;
      const size_t bytes = size_t(1) << (data[at] & 0xF);
      if (bytes > end - at - 1) return false;
      count = bigEndian(data + at + 1, bytes);
      at += 1 + bytes;
    }
    const uint64_t references = kind == 0xD ? 2 * count : count;
    if (count > end || references > (end - at) / referenceSize) return false;
    for (uint64_t i = 0; i < references; ++i) {
      const uint64_t object = bigEndian(data + at + i * referenceSize, referenceSize);
      if (object >= objects) return false;
      pending.push_back({object, next.depth + 1});
    }
  }
  return true;
}
}  // namespace

std::optional<std::string> propertyListString(const char* data, size_t size, const std::string& key) {
  if (size == 0 || size > kMaximumSize) return std::nullopt;
  if (!binaryListWithinLimits(reinterpret_cast<const unsigned char*>(data), size)) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(data, static_cast<uint32_t>(size), &root);
  if (!root) return std::nullopt;
  std::optional<std::string> result;
  if (plist_get_node_type(root) == PLIST_DICT) {
    plist_t value = plist_dict_get_item(root, key.c_str());
    if (value && plist_get_node_type(value) == PLIST_STRING) {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(value, &length);
      if (text) result = std::string(text, length);
    }
  }
  plist_free(root);
  return result;
}

std::optional<std::string> propertyListString(const std::string& path, const std::string& key) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd == -1) return std::nullopt;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kMaximumSize)) {
    close(fd);
    return std::nullopt;
  }
  std::vector<char> buffer;
  char chunk[16384];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    buffer.insert(buffer.end(), chunk, chunk + n);
    if (buffer.size() > kMaximumSize) {
      close(fd);
      return std::nullopt;
    }
  }
  close(fd);
  return propertyListString(buffer.data(), buffer.size(), key);
}

}  // namespace volmira::platform
