#pragma once
// Random (version 4) UUIDs in the upper-case 8-4-4-4-12 text form.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace volmira {

struct Uuid {
  std::array<uint8_t, 16> bytes{};

  static Uuid random();
  // Any case accepted; anything but the 36-character hyphenated form fails.
  static std::optional<Uuid> parse(std::string_view text);
  std::string text() const;  // upper case

  bool operator==(const Uuid&) const = default;
  // Byte order; written out because std::array has no <=> in older libc++.
  bool operator<(const Uuid& other) const { return bytes < other.bytes; }
};

}  // namespace volmira
