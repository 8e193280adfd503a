/*
 * Makes, reads and prints 16-byte UUIDs. Text and parse mirror each other, except that parse takes
 * hex digits of either case and text writes capitals.
 */
#include "store/Uuid.h"

#include <openssl/rand.h>

#include <random>
#include <stdexcept>

namespace volmira {

namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
bool isHyphenPosition(size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }
}  // namespace

Uuid Uuid::random() {
  Uuid uuid;
  // RAND_bytes returns 1 only on success; otherwise every byte is drawn again from
  // std::random_device.
  if (RAND_bytes(uuid.bytes.data(), static_cast<int>(uuid.bytes.size())) != 1) {
    std::random_device device;
    for (auto& byte : uuid.bytes) byte = static_cast<uint8_t>(device());
  }
  // Only the high nibble is replaced, so 0xAB becomes 0x4B.
  uuid.bytes[6] = static_cast<uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);  // version 4
  uuid.bytes[8] = static_cast<uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return uuid;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  // This fixed length keeps text[i + 1] below in bounds: the last pair starts at 34.
  if (text.size() != 36) return std::nullopt;
  Uuid uuid;
  size_t byte = 0;
  for (size_t i = 0; i < 36;) {
    if (isHyphenPosition(i)) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    int high = hexValue(text[i]);
    int low = hexValue(text[i + 1]);
    if (high < 0 || low < 0 || isHyphenPosition(i + 1)) return std::nullopt;
    uuid.bytes[byte++] = static_cast<uint8_t>(high << 4 | low);
    i += 2;
  }
  return uuid;
}

std::string Uuid::text() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(36);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Bytes 4, 6, 8 and 10 start at characters 8, 13, 18 and 23 once hyphens are counted.
    if (i == 4 || i == 6 || i == 8 || i == 10) result += '-';
    result += kDigits[bytes[i] >> 4];
    result += kDigits[bytes[i] & 0x0F];
  }
  return result;
}

}  // namespace volmira
