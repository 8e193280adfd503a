#include "platform/PropertyList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <plist/plist.h>

#include <vector>

namespace volmira::platform {

namespace {
constexpr size_t kMaximumSize = 1 << 20;  // metadata files are a few kilobytes
}

std::optional<std::string> propertyListString(const char* data, size_t size, const std::string& key) {
  if (size == 0 || size > kMaximumSize) return std::nullopt;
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
