#include "scan/SizeText.h"

#include <cmath>

namespace volmira {

namespace {

// `scaled` / 10^digits with trailing zeros dropped and the given separator.
// Integer digits only: floating-point to_chars is missing from the C++
// libraries of older macOS releases, and printf follows the C locale.
std::string decimalText(uint64_t scaled, int digits, std::string_view separator) {
  uint64_t divisor = 1;
  for (int i = 0; i < digits; ++i) divisor *= 10;
  std::string text = std::to_string(scaled / divisor);
  uint64_t fraction = scaled % divisor;
  if (fraction == 0) return text;
  std::string decimals = std::to_string(fraction);
  decimals.insert(0, static_cast<size_t>(digits) - decimals.size(), '0');
  while (decimals.back() == '0') decimals.pop_back();
  return text.append(separator).append(decimals);
}

}  // namespace

std::string sizeText(int64_t bytes, std::string_view decimalSeparator) {
  if (bytes == 0) return "Zero KB";
  std::string sign = bytes < 0 ? "-" : "";
  // Magnitude without overflow for INT64_MIN.
  uint64_t magnitude = bytes < 0 ? uint64_t(0) - static_cast<uint64_t>(bytes) : static_cast<uint64_t>(bytes);
  if (magnitude < 1000) return sign + std::to_string(magnitude) + (magnitude == 1 ? " byte" : " bytes");

  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  static constexpr int kDigits[] = {0, 1, 2, 2, 2, 2};
  double value = static_cast<double>(magnitude) / 1000.0;
  size_t unit = 0;
  for (;;) {
    double scale = std::pow(10.0, kDigits[unit]);
    double rounded = std::round(value * scale);
    if (rounded < 1000.0 * scale || unit + 1 == std::size(kUnits)) {
      return sign + decimalText(static_cast<uint64_t>(rounded), kDigits[unit], decimalSeparator) + " " + kUnits[unit];
    }
    value /= 1000.0;
    ++unit;
  }
}

}  // namespace volmira
