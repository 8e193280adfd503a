#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace volmira {

// The one display form of a byte count: decimal units in the file style
// ("Zero KB", "1 byte", "999 bytes", "2 KB", "1.5 MB", "1.23 GB"). The window
// passes its region's decimal separator (ui::sizeTextOf); nothing here reads a
// locale, so a process started without LANG still shows the user's region.
std::string sizeText(int64_t bytes, std::string_view decimalSeparator = ".");

}  // namespace volmira
