#include "scan/SizeText.h"

#include <charconv>
#include <cmath>
#include <locale>

namespace volmira {

namespace {

char decimalSeparator() {
  try {
    return std::use_facet<std::numpunct<char>>(std::locale()).decimal_point();
  } catch (...) {
    return '.';
  }
}

// `value` rounded to `digits` decimals, trailing zeros dropped. Formatted
// without the C library's locale (which may already use a comma), then given
// the C++ locale's separator.
std::string trimmed(double value, int digits) {
  char buffer[64];
  auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
  std::string text(buffer, written.ptr);
  if (digits > 0) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  for (char& c : text)
    if (c == '.') c = decimalSeparator();
  return text;
}

}  // namespace

std::string sizeText(int64_t bytes) {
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
    double rounded = std::round(value * scale) / scale;
    if (rounded < 1000.0 || unit + 1 == std::size(kUnits)) {
      return sign + trimmed(rounded, kDigits[unit]) + " " + kUnits[unit];
    }
    value /= 1000.0;
    ++unit;
  }
}

}  // namespace volmira
